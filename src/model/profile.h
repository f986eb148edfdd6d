#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

// A lane counts as at full width from this share of its width on.
inline constexpr float kFullWidthShare = 0.97f;
// Width points this far inside a taper clash with it.
inline constexpr float kOverlapMargin = 0.5f;
// Lanes lower than this above the road surface are road level: the
// carriageway between the kerbs, crossed by crosswalks.
inline constexpr float kRoadLevel = 0.05f;
// Narrower lanes are no paved strip and take no part in a join.
inline constexpr float kMinStripWidth = 0.01f;

// A road's cross-section: lanes from the left edge (index 0) to the right
// edge, and per-boundary lists (n lanes have n + 1 boundaries; boundary i
// lies left of lane i). Lateral offsets t grow to the right of the road.

struct ProfileLane {
  int32_t type = 0;  // LaneType row
  float width = 3.5f;
  int32_t dir = 0;      // +1 along the road from a to b, -1 against it, 0 none
  float height = 0.0f;  // above the road surface (sidewalks, medians)
  bool arrows = true;
  bool stopLine = true;
  bool crosswalk = true;
  bool lightsLeft = false;
  bool lightsRight = false;
  bool treesLeft = false;
  bool treesRight = false;
  uint8_t turns = 0;   // TurnMask; 0: automatic
  float speed = 0.0f;  // km/h; 0: none

  // Vehicles travel in it: a Driving or Bus lane with a direction.
  bool isDrivable() const { return (type == 0 || type == 2) && dir != 0; }
  // Its LaneType carries vehicles or bicycles, whatever the direction; a type
  // out of range counts as the nearest one.
  bool hasTraffic() const;
};

// Sideways displacement of a boundary at s, reached from the previous point
// with the given TaperShape.
struct WidthPoint {
  float s = 0.0f;
  float offset = 0.0f;
  uint8_t shape = 0;
};

// Another marking on a boundary over [s0, s1).
struct MarkSpan {
  float s0 = 0.0f;
  float s1 = 0.0f;
  int32_t mark = 0;
};

// A transition at one road end.
struct ProfileEase {
  float a = 0.0f;        // distance where the transition begins
  float len = 0.0f;      // 0 or less: no transition
  std::vector<float> d;  // displacement of each boundary at the road end
  float gore = 0.0f;     // extent of a gore filled at this end; 0 none
};

// A transition that moves something: a length and displacements.
inline bool easeActive(const ProfileEase& e) { return e.len > 0.0f && !e.d.empty(); }

struct RampOptions;
struct RampSite;

// The most lanes one profile holds: the paint of a road names a lane or a
// boundary by a 16-bit index. Readers refuse more.
constexpr size_t kMaxProfileLanes = 32767;

struct Profile {
  std::string name = "Custom";
  std::vector<ProfileLane> lanes;
  std::vector<int32_t> marks;  // Marking per boundary
  float offset = 0.0f;         // the middle of the total nominal width lies at t = offset
  int32_t pin = -1;            // boundary kept in place by lane changes; -1 none
  std::vector<std::vector<WidthPoint>> shape;  // per boundary, sorted by s
  std::vector<std::vector<MarkSpan>> spans;    // per boundary, sorted by s0
  ProfileEase easeA;
  ProfileEase easeB;

  // Sizes the per-boundary lists to lanes + 1 (empty lists stay empty).
  void fitToLanes();

  // Geometry at a distance s along the road (any s; the profile does not
  // know the road's length). Boundary i is the left edge of lane i; lateral
  // offsets are metres, positive to the right of the road's direction.
  float totalWidth() const;
  // Nominal position; i <= 0 gives the left edge, i >= lane count the right.
  float boundary(int32_t i) const;
  // boundary of all lane count + 1 boundaries, in one pass over the lanes.
  void boundaries(std::vector<float>& out) const;
  float shapeOffsetAt(int32_t i, float s) const;  // 0 outside the shape lists
  float easeOffsetAt(int32_t i, float s) const;
  // Raw displacement (width points plus eases), without the monotonic fix.
  float boundaryShiftAt(int32_t i, float s) const;
  // All lane count + 1 boundaries, never decreasing from left to right.
  void boundariesAt(float s, std::vector<float>& out) const;
  float boundaryAt(int32_t i, float s) const;   // i clamped to the boundaries
  float laneWidthAt(int32_t i, float s) const;  // 0 outside the lanes
  // Middle of boundaries i and i + 1; outside the lanes that of the nearest
  // outer boundary.
  float laneCenterOffset(int32_t i, float s) const;
  float laneHeightAt(float s, float t) const;
  // laneHeightAt with the boundaries of boundariesAt already at hand.
  float laneHeightIn(const std::vector<float>& b, float t) const;
  int32_t markAt(int32_t i, float s) const;  // Marking; None outside the boundaries
  std::vector<MarkSpan> markRuns(int32_t i, float s0, float s1) const;
  // Nominal outer edges of the road-level lanes (of all lanes when none is
  // road level); returns the right one.
  float curbEdges(float& left, float& right) const;
  int32_t laneSide(int32_t i) const;  // -1 on the left half, else +1
  float pinnedOffset() const;
  void alignPinTo(const Profile& other);
  std::vector<float> sectionBreaks() const;  // sorted distances
  bool varies() const;
  bool hasSpans() const;
  bool hasWidthPointBetween(float s0, float s1) const;  // strictly inside
  bool laneAtFullWidth(int32_t i, float s0, float s1) const;
  bool sameLanes(const Profile& other) const;
  void clearShape();
  void clearSpans();

  // Width-point writing and shared helpers of the lane edits.
  // Moves boundaries first..last (clamped) by an amount easing with
  // taperShape from `from` (at and before s) to `to` (from s + len on), on
  // top of their width points; len below 0.5 m counts as 0.5 m.
  void shiftBoundaries(int32_t first, int32_t last, float s, float len, float from, float to,
                       uint8_t taperShape);
  // Lanes first..last of source where they lay in it, without pin or eases.
  static Profile subProfile(const Profile& source, int32_t first, int32_t last);
  // Narrows the shoulders, verges, hatching and sidewalks (down to 1.5 m)
  // beyond `lane` in direction step (+1 or -1) by up to `width` over
  // [s, s + length], so the outer edge stays put beside a new lane. Returns
  // the width taken; names receives the lane types it came from.
  float takeWidthFrom(int32_t lane, int32_t step, float width, float s, float length, bool opens,
                      std::string* names);

  // Structural edits; each keeps the per-boundary lists in step with the
  // lanes. Side <= 0 means left of the picked lane, > 0 right of it.
  // Inserts at index (clamped to 0..lane count); mark is the new left edge's.
  void insertLane(int32_t index, const ProfileLane& lane, int32_t mark);
  void removeLane(int32_t index);  // ignores an index outside the lanes
  // Puts count copies of lane index beside it without moving other lanes;
  // index follows the picked lane, first..last are the new lanes.
  void addLanesBeside(int32_t& index, int32_t side, int32_t count, int32_t& first, int32_t& last);
  // Makes lanes first..last zero-wide before s (opens) or after s + len.
  void taperLanes(int32_t first, int32_t last, int32_t side, float s, float len, bool opens,
                  uint8_t taperShape);
  // A lane change (LaneChangeKind) centred on s; taper 0 takes the standard
  // length. False with the reason in error and the profile unchanged when it
  // cannot go there; note describes any adjustment ("; " between several).
  bool addLaneChange(int32_t kind, int32_t index, int32_t side, float s, float taper,
                     float roadLength, std::string* error = nullptr, uint8_t taperShape = 0,
                     std::string* note = nullptr, bool takeRoom = false);
  void addWidthPoint(int32_t lane, int32_t side, float s, float delta, uint8_t taperShape);
  void removeWidthPoints(int32_t lane, int32_t side, float s);
  // Marking of boundary i over [s0, s1); the boundary's own mark clears it.
  void setMarkSpan(int32_t i, float s0, float s1, int32_t mark);
  // Turns the cross-section around; distances along the road stay as they are.
  void reverse();
  // The constant cross-section at s: no width points, spans or eases.
  Profile sliceAt(float s) const;
  // Turns easeB (atEnd) or easeA into width points and clears its offsets.
  void bakeEase(bool atEnd);

  // ---- Road edits: distances along the road ----
  // Turns eases, width points and spans end for end on a road of length L;
  // the cross-section itself is reverse()'s business.
  void reverseAlong(float L);
  // Cuts at c: this keeps what lies before c, second (a copy of this profile
  // before the call) gets what lies beyond, measured from c.
  void splitAt(float c, Profile& second);

  // ---- Ramps ----
  // The ramp lane for a click on lane at s: exits and entrances move out to
  // the outermost traffic lane of the same direction. False with the reason
  // in error (optional) when the lane cannot carry a ramp.
  bool rampSite(int32_t lane, float s, const RampOptions& options, RampSite& site,
                std::string* error = nullptr) const;
};

enum LaneChangeKind : int32_t { LaneEnds, LaneBegins, NewLaneBegins, NewLaneEnds };

// Eased fraction of a taper of the given TaperShape; x is clamped to [0, 1].
float taperEase(float x, uint8_t shape);
// Length of a lane change for a lane of width w: 8 w within 12..60 m.
float standardTaperLength(float w);

// Same paved strips (lanes wider than 0.01 m): nominal left edges and widths
// within tolerance, heights within 0.01 m, same surface kind.
bool stripsLineUp(const Profile& a, const Profile& b, float tolerance);
// x with one decimal, as "%.1f" prints it.
std::string formatOneDecimal(double x);

}  // namespace tarvane
