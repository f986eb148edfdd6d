#pragma once

#include <string>

namespace tarvane {

class Network;

// The header's geoReference line (the map's PROJ text, its local scale
// folded into +k) and its offset line (projected origin, height and north
// turn), each ending in a line feed; empty when the map has no valid
// georeference, and no offset line when all four offset values are 0.
std::string geoReferenceLines(const Network& map);

}  // namespace tarvane
