#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/network.h"

namespace tarvane {

// Join fitting.
// Where roads meet without a junction surface (a plain join of two road ends,
// or a lane split) their lanes are matched across the point and eased into line.

// One road end at a node. road points into the map's roads table and is
// valid until that table changes.
struct JoinEnd {
  const Road* road = nullptr;
  bool atStart = false;  // the node is the road's start node a
  RoadCurve curve;
  float s = 0.0f;  // 0 at the start, the curve length at the end
  CurveFrame frame;
};

// A lane of a road across the point, as seen from the end being fitted:
// edges t0 < t1 along the fitted end's lateral axis from its frame position.
struct LaneStrip {
  float t0 = 0.0f;
  float t1 = 0.0f;
  ProfileLane lane;       // width is the actual width at the road's end; dir as seen
  int32_t leftMark = 0;   // Marking at t0
  int32_t rightMark = 0;  // Marking at t1
};

struct JoinAnalysis {
  JoinEnd end;
  Profile profile;                                   // a copy of the fitted road's profile
  std::vector<LaneStrip> strips;                     // across the point, sorted by t0
  std::vector<std::pair<int32_t, int32_t>> matches;  // (lane, strip), increasing
  std::vector<int32_t> unmatched;                    // strip indices, increasing

  // Pairs the fitted road's lanes with the strips (an alignment by score).
  void match();
};

// One branch road at a lane split.
struct GoreSide {
  uint32_t road = 0;
  JoinEnd end;
  int32_t side = 1;            // +1: the edge facing the other branch is the right one
  int32_t edgeBoundary = 0;    // between the carriageway and the facing edge lanes
  std::vector<int32_t> edges;  // facing edge lanes, from the carriageway outward
  float edgeWidth = 0.0f;      // their nominal widths summed

  void collectEdges(const Profile& profile);
  // Gives the other branch, which has no facing edge, copies of this one's.
  void copyEdgesTo(const Profile& profile, GoreSide& other, Profile& otherProfile) const;
};

JoinEnd makeJoinEnd(const Network& net, const Road& road, uint32_t node);
std::vector<LaneStrip> stripsAcross(const JoinEnd& end, const Profile& profile,
                                    const JoinEnd& fitted);
// Where each boundary of the fitted profile should lie (never decreasing);
// empty when no lane matched.
std::vector<float> joinTargets(const JoinAnalysis& analysis);
// 0 for equal eases; 1000 when only one is active or their displacement lists differ in size.
float easeDifference(const ProfileEase& x, const ProfileEase& y);
// Eases that differ by less than this are the same: a pass that would only
// change them by this much has settled.
inline constexpr float kSameEase = 1e-4f;

// How far the road's edges step at the node (metres); 0 where it cannot tell.
float joinStep(const Network& net, uint32_t node, uint32_t road);
// Widens A's facing edge lanes to fill its share of the gap between the two
// carriageways from the split on; records the filled stretch in A's end ease.
void fillGoreSide(const GoreSide& a, Profile& aProfile, const GoreSide& b, const Profile& bProfile);
// Largest distance between the side's edge outer boundaries in the two
// profiles over the gore (metres); 1000 when their lane counts differ.
float edgeMismatch(const GoreSide& side, const Profile& now, const Profile& fitted);
// How far the gore at the split is from filled (metres); 0 where it cannot tell.
float goreGap(const Network& net, uint32_t node, bool* oneEdge = nullptr, bool* fittable = nullptr);

}  // namespace tarvane
