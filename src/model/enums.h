#pragma once

#include <cstdint>

namespace tarvane {

// Labels and constant catalogue rows of every enumeration stored in a map.
// Every accessor clamps its index into the table (above the last row gives
// the last row, below 0 gives row 0), so indices from files never fail.

enum Marking : int32_t {
  MarkNone,
  MarkSolidWhite,
  MarkDashedWhite,
  MarkShortDashWhite,
  MarkDoubleWhite,
  MarkSolidDashedWhite,
  MarkDashedSolidWhite,
  MarkSolidYellow,
  MarkDashedYellow,
  MarkDoubleYellow,
  MarkSolidDashedYellow,
  MarkDashedSolidYellow,
};
inline constexpr int32_t kMarkingCount = 12;

enum TaperShape : uint8_t { TaperSmooth, TaperStraight, TaperGentleStart, TaperGentleEnd };
enum BankMode : int32_t { BankLevel, BankAutomatic, BankFixed };
enum AreaKind : int32_t { AreaPainted, AreaRaisedIsland };
enum JunctionControl : int32_t {
  ControlPriority,
  ControlSignals,
  ControlAllWayStop,
  ControlYield,
  ControlUncontrolled,
  ControlRoundabout,
};
enum SignalState : int32_t {
  SignalRed,
  SignalRedAmber,
  SignalGreen,
  SignalAmber,
  SignalFlashingAmber,
  SignalOff,
};
enum BarrierLine : int32_t {
  LineLeftEdge,
  LineRightEdge,
  LineLeftCurb,
  LineRightCurb,
  LineMedian,
  LineOffset,
};
// The same line seen from the road's other side: left and right trade places;
// median, offset and unknown lines stay.
constexpr int32_t mirroredLine(int32_t line) {
  switch (line) {
    case LineLeftEdge:
      return LineRightEdge;
    case LineRightEdge:
      return LineLeftEdge;
    case LineLeftCurb:
      return LineRightCurb;
    case LineRightCurb:
      return LineLeftCurb;
    default:
      return line;
  }
}
// Turn bits of a movement.
enum TurnMask : uint8_t { TurnLeft = 1, TurnStraight = 2, TurnRight = 4, TurnU = 8 };

const char* markingName(int32_t i);
const char* taperShapeName(uint8_t i);
const char* bankModeName(int32_t i);
const char* areaKindName(int32_t i);
const char* junctionControlName(int32_t i);
const char* signalStateName(int32_t i);
const char* triggerKindName(int32_t i);
const char* actionKindName(int32_t i);
const char* criterionKindName(int32_t i);
const char* barrierLineName(int32_t i);

// The standard Base64 alphabet (RFC 4648), used by the map file's coding.
extern const char* const base64Alphabet;

struct LaneType {
  const char* name;
  float width;       // default width of a new lane, metres
  float height;      // default height above the road surface, metres
  uint32_t surface;  // 0 asphalt, 1 concrete, 2 ground
  float tint[3];
  float colour[3];
  uint32_t traffic;  // 1 when vehicles or bicycles travel in the lane
};
inline constexpr int32_t kLaneTypeCount = 12;
enum LaneTypeIndex : int32_t {
  LaneDriving,
  LaneParking,
  LaneBus,
  LaneBike,
  LaneShoulder,
  LaneHatched,
  LaneMedian,
  LaneSidewalk,
  LaneVerge,
  LaneBarrier,
  LaneCentreTurn,
  LaneTram,
};
const LaneType* laneType(int32_t i);

struct BarrierType {
  const char* name;
  const char* odrType;
  const char* description;
  float height;
  float width;  // a barrier stands half this width inside its line
};
inline constexpr int32_t kBarrierTypeCount = 8;
const BarrierType* barrierType(int32_t i);

struct DecalKind {
  const char* name;
  float atlasX, atlasY, atlasW, atlasH;  // pixels of the 1024-pixel marking atlas
  uint8_t mirrored;
  uint8_t rotated;  // a quarter turn in the atlas: length runs along atlasW
};
inline constexpr int32_t kDecalKindCount = 11;
const DecalKind* decalKind(int32_t i);

// Scenario enumerations. Records store them as int32 codes, which is what the
// map file writes; the labels are triggerKindName and friends.
enum TriggerKind : int32_t {
  kTriggerAtTime,
  kTriggerCloserThan,
  kTriggerAfterTravelling,
  kTriggerTimeToCollision,
  kTriggerTimeGap,
  kTriggerRelativeSpeed,
  kTriggerSpeed,
  kTriggerReachesPoint,
  kTriggerCollides,
  kTriggerStandsStill,
  kTriggerOffRoad,
  kTriggerSignalStep,
  kTriggerAfterEvent,
};
enum ActionKind : int32_t {
  kActionChangeSpeed,
  kActionChangeLane,
  kActionStop,
  kActionWalkAcross,
  kActionTakeRoad,
  kActionKeepGap,
  kActionMoveSideways,
  kActionArriveInSync,
  kActionFollowPath,
  kActionSetSignal,
  kActionDisappear,
  kActionAppear,
};
// A walker reaches its walking speed over this many seconds when it starts
// to walk across, in the simulator and in the scenarios written for players.
inline constexpr float kWalkRampSeconds = 0.5f;
enum CriterionKind : int32_t {
  kCriterionNoCollision,
  kCriterionTimeToCollision,
  kCriterionDistance,
  kCriterionBraking,
  kCriterionStopsBefore,
  kCriterionReaches,
  kCriterionSpeed,
  kCriterionSeenInTime,
};
inline constexpr int32_t kTriggerKindCount = kTriggerAfterEvent + 1;
inline constexpr int32_t kActionKindCount = kActionAppear + 1;
inline constexpr int32_t kCriterionKindCount = kCriterionSeenInTime + 1;

}  // namespace tarvane
