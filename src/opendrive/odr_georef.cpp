#include "opendrive/odr_georef.h"

#include <charconv>
#include <cmath>

#include "import/geo_projection.h"
#include "model/network.h"

namespace tarvane {

namespace {

std::string format(double x, std::chars_format how, int precision) {
  char buf[400];  // room for any double in fixed notation
  const auto r = std::to_chars(buf, buf + sizeof buf, x, how, precision);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string geoReferenceLines(const Network& map) {
  const GeoOrigin& origin = map.geoOrigin;
  if (!origin.valid) return {};
  const GeoProjection projection(map);
  std::string proj = projection.projString();
  const bool local = origin.crs != 1 && origin.crs != 2;
  if (local && std::fabs(origin.scale - 1.0) > 1e-12) {
    const size_t at = proj.find("+k=1");
    if (at != std::string::npos)
      proj.replace(at, 4, "+k=" + format(1.0 / origin.scale, std::chars_format::general, 12));
  }
  std::string out = "    <geoReference><![CDATA[" + proj + "]]></geoReference>\n";

  const double x = local ? 0.0 : projection.originEasting;
  const double y = local ? 0.0 : projection.originNorthing;
  const double z = origin.height0;
  const double hdg = -origin.north * kPiD / 180.0;  // -0 prints "-0.000000000", as printf does
  // NaN compares unequal to 0, so it counts as a value to write.
  if (x != 0.0 || y != 0.0 || z != 0.0 || hdg != 0.0) {
    out += "    <offset x=\"" + format(x, std::chars_format::fixed, 4) + "\" y=\"" +
           format(y, std::chars_format::fixed, 4) + "\" z=\"" +
           format(z, std::chars_format::fixed, 4) + "\" hdg=\"" +
           format(hdg, std::chars_format::fixed, 9) + "\"/>\n";
  }
  return out;
}

}  // namespace tarvane
