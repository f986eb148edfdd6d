#pragma once

namespace tarvane {

class Network;
class XmlOut;

// The header's geoReference element (the map's PROJ text, its local scale
// folded into +k) and its offset element (projected origin, height and north
// turn); nothing when the map has no valid georeference, and no offset when
// all four offset values are 0.
void writeGeoReference(XmlOut& xml, const Network& map);

}  // namespace tarvane
