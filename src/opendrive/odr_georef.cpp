/*
 * Turns a valid map origin into the geoReference text and, where needed, the offset beside it,
 * taking both from one GeoProjection of the map.
 */
#include "opendrive/odr_georef.h"

#include <cmath>

#include "export/text_number.h"
#include "export/xml_text.h"
#include "import/geo_projection.h"
#include "model/network.h"

namespace tarvane {

void writeGeoReference(XmlOut& xml, const Network& map) {
  const GeoOrigin& origin = map.geoOrigin;
  if (!origin.valid) return;
  const GeoProjection projection(map);
  std::string proj = projection.projString();
  const bool local = origin.crs != 1 && origin.crs != 2;
  // The factor written is the reciprocal: a scale of 0.5 gives a +k of 2. A scale within 1e-12 of
  // 1 leaves the text alone.
  if (local && std::fabs(origin.scale - 1.0) > 1e-12) {
    const size_t at = proj.find("+k=1");
    if (at != std::string::npos) proj.replace(at, 4, "+k=" + generalText(1.0 / origin.scale, 12));
  }
  xml.open("geoReference").cdata(proj).close();

  const double x = local ? 0.0 : projection.originEasting;
  const double y = local ? 0.0 : projection.originNorthing;
  const double z = origin.height0;
  // Degrees become radians with the sign turned: a north of 90 gives -1.570796327.
  const double hdg = -origin.north * kPiD / 180.0;  // -0 prints "-0.000000000", as printf does
  // NaN compares unequal to 0, so it counts as a value to write.
  if (x != 0.0 || y != 0.0 || z != 0.0 || hdg != 0.0) {
    xml.open("offset").attr("x", Fixed{x, 4}).attr("y", Fixed{y, 4}).attr("z", Fixed{z, 4});
    xml.attr("hdg", Fixed{hdg, 9}).close();
  }
}

}  // namespace tarvane
