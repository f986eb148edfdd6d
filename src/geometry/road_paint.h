#pragma once

#include <cstdint>
#include <vector>

#include "geometry/geo_cache.h"

namespace tarvane {

// Pictures of the street-decal texture, (x, y, width, height) in atlas
// units. The texture is drawn to these rectangles: they never move.
inline constexpr vec4 kWhitePaintRect{0.0f, 0.017578125f, 1.0f, 0.0390625f};
inline constexpr vec4 kYellowPaintRect{0.0f, 0.46875f, 1.0f, 0.0244140625f};
inline constexpr vec4 kCrosswalkStripesRect{0.03515625f, 0.15625f, 0.056640625f, 0.2890625f};

// One painted line of a marking, offset from its boundary (metres, to the right).
struct MarkLine {
  float offset = 0.0f;
  bool dashed = false;
  float dash = 0.0f;  // metres of paint, then gap metres without
  float gap = 0.0f;
  bool yellow = false;
};

// The lines of a Marking, left line first; none for None or an unknown value.
std::vector<MarkLine> dashPattern(int32_t marking);

// What is painted at one road end.
struct EndPaint {
  bool crosswalk = false;
  bool stopLine = false;
  bool giveWay = false;
  bool stopText = false;
  bool arrows = true;
  float crosswalkAt = 0.0f;  // crosswalk's distance from the end of the road surface
  float stopLineAt = 0.0f;   // distance of the stop line's centre
  float clearance = 0.0f;    // how far the lane lines stop short of the end
};

// The paint of a road end of the given RoadEndKind meeting the node, with
// the road's crosswalk and stop-line flags for that end. A node that cannot
// be found paints as a priority junction.
EndPaint endPaintFor(const Network& network, int32_t endKind, bool crosswalk, bool stopLine,
                     uint32_t node);

// Everything painted on one road between s0 and s1: lane lines (unless
// withLaneLines is false), special lane paint, painted areas and the paint
// at junction ends (by the end kinds). Appends to the paint layer and its
// tags; the build context names the road.
void buildRoadPaint(MeshData& mesh, const Network& network, const Road& road, const RoadGeo& geo,
                    float s0, float s1, bool withLaneLines = true);

}  // namespace tarvane
