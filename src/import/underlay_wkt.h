#pragma once

// The EPSG code of a coordinate system's WKT (LAS records, .prj files),
// scanned by hand: no recursion, so any length of text is safe.

#include <cstdint>
#include <string_view>

namespace tarvane {

// The AUTHORITY["EPSG", code] standing directly in the outermost PROJCS,
// else in the outermost GEOGCS when there is no PROJCS (either may sit in a
// COMPD_CS). The codes of datums, units and vertical systems never count.
// 0 when there is none, or the code is over 32 bits or 32767 (user-defined).
int32_t wktEpsg(std::string_view wkt);

// The code a .prj text names: wktEpsg, else the first "UTM zone NN N|S"
// (spaces or underscores, any case) as 326NN or 327NN for zones 1 to 60,
// else 0.
int32_t prjEpsg(std::string_view text);

}  // namespace tarvane
