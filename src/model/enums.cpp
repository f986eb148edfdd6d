/*
 * Holds the constant tables behind the enumerations of model/enums.h and looks rows up by stored
 * code. The tables are private here; callers reach them through one accessor per table, and those
 * all go through a single clamping lookup. A code is simply a row position, so the order of rows
 * must follow the enumerators in the header. Labels come back as string pointers, catalogue
 * entries as pointers to their rows.
 */
#include "model/enums.h"

#include <iterator>

namespace tarvane {

namespace {

// N is deduced from the table, so no length is passed and none can go stale. The index arrives
// widened to long long and N is cast to it, which keeps the comparison signed; against a plain
// size_t a negative index would turn into a huge one. With the three bank modes, 7 gives row 2
// "Fixed slope" and -1 gives row 0 "Level".
template <typename T, size_t N>
const T& clamped(const T (&table)[N], long long i) {
  if (i < 0) return table[0];
  if (i >= static_cast<long long>(N)) return table[N - 1];
  return table[i];
}

// Row n labels enumerator n of Marking. A label put in the middle here without the same change to
// the enum would rename the markings after it.
const char* const kMarkingNames[] = {
    "None",          "Solid white",        "Dashed white",        "Short dash white",
    "Double white",  "Solid|dashed white", "Dashed|solid white",  "Solid yellow",
    "Dashed yellow", "Double yellow",      "Solid|dashed yellow", "Dashed|solid yellow",
};
const char* const kTaperShapeNames[] = {"Smooth", "Straight", "Gentle start", "Gentle end"};
const char* const kBankModeNames[] = {"Level", "Automatic", "Fixed slope"};
const char* const kAreaKindNames[] = {"Painted area", "Raised island"};
const char* const kJunctionControlNames[] = {
    "Priority", "Traffic signals", "All-way stop", "Yield", "Uncontrolled", "Roundabout",
};
const char* const kSignalStateNames[] = {
    "Red", "Red-amber", "Green", "Amber", "Flashing amber", "Off",
};
const char* const kTriggerKindNames[] = {
    "At time",
    "Closer than",
    "After travelling",
    "Time to collision below",
    "Time gap below",
    "Relative speed",
    "Speed",
    "Reaches a point",
    "Collides",
    "Stands still for",
    "Off the road for",
    "Signal step",
    "After event",
};
const char* const kActionKindNames[] = {
    "Change speed",  "Change lane",    "Stop",          "Walk across", "Take road", "Keep a gap",
    "Move sideways", "Arrive in sync", "Follow a path", "Set signal",  "Disappear", "Appear",
};
const char* const kCriterionKindNames[] = {
    "No collision",      "Time to collision at least",
    "Distance at least", "Braking at most",
    "Stops before",      "Reaches",
    "Speed at most",     "Seen in time",
};
const char* const kBarrierLineNames[] = {
    "Left edge", "Right edge", "Left curb", "Right curb", "Median", "Offset",
};

// Columns follow LaneType: name, default width, height, surface, tint, colour, traffic. Row order
// carries meaning elsewhere too: join_ease.cpp treats the run from Shoulder to Barrier as edge
// lanes, so a new type placed inside that run becomes one.
const LaneType kLaneTypes[] = {
    {"Driving", 3.5f, 0.0f, 0, {1.0f, 1.0f, 1.0f}, {0.32f, 0.33f, 0.36f}, 1},
    {"Parking", 2.5f, 0.0f, 0, {1.08f, 1.08f, 1.1f}, {0.4f, 0.41f, 0.45f}, 0},
    {"Bus", 3.5f, 0.0f, 0, {1.55f, 0.62f, 0.55f}, {0.62f, 0.25f, 0.22f}, 1},
    {"Bike", 1.8f, 0.0f, 0, {0.7f, 1.35f, 0.8f}, {0.22f, 0.52f, 0.3f}, 1},
    {"Shoulder", 1.5f, 0.0f, 0, {1.12f, 1.12f, 1.12f}, {0.45f, 0.45f, 0.47f}, 0},
    {"Hatched", 1.5f, 0.0f, 0, {1.0f, 1.0f, 1.0f}, {0.5f, 0.48f, 0.3f}, 0},
    {"Median", 2.0f, 0.15f, 2, {0.55f, 0.72f, 0.38f}, {0.35f, 0.55f, 0.25f}, 0},
    {"Sidewalk", 2.5f, 0.15f, 1, {1.0f, 1.0f, 1.0f}, {0.7f, 0.7f, 0.68f}, 0},
    {"Verge", 1.5f, 0.1f, 2, {0.55f, 0.72f, 0.38f}, {0.3f, 0.5f, 0.22f}, 0},
    {"Barrier", 0.6f, 0.85f, 1, {0.92f, 0.92f, 0.9f}, {0.85f, 0.85f, 0.82f}, 0},
    {"Centre turn", 3.6f, 0.0f, 0, {1.0f, 1.0f, 1.0f}, {0.55f, 0.48f, 0.22f}, 0},
    {"Tram", 3.2f, 0.0f, 0, {0.86f, 0.86f, 0.9f}, {0.5f, 0.38f, 0.3f}, 0},
};
// The array takes its size from its rows, so a row added or removed without changing
// kLaneTypeCount stops the build. The order of the rows is not checked by this.
static_assert(std::size(kLaneTypes) == kLaneTypeCount);

const BarrierType kBarrierTypes[] = {
    {"Guard rail", "guardRail",
     "Steel W-beam on posts, facing the traffic. Roadsides and bridge edges.", 0.75f, 0.35f},
    {"Double guard rail", "guardRail",
     "W-beams on both sides of the posts. Medians between opposite directions.", 0.75f, 0.45f},
    {"Concrete barrier", "jerseyBarrier",
     "Safety-shape (New Jersey) concrete barrier. Medians, work zones, narrow shoulders.", 0.81f,
     0.6f},
    {"Bridge parapet", "wall", "A solid concrete wall at a bridge or viaduct edge.", 1.1f, 0.35f},
    {"Cable barrier", "guardRail", "Steel cables on thin posts. Wide grass medians.", 0.85f, 0.2f},
    {"Noise wall", "noiseBarrier", "A 4 m sound wall beside a motorway.", 4.0f, 0.3f},
    {"Fence", "fence", "A 1.8 m mesh fence on posts.", 1.8f, 0.12f},
    {"Bollards", "bollard", "Posts every 1.5 m that keep vehicles out but let people through.",
     0.9f, 0.2f},
};
static_assert(std::size(kBarrierTypes) == kBarrierTypeCount);

// Left and right arrows share one atlas rectangle and differ only in the mirrored flag. Among the
// combined arrows it is straight+right that is mirrored, and both lie on their side, so their
// length runs along the 296 pixels of atlasW.
const DecalKind kDecalKinds[] = {
    {"Arrow straight", 356, 582, 104, 236, 0, 0},
    {"Arrow right", 482, 578, 200, 246, 0, 0},
    {"Arrow left", 482, 578, 200, 246, 1, 0},
    {"Arrow straight+right", 612, 812, 296, 202, 1, 1},
    {"Arrow straight+left", 612, 812, 296, 202, 0, 1},
    {"STOP", 34, 578, 300, 160, 0, 0},
    {"SLOW", 688, 578, 322, 156, 0, 0},
    {"ONLY", 298, 832, 306, 172, 0, 0},
    {"Bike", 32, 742, 236, 228, 0, 0},
    {"Stop bar", 342, 88, 342, 54, 0, 0},
    {"Crosswalk", 18, 150, 986, 318, 0, 0},
};
static_assert(std::size(kDecalKinds) == kDecalKindCount);

}  // namespace

// The position of a character is its 6-bit value: A is 0, a is 26, 0 is 52 and / is 63. A const
// pointer at namespace scope would be local to this file, but the extern declaration in the header
// gives it external linkage.
const char* const base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The results point at string literals, so they stay valid for the whole run and must not be
// freed.
const char* markingName(int32_t i) { return clamped(kMarkingNames, i); }
const char* taperShapeName(uint8_t i) { return clamped(kTaperShapeNames, i); }
const char* bankModeName(int32_t i) { return clamped(kBankModeNames, i); }
const char* areaKindName(int32_t i) { return clamped(kAreaKindNames, i); }
const char* junctionControlName(int32_t i) { return clamped(kJunctionControlNames, i); }
const char* signalStateName(int32_t i) { return clamped(kSignalStateNames, i); }
const char* triggerKindName(int32_t i) { return clamped(kTriggerKindNames, i); }
const char* actionKindName(int32_t i) { return clamped(kActionKindNames, i); }
const char* criterionKindName(int32_t i) { return clamped(kCriterionKindNames, i); }
const char* barrierLineName(int32_t i) { return clamped(kBarrierLineNames, i); }

// These return the address of the table row itself, not a copy, and clamping means the result is
// not null. An unknown high code reads as the last row: laneType(50) is the Tram row, not Driving.
const LaneType* laneType(int32_t i) { return &clamped(kLaneTypes, i); }
const BarrierType* barrierType(int32_t i) { return &clamped(kBarrierTypes, i); }
const DecalKind* decalKind(int32_t i) { return &clamped(kDecalKinds, i); }

}  // namespace tarvane
