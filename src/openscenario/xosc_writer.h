#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/lane_pos.h"
#include "model/network.h"
#include "model/scenario.h"
#include "model/types.h"
#include "opendrive/odr_records.h"
#include "opendrive/plan_length.h"
#include "sim/scenario_sim.h"

namespace tarvane {

class XmlOut;

// OpenSCENARIO numbers: "%.6g" in the C locale, magnitudes below 1e-9 as 0
// (so never "-0"). appendNumberText is the number style of the writers' XmlOut.
std::string numberText(double value);
void appendNumberText(std::string& out, double value);

// Heading in radians of a map direction, OpenSCENARIO's way round (x east,
// -z north): atan2(-z, x).
float headingOf(float x, float z);

// A WorldPosition element of a map point, in OpenSCENARIO axes (x, -z, y).
void worldPosition(XmlOut& xml, vec3 point, float heading);

// The start of every OpenSCENARIO file: the XML declaration, the root
// element, left open, and its FileHeader with the given description.
void writeFileHeader(XmlOut& xml, std::string_view description);

// The names under which the parameters are declared and referenced: each an
// identifier, [A-Za-z_][A-Za-z0-9_]*, since the panel takes any text and an
// expression like $G-ap would read as $G minus ap. Other bytes become "_",
// a leading digit gets "_" before it and a name already given gets "_2",
// "_3", ...
std::vector<std::string> parameterIdentifiers(const std::vector<ScenarioParameter>& params);

// A LanePosition as written: OpenDRIVE road and lane, and the texts of its
// offset and s (numbers or parameter references).
struct XoscLanePlace {
  int32_t road = 0;
  int32_t lane = 0;
  std::string offset;
  std::string s;
  bool reversed = false;  // faces against the lane's s: a relative heading of pi
};
// Writes the place's LanePosition element, always closed by an end tag.
void writeLanePlace(XmlOut& xml, const XoscLanePlace& place);

// A point of a trajectory and the heading there (OpenSCENARIO's way round).
struct TrajectoryPoint {
  vec3 point;
  float heading = 0.0f;
};
// A FollowTrajectoryAction along the polyline through the points, without
// a time reference, in the following mode given ("position" or "follow").
void trajectoryAction(XmlOut& xml, const std::string& name, const std::string& trajectory,
                      const std::vector<TrajectoryPoint>& points, const char* mode);

// A speed action's dynamics and target: the speed, at once.
void stepSpeed(XmlOut& xml, const std::string& target);
// Opens the maneuver and the event of that name that the writer adds to an
// actor's own events.
void openEvent(XmlOut& xml, const std::string& name);
// The start trigger of an event once the actor has travelled the distance,
// closing the event and its maneuver.
void travelledTrigger(XmlOut& xml, const std::string& name, const std::string& actor,
                      float distance);
// The start trigger of an added event: at once, or once a storyboard element
// of that type and name has ended; closing the event and its maneuver.
void addedTrigger(XmlOut& xml, const std::string& name, const char* type,
                  const std::string& element);

// An AssignRouteAction through the places, in order.
void routeAction(XmlOut& xml, const std::string& action, const std::string& route,
                 const std::vector<XoscLanePlace>& places);

// A sinusoidal LaneChangeAction over the duration text (seconds) into the
// OpenDRIVE lane laneId of the road the actor is on.
void laneChangeAction(XmlOut& xml, const std::string& name, const std::string& duration,
                      int32_t laneId);

// The events the writer adds to an actor's own from its run, by kind. Each
// is named after its actor, its kind's mark and its number among the
// actor's events of that mark, and holds one action named by the kind's word
// and that number. A reader knows the writer's pieces by that form and their
// content, and leaves them to the simulator, which makes them by itself.
enum class RunEventKind : uint8_t {
  LaneEnd,       // the lane change an actor makes where its lane ends
  BendSpeed,     // a speed the bends ahead make it drive
  GapSpeed,      // a speed it drives while it closes up to a gap it keeps
  GapHold,       // the gap kept on as its event keeps it, once closed
  Way,           // the roads it drives through junctions and rings, which a
                 // player would otherwise choose for itself
  JunctionPath,  // the path the run drives it through one junction or ring
  PathEnd,       // a stop where its path ends, as the run stops it
};
inline constexpr const char* kLaneEndEvent = "_lane_end";
inline constexpr const char* kBendSpeedEvent = "_bend_speed";
inline constexpr const char* kGapSpeedEvent = "_gap_speed";
inline constexpr const char* kWayEvent = "_way";
inline constexpr const char* kPathEndEvent = "_path_end";
struct RunEventForm {
  RunEventKind kind;
  const char* mark;    // follows the actor's name in the event's name
  const char* action;  // the action's name, before the number
};
// Kinds that share a mark share its numbers.
inline constexpr RunEventForm kRunEventForms[] = {
    {RunEventKind::LaneEnd, kLaneEndEvent, "laneend"},
    {RunEventKind::BendSpeed, kBendSpeedEvent, "bendspeed"},
    {RunEventKind::GapSpeed, kGapSpeedEvent, "gapspeed"},
    {RunEventKind::GapHold, kGapSpeedEvent, "gaphold"},
    {RunEventKind::Way, kWayEvent, "way"},
    {RunEventKind::JunctionPath, kWayEvent, "junction"},
    {RunEventKind::PathEnd, kPathEndEvent, "pathend"},
};
inline const RunEventForm& runEventForm(RunEventKind kind) { return kRunEventForms[size_t(kind)]; }
constexpr bool runEventFormsInKindOrder() {
  for (size_t i = 0; i < std::size(kRunEventForms); ++i)
    if (size_t(kRunEventForms[i].kind) != i) return false;
  return true;
}
static_assert(runEventFormsInKindOrder(), "one form per kind, in the kinds' order");
// A scenario's lane change that the run went on with the actor's own
// lane-end change (that event's change.joinedBy) is written as a stand-in:
// an action that leaves the actor's visibility as it is, named as that
// lane-end event. What waits on the change's end waits on that event.

// The step of the run the writer takes the courses from, s.
inline constexpr float kCourseRunStep = 0.05f;

// A speed change the bends ahead make an actor drive: from the distance
// travelled, evenly over the duration to the target speed.
struct BendSpeedChange {
  int32_t actor = 0;
  float distance = 0.0f;  // travelled from the start when it begins
  float duration = 0.0f;  // seconds, a whole number of steps
  float target = 0.0f;    // m/s
};

// The fewest even speed changes, in order, that drive each actor's bend
// steps (a run's, at step dt) within a few centimetres of where its own
// speeds take it and a tenth of a metre per second of them.
std::vector<BendSpeedChange> bendSpeedChanges(const std::vector<BendSpeedStep>& steps, float dt);

// How a run drives an actor up to the gap it keeps: the speed changes from
// the keep-gap event's start, then, from a distance travelled, the gap kept
// as the event keeps it (a player's own way would part from the run's).
struct GapCourse {
  int32_t actor = 0;
  int32_t event = 0;
  std::vector<BendSpeedChange> changes;
  float hold = -1.0f;  // travelled from the start; below 0 when not closed in the run
};

// One event the writer adds to an actor's own from its run.
struct RunEvent {
  RunEventKind kind = RunEventKind::LaneEnd;
  int32_t actor = 0;
  int32_t number = 0;  // among the actor's events of the same mark
  // It starts once the actor has travelled this far from the start, m; below
  // 0 at once or, with afterType, once that storyboard element has ended.
  float at = -1.0f;
  // Else, when not below 0, once the run's time has come this far, s.
  float time = -1.0f;
  const char* afterType = nullptr;
  std::string after;
  EndingLaneChange change;            // LaneEnd
  BendSpeedChange speed;              // BendSpeed, GapSpeed
  int32_t event = -1;                 // GapHold: the keep-gap event
  std::vector<XoscLanePlace> way;     // Way
  std::vector<TrajectoryPoint> path;  // JunctionPath
};

// The context of one OpenSCENARIO document: the map, its cache, the scenario
// and what the OpenDRIVE writer reported for the file beside the document.
// All four are borrowed and must outlive the writer.
class XoscWriter {
 public:
  XoscWriter(const Network& network, const GeoCache& cache, const Scenario& scenario,
             const OdrStats& stats);

  // Appends the whole document to out. False at the first actor, route,
  // event or condition that the exported map cannot carry; what was written
  // before it stays (closed) and error() tells why.
  bool writeDocument(std::string& out, const std::string& odrFile,
                     const std::string& catalogFolder);
  const std::string& error() const { return error_; }
  // The events the writer adds to the scenario's own from its run (lane
  // ends, bend speeds, gap courses, ways, path ends), as written; false when
  // one does not fit the exported map. The same text for two variants of a
  // scenario: the one document drives both as their runs do.
  bool courseText(std::string& out);

  // ---- Values and positions ----
  // The attribute text of a field that may be bound to a parameter: the
  // number value * scale + add, or a reference to the parameter ($name,
  // ${$name * scale + add}).
  std::string valueText(const std::string& path, float value, double scale, double add) const;
  // The OpenDRIVE place of a map lane place (s along the map road's curve,
  // lateral positive to the right). s goes into plan length from the
  // OpenDRIVE road's start, held 0.5 m inside either end; a bound s is a
  // reference instead. False when the road or lane was not exported.
  bool lanePlace(uint32_t road, int32_t lane, float s, float lateral, bool reversed,
                 const std::string& sPath, const std::string& lateralPath,
                 XoscLanePlace& out) const;
  // lanePlace written as its element; writes nothing when it fails.
  bool lanePosition(XmlOut& xml, uint32_t road, int32_t lane, float s, float lateral, bool reversed,
                    const std::string& sPath = {}, const std::string& lateralPath = {}) const;
  // A LanePos (lane -1 as 0), with the paths prefix.s and prefix.lateral
  // when a prefix is given.
  bool lanePlaceOf(const LanePos& pos, const std::string& prefix, XoscLanePlace& out) const;
  // The OpenDRIVE s in plan of a map road's curve distance, from the start
  // of its exported stretch; unclamped.
  double planS(uint32_t road, double s) const;
  // Plan metres per curve metre between two curve distances of a road (over
  // a metre from the first when they nearly meet); exactly 1 where the road
  // is all but level, so that a flat road's references stay plain.
  double planRate(uint32_t road, double from, double to) const;
  // Where an actor stands (its lane centre plus its lateral offset, on the
  // lane surface) and the point 1 m beyond the road's far edge across from
  // it. False when its road or lane is not on the map.
  bool actorPoint(const ScenarioActor& actor, vec3& point, vec3& across) const;
  // The first ego; 0 when there is none.
  int32_t egoIndex() const;
  // The name of step `step` of the node's signal plan; empty outside the plan.
  std::string stepName(uint32_t node, int32_t step) const;
  // The OpenDRIVE signal id of the light on that approach of the node; 0 when none.
  int32_t signalIdFor(uint32_t node, uint32_t road) const;
  // Keeps the first failure of the document; always false.
  bool fail(const std::string& message);
  // The declared name of parameter i (an identifier).
  const std::string& parameterName(int32_t i) const { return names_[size_t(i)]; }
  // The parameter bound to the path when its index is valid, else -1.
  int32_t boundParameter(const std::string& path) const;

  // ---- Pieces of the document ----
  // The Action elements of event i.
  bool writeAction(XmlOut& xml, int32_t event);
  // Condition k of event i's start trigger.
  bool writeCondition(XmlOut& xml, int32_t event, int32_t k);

 private:
  bool writeStartPosition(XmlOut& xml, int32_t actor);
  bool writePrivate(XmlOut& xml, int32_t actor);
  void writeAmbientTraffic(XmlOut& xml);
  bool writeManeuverGroups(XmlOut& xml);
  // Every event the writer adds for actor a; count gets how many.
  bool writeCourses(XmlOut& xml, int32_t a, int32_t& count);
  bool writeStartConditions(XmlOut& xml, int32_t event);
  // The events to add, in runEvents_, from a run of the scenario without
  // background traffic: each actor's in turn, each kind in the order of
  // kRunEventForms.
  void findRunEvents();
  // The lane-end changes, bend speeds and gap courses of the run.
  struct RunCourses;
  void runCourses(RunCourses& out);
  bool writeRunEvent(XmlOut& xml, const RunEvent& e);
  std::string runEventName(const RunEvent& e) const;
  // The actor's own change, in runEvents_, that event i's change into the
  // same lane went on with in the run, which its stand-in names; -1 when none.
  int32_t standInFor(int32_t event) const;
  // The ways the run drives the actors that go by themselves, and the events
  // that name them: from the start and again after each route the actor
  // takes later.
  bool drivesItsWay(int32_t actor) const;
  void keepWaySteps(const std::vector<ActorPose>& poses);
  // Runs on past the end until each actor then inside a junction is on the
  // road it heads for, keeping those steps.
  void followIntoRoads(ScenarioSim& sim);
  std::vector<XoscLanePlace> wayFrom(int32_t actor, size_t step) const;
  void addWays(int32_t actor);
  // The paths the run drives the actor through junctions, numbered on from k.
  void addJunctionPaths(int32_t actor, int32_t k);
  void addPathEnds(int32_t actor);
  // The actions of writeAction that take more than a few lines, by kind.
  bool writeLaneChange(XmlOut& xml, int32_t event);
  bool writeTakeRoad(XmlOut& xml, int32_t event);
  void writeKeepGap(XmlOut& xml, int32_t event, const std::string& actionName);
  void writeMoveSideways(XmlOut& xml, int32_t event);
  bool writeArriveInSync(XmlOut& xml, int32_t event);
  void writeFollowPath(XmlOut& xml, int32_t event);
  bool writeSetSignal(XmlOut& xml, int32_t event);
  // A walk's target speed: the event's own, else a walking pace.
  std::string walkTarget(int32_t event) const;
  const PlanLength& planOf(uint32_t road) const;
  const std::string& actorName(int32_t i) const;

  const Network& network_;
  const GeoCache& cache_;
  const Scenario& scenario_;
  const OdrStats& stats_;
  std::vector<std::string> names_;
  std::vector<RunEvent> runEvents_;
  // Where the run had each actor that goes by itself, before the first step
  // and after each.
  struct WayStep {
    uint32_t road = 0;
    int32_t lane = -1;
    float s = 0.0f;
    vec3 position{0.0f};
    vec3 direction{0.0f};
    float travelled = 0.0f;  // m from the start, summed as the run does
    bool inside = false;     // in a junction, past the end of its road
  };
  WayStep wayStep(const ActorPose& pose, const std::vector<WayStep>& before) const;
  // Another way through a junction at an end of the step's road runs past
  // the step, its way.
  bool besideAnotherWay(const WayStep& w) const;
  std::vector<std::vector<WayStep>> ways_;
  std::vector<float> eventStarts_;
  mutable std::map<uint32_t, PlanLength> plans_;
  std::string error_;
};

}  // namespace tarvane
