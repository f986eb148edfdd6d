// The selected scenario over the viewport: its actors as the run plays,
// their trails, the trigger rings and points, paths, signal lamps,
// background traffic and contacts.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "geometry/junction_topology.h"
#include "geometry/lane_position.h"
#include "model/actor_kind.h"
#include "model/country.h"
#include "scenario/signal_plan.h"

namespace tarvane {

namespace {

// Paints the selected scenario's run over the viewport by projecting world points to pixels and
// adding shapes to an ImGui draw list. drawScenarioOverlay gathers the scenario, its run, and the
// panel and tool state into one OverlayFrame, then hands it to the section functions in turn.
// Their order is the paint order: trails lie lowest and contacts on top. The live flag, frame
// index and actor count are shared, so they must be set before the first section runs. Marks whose
// points do not project are left out.
constexpr ImU32 kOverlayPlaceColour = IM_COL32(110, 230, 130, 255);
constexpr ImU32 kOverlayPassColour = IM_COL32(110, 220, 130, 230);
constexpr ImU32 kOverlayFailColour = IM_COL32(255, 90, 75, 230);
constexpr ImU32 kOverlayTrafficColour = IM_COL32(190, 190, 200, 170);
constexpr ImU32 kOverlayPathHint = IM_COL32(255, 255, 255, 230);
constexpr int32_t kOverlayRingSegments = 48;
constexpr float kOverlayPi = 3.14159265f;

ImU32 overlayDark(int alpha) { return IM_COL32(12, 12, 14, alpha); }
ImVec2 overlayIm(vec2 p) { return ImVec2(p.x, p.y); }
ImVec2 overlayOffset(vec2 p, float dx, float dy) { return ImVec2(p.x + dx, p.y + dy); }
// Y is up. The small lifts used below keep marks above the road surface, and larger ones place
// lamps and labels over it.
vec3 liftedBy(vec3 p, float h) { return p + vec3(0.0f, h, 0.0f); }

// The lamp colour of a signal state.
ImU32 overlayLamp(int32_t state) {
  if (state == SignalGreen) return IM_COL32(90, 220, 110, 255);
  if (state == SignalRedAmber || state == SignalAmber) return IM_COL32(245, 195, 60, 255);
  // Red is also the fallback for a state number not handled above.
  return IM_COL32(235, 70, 60, 255);
}

// Draws the polygon of a plan rectangle along dir when every corner shows.
bool overlayPlanBox(const Editor& e, ImDrawList* list, vec3 centre, vec3 dir, float length,
                    float width, ImU32 fill, ImU32 outline) {
  // Only the heading in the ground plane counts. A zero or vertical direction would mean dividing
  // by zero, so it falls back to -Z.
  vec3 f(dir.x, 0.0f, dir.z);
  const float l = glm::length(f);
  f = l > 1e-5f ? f / l : vec3(0.0f, 0.0f, -1.0f);
  // The heading turned a quarter in plan: facing (0, 0, -1) gives (1, 0, 0). A box 4.6 long and
  // 1.9 wide at the origin then has its first corner at (0.95, 0, -2.3).
  const vec3 side(-f.z, 0.0f, f.x);
  // The corners run round the perimeter. Swapping two of them would make the fill and the closed
  // outline cross themselves.
  const vec3 corners[4] = {centre + f * (length * 0.5f) + side * (width * 0.5f),
                           centre + f * (length * 0.5f) - side * (width * 0.5f),
                           centre - f * (length * 0.5f) - side * (width * 0.5f),
                           centre - f * (length * 0.5f) + side * (width * 0.5f)};
  ImVec2 px[4];
  for (int i = 0; i < 4; ++i) {
    vec2 p;
    // One corner that does not project drops the whole box, and overlayActors then skips that
    // pose's heading line and label too.
    if (!e.worldToScreen(corners[i], p)) return false;
    px[i] = overlayIm(p);
  }
  list->AddQuadFilled(px[0], px[1], px[2], px[3], fill);
  // An outline of 0 means none, as the background traffic asks for.
  if (outline != 0) list->AddPolyline(px, 4, outline, ImDrawFlags_Closed, 1.5f);
  return true;
}

// What the overlay's sections share in one frame.
struct OverlayFrame {
  Editor& e;
  ImDrawList* list = nullptr;
  // Scenario and run are held by reference, so the frame must not outlive the drawing call that
  // owns the run's shared pointer.
  const Scenario& scenario;
  const ScenarioRun& run;
  const ScenarioPanelState& p;
  const ScenarioToolState& t;
  bool live = false;  // the run plays past its start
  // Index of the playhead's frame. The traffic and signal lists may be shorter, so the sections
  // check it against them before use.
  size_t frame = 0;
  int32_t actorCount = 0;

  // The handle under the pointer is this one.
  bool hovered(int32_t kind, int32_t actor, int32_t index, int32_t sub) const {
    // A negative index means nothing is hovered. The upper check covers an index left over from a
    // longer handle list.
    if (t.hoveredHandle < 0 || size_t(t.hoveredHandle) >= t.handles.size()) return false;
    const ScenarioHandle& h = t.handles[size_t(t.hoveredHandle)];
    // All four parts must equal what the handle was stored with. Callers pass -1 for a part that
    // does not apply: a path point is asked for as (kHandlePathPoint, -1, event, point).
    return h.kind == kind && h.actor == actor && h.index == index && h.sub == sub;
  }
  std::string actorName(int32_t a) const {
    // An event can name an actor index outside the list, and its label then shows a question mark.
    return a >= 0 && a < actorCount ? scenario.actors[size_t(a)].name : std::string("?");
  }
};

// Every actor's way through the run.
void overlayTrails(OverlayFrame& ov) {
  vec2 px;
  std::vector<ImVec2> points;
  for (int32_t a = 0; a < ov.actorCount; ++a) {
    points.clear();
    for (const std::vector<ActorPose>& f : ov.run.frames) {
      // Frames may hold fewer poses than there are actors. Skipped frames leave no break: the line
      // joins the points on either side.
      if (size_t(a) >= f.size() || !f[size_t(a)].active) continue;
      if (ov.e.worldToScreen(liftedBy(f[size_t(a)].position, 0.15f), px))
        points.push_back(overlayIm(px));
    }
    if (points.size() >= 2)
      ov.list->AddPolyline(points.data(), int(points.size()),
                           ov.scenario.actors[size_t(a)].colour(60), ImDrawFlags_None, 2.0f);
  }
}

// The events' triggers, meeting points, paths and lane changes.
void overlayEvents(OverlayFrame& ov) {
  vec2 px, px2;
  std::vector<ImVec2> points;
  for (int32_t e = 0; e < int32_t(ov.scenario.events.size()); ++e) {
    const ScenarioEvent& event = ov.scenario.events[size_t(e)];
    // Triggers and links are anchored to start poses, so they stay put while the run plays. An
    // event whose actor has none draws nothing.
    const ActorPose* own = startPose(ov.run, event.actor);
    if (!own || event.actor >= ov.actorCount) continue;
    const ScenarioActor& actor = ov.scenario.actors[size_t(event.actor)];
    const ImU32 colour = actor.colour(e == ov.p.selectedEvent ? 255 : 170);
    for (int32_t c = 0; c < int32_t(event.when.size()); ++c) {
      const ScenarioCondition& cond = event.when[size_t(c)];
      if (cond.kind == kTriggerCloserThan) {
        // The ring is centred on the actor whose distance the condition measures, which
        // conditionSubject picks from the event and the condition.
        const int32_t subject = conditionSubject(event, cond);
        const ActorPose* pose = startPose(ov.run, subject);
        if (!pose) continue;
        const bool hot = ov.hovered(kHandleRing, subject, e, c);
        const vec3 centre = liftedBy(pose->position, 0.2f);
        // Stepping by two makes the dashes: k = 0 spans 0 to 7.5 degrees, k = 2 spans 15 to 22.5.
        // A dash is drawn only when both its ends project.
        for (int32_t k = 0; k + 1 <= kOverlayRingSegments; k += 2) {
          const float a0 = float(k) * 2.0f * kOverlayPi / float(kOverlayRingSegments);
          const float a1 = float(k + 1) * 2.0f * kOverlayPi / float(kOverlayRingSegments);
          if (ov.e.worldToScreen(centre + vec3(std::cos(a0), 0.0f, std::sin(a0)) * cond.value,
                                 px) &&
              ov.e.worldToScreen(centre + vec3(std::cos(a1), 0.0f, std::sin(a1)) * cond.value, px2))
            ov.list->AddLine(overlayIm(px), overlayIm(px2), colour, hot ? 3.0f : 1.5f);
        }
        // The knob sits on the ring along +X, so a value of 20 puts it 20 m from the centre. If it
        // does not project, the label is dropped with it.
        if (!ov.e.worldToScreen(centre + vec3(cond.value, 0.0f, 0.0f), px)) continue;
        ov.list->AddCircleFilled(overlayIm(px), hot ? 7.0f : 5.0f, colour);
        char text[256];
        std::snprintf(text, sizeof text, "%s: when %s is within %.0f m: %s", actor.name.c_str(),
                      ov.actorName(cond.other).c_str(), double(cond.value),
                      actionKindName(event.action));
        ov.list->AddText(overlayOffset(px, 10.0f, -6.0f), colour, text);
      } else if (cond.kind == kTriggerReachesPoint) {
        vec3 at;
        // Road 0 marks a point not yet set. The order of the tests matters, since
        // lanePositionToWorld fills in the position that worldToScreen then reads.
        if (cond.at.road == 0 || !lanePositionToWorld(ov.e.network, ov.e.geoCache, cond.at, at) ||
            !ov.e.worldToScreen(liftedBy(at, 0.3f), px))
          continue;
        ov.list->AddCircle(overlayIm(px), ov.hovered(kHandlePoint, -1, e, c) ? 9.0f : 7.0f, colour,
                           0, 2.0f);
        ov.list->AddLine(overlayOffset(px, -5.0f, 0.0f), overlayOffset(px, 5.0f, 0.0f), colour,
                         1.5f);
        ov.list->AddLine(overlayOffset(px, 0.0f, -5.0f), overlayOffset(px, 0.0f, 5.0f), colour,
                         1.5f);
        ov.list->AddText(overlayOffset(px, 10.0f, -6.0f), colour,
                         (actor.name + " reaches").c_str());
      }
    }
    vec2 from;
    // The start on screen is shared by the sync, path and lane change drawings below. Each copes
    // with it not projecting, so the event's other marks can still appear.
    const bool fromShown = ov.e.worldToScreen(liftedBy(own->position, 0.3f), from);
    if (event.action == kActionArriveInSync) {
      vec3 at;
      if (event.syncAt.road != 0 &&
          lanePositionToWorld(ov.e.network, ov.e.geoCache, event.syncAt, at) &&
          ov.e.worldToScreen(liftedBy(at, 0.3f), px)) {
        ov.list->AddCircleFilled(overlayIm(px),
                                 ov.hovered(kHandleSyncPoint, -1, e, -1) ? 8.0f : 6.0f, colour);
        if (fromShown) ov.list->AddLine(overlayIm(from), overlayIm(px), actor.colour(110), 1.5f);
        ov.list->AddText(overlayOffset(px, 10.0f, -6.0f), colour,
                         (actor.name + " meets here").c_str());
      }
      const ActorPose* master = startPose(ov.run, event.other);
      // The other actor's point is judged apart from the sync point, so either can show alone.
      // Without a start pose for that actor only the connecting line is lost.
      if (event.other >= 0 && event.other < ov.actorCount && event.masterAt.road != 0 &&
          lanePositionToWorld(ov.e.network, ov.e.geoCache, event.masterAt, at) &&
          ov.e.worldToScreen(liftedBy(at, 0.3f), px)) {
        const ScenarioActor& m = ov.scenario.actors[size_t(event.other)];
        ov.list->AddCircle(overlayIm(px), ov.hovered(kHandleMasterPoint, -1, e, -1) ? 9.0f : 7.0f,
                           m.colour(220), 0, 2.0f);
        if (master && ov.e.worldToScreen(liftedBy(master->position, 0.3f), px2))
          ov.list->AddLine(overlayIm(px2), overlayIm(px), m.colour(110), 1.5f);
        // Set 14 px lower than the "meets here" label's offset, which keeps both readable when the
        // two points fall together.
        ov.list->AddText(overlayOffset(px, 10.0f, 8.0f), m.colour(220),
                         ("as " + m.name + " gets here").c_str());
      }
    }
    if (event.action == kActionFollowPath && !event.path.empty()) {
      points.clear();
      if (fromShown) points.push_back(overlayIm(from));
      // Path points are world positions, not lane positions. One that does not project is left
      // out, and the line joins its neighbours.
      for (const vec3& q : event.path)
        if (ov.e.worldToScreen(liftedBy(q, 0.3f), px)) points.push_back(overlayIm(px));
      if (points.size() >= 2)
        ov.list->AddPolyline(points.data(), int(points.size()), colour, ImDrawFlags_None, 2.0f);
      // A second pass, so the dots lie over the line. It keeps the point's own index, which the
      // hover test needs.
      for (int32_t i = 0; i < int32_t(event.path.size()); ++i)
        if (ov.e.worldToScreen(liftedBy(event.path[size_t(i)], 0.3f), px))
          ov.list->AddCircleFilled(overlayIm(px),
                                   ov.hovered(kHandlePathPoint, -1, e, i) ? 7.0f : 5.0f, colour);
    }
    if (event.action == kActionChangeLane && fromShown) {
      const Road* road = ov.e.network.findRoad(actor.road);
      const RoadGeo* geo = ov.e.geoCache.findRoad(actor.road);
      // Both lanes index into the road's profile, so each is checked with namesLane before use.
      if (!road || !geo || !namesLane(event.lane, int32_t(road->profile.lanes.size()))) continue;
      const bool against = namesLane(actor.lane, int32_t(road->profile.lanes.size())) &&
                           road->profile.lanes[size_t(actor.lane)].dir < 0;
      // The curve ends 25 m further along the actor's travel, which runs toward smaller s in a
      // lane with negative dir. From s = 10 that is 35 in a forward lane, while the other way -15
      // is clamped to 0.
      const float s = std::clamp(actor.s + (against ? -25.0f : 25.0f), 0.0f, geo->curve.length);
      vec3 target;
      if (!lanePositionToWorld(ov.e.network, ov.e.geoCache,
                               LanePos{actor.road, event.lane, s, 0.0f}, target) ||
          !ov.e.worldToScreen(liftedBy(target, 0.3f), px))
        continue;
      // Both control points share the middle x, which gives an S that leaves and arrives level.
      // From (100, 200) to (300, 120) they are (200, 200) and (200, 120).
      const float mid = (from.x + px.x) * 0.5f;
      ov.list->AddBezierCubic(overlayIm(from), ImVec2(mid, from.y), ImVec2(mid, px.y),
                              overlayIm(px), colour, 2.0f);
      ov.list->AddCircleFilled(overlayIm(px), 4.0f, colour);
    }
  }
}

// The criteria's points, green when passed.
void overlayCriteria(OverlayFrame& ov) {
  vec2 px;
  for (int32_t c = 0; c < int32_t(ov.scenario.criteria.size()); ++c) {
    const ScenarioCriterion& crit = ov.scenario.criteria[size_t(c)];
    // Just these two kinds are drawn here as a point on the road.
    if (crit.kind != kCriterionStopsBefore && crit.kind != kCriterionReaches) continue;
    vec3 at;
    if (crit.at.road == 0 || !lanePositionToWorld(ov.e.network, ov.e.geoCache, crit.at, at) ||
        !ov.e.worldToScreen(liftedBy(at, 0.3f), px))
      continue;
    // Results are matched to criteria by index, and a criterion with no result yet is drawn in the
    // fail colour.
    const bool passed = size_t(c) < ov.run.results.size() && ov.run.results[size_t(c)].passed;
    const ImU32 colour = passed ? kOverlayPassColour : kOverlayFailColour;
    ov.list->AddRect(overlayOffset(px, -7.0f, -7.0f), overlayOffset(px, 7.0f, 7.0f), colour, 2.0f,
                     0, ov.hovered(kHandleCriterion, -1, c, -1) ? 3.0f : 2.0f);
    ov.list->AddText(overlayOffset(px, 10.0f, -6.0f), colour,
                     crit.kind == kCriterionStopsBefore ? "stop before" : "reach");
  }
}

// The signal lamps of the run's junctions at the playhead.
void overlaySignalLamps(OverlayFrame& ov) {
  vec2 px;
  for (size_t n = 0; n < ov.run.signalNodes.size(); ++n) {
    // Steps are stored by frame, then by junction. A gap in either gives -1, and that junction
    // shows no lamps.
    const int32_t step =
        ov.frame < ov.run.signalSteps.size() && n < ov.run.signalSteps[ov.frame].size()
            ? ov.run.signalSteps[ov.frame][n]
            : -1;
    if (step < 0) continue;
    const std::vector<SignalPlanStep> plan =
        junctionSignalPlan(ov.e.network, ov.e.geoCache, ov.run.signalNodes[n]);
    // The plan is worked out again from the current network, while the step comes from the run, so
    // the step may not fit it.
    if (size_t(step) >= plan.size()) continue;
    for (const JunctionArm& arm :
         junctionArms(ov.e.network, ov.e.geoCache, ov.run.signalNodes[n])) {
      for (const auto& [road, state] : plan[size_t(step)].states) {
        if (road != arm.road) continue;
        // The lamp stands 3 m up and is set back against the arm's heading, so a junction's lamps
        // spread out over its arms.
        if (!ov.e.worldToScreen(liftedBy(arm.position - arm.heading * 2.0f, 3.0f), px)) continue;
        ov.list->AddCircleFilled(overlayIm(px), 5.0f, overlayLamp(state));
        ov.list->AddCircle(overlayIm(px), 5.0f, overlayDark(220), 0, 1.5f);
      }
    }
  }
}

// Background traffic while the run plays; the actors' start poses as
// ghosts while playing, then their poses now.
void overlayActors(OverlayFrame& ov) {
  vec2 px, px2;
  if (ov.live && ov.frame < ov.run.trafficFrames.size())
    for (const ActorPose& pose : ov.run.trafficFrames[ov.frame])
      if (pose.active)
        overlayPlanBox(ov.e, ov.list, liftedBy(pose.position, 0.4f), pose.direction, 4.6f, 1.9f,
                       kOverlayTrafficColour, 0);

  // Actors: the start pose as a ghost while playing, then the pose now.
  for (int32_t a = 0; a < ov.actorCount; ++a) {
    const ActorPose* start = startPose(ov.run, a);
    if (!start) continue;
    const ScenarioActor& actor = ov.scenario.actors[size_t(a)];
    const ActorPose now = ov.run.poseAt(a, ov.p.timelineTime);
    // Hovering wins over visibility, so even an actor hidden at this moment is drawn solid under
    // the pointer; otherwise it fades to 60.
    const int32_t alpha = ov.hovered(kHandleActor, a, -1, -1) ? 255 : (now.visible ? 230 : 60);
    // Pass 0 is the ghost and pass 1 the current pose. Before playback the loop starts at 1, or
    // the start would be drawn twice.
    for (int pass = ov.live ? 0 : 1; pass < 2; ++pass) {
      const ActorPose& pose = pass == 0 ? *start : now;
      // An actor that is not active now loses its mark and label, but its ghost stays.
      if (pass == 1 && !pose.active) continue;
      const ImU32 colour = actor.colour(pass == 0 ? 70 : alpha);
      const vec3 at = liftedBy(pose.position, 0.4f);
      // These two kinds get marks of a fixed pixel size, so they do not shrink with distance as
      // the plan boxes do.
      if (actor.kind == 5 || actor.kind == 7) {
        if (actor.kind == 5) {
          if (!ov.e.worldToScreen(liftedBy(at, 0.5f), px)) continue;
          ov.list->AddCircleFilled(overlayIm(px), 6.0f, colour);
        } else {
          if (!ov.e.worldToScreen(at, px)) continue;
          ov.list->AddTriangleFilled(overlayOffset(px, -6.0f, 5.0f), overlayOffset(px, 6.0f, 5.0f),
                                     overlayOffset(px, 0.0f, -7.0f), colour);
        }
        ov.list->AddCircle(overlayIm(px), 6.0f, overlayDark(220), 0, 1.5f);
      } else {
        const ActorKind& kind = actor.kindInfo();
        if (!overlayPlanBox(ov.e, ov.list, at, pose.direction, kind.length, kind.width, colour,
                            overlayDark(230)))
          continue;
        // Flattened with the same fallback as in overlayPlanBox, so the heading line agrees with
        // the box.
        vec3 f(pose.direction.x, 0.0f, pose.direction.z);
        const float l = glm::length(f);
        f = l > 1e-5f ? f / l : vec3(0.0f, 0.0f, -1.0f);
        if (ov.e.worldToScreen(at, px) &&
            ov.e.worldToScreen(at + f * (kind.length * 0.5f + 1.5f), px2))
          ov.list->AddLine(overlayIm(px), overlayIm(px2), overlayDark(255), 2.0f);
      }
      // The ghost carries no label, as the name and speed belong to the current pose.
      if (pass == 0) continue;
      if (!ov.e.worldToScreen(liftedBy(pose.position, 2.0f), px)) continue;
      char text[200];
      // The result of withSpeedUnit is itself the format string, so it must keep the three
      // conversions in this order. Before playback the speed shown is the actor's set one, not the
      // pose's.
      std::snprintf(text, sizeof text, withSpeedUnit("%s  %.0f km/h%s").c_str(), actor.name.c_str(),
                    double(msToDisplay(ov.live ? pose.speed : actor.speed)),
                    actor.control == 1 ? "  (driven from outside)" : "");
      const ImVec2 size = ImGui::CalcTextSize(text);
      // The text is centred over the actor and ends at the projected point. At x = 400 a text 80
      // px wide starts at 360, with its backing from 355 to 445.
      const ImVec2 corner(px.x - size.x * 0.5f, px.y - size.y);
      ov.list->AddRectFilled(ImVec2(corner.x - 5.0f, corner.y - 6.0f),
                             ImVec2(corner.x + size.x + 5.0f, px.y), overlayDark(200), 4.0f);
      ov.list->AddText(corner, actor.colour(255), text);
    }
  }
}

// The contacts, faint until the playhead reaches them.
void overlayContacts(OverlayFrame& ov) {
  vec2 px;
  for (const SimContact& c : ov.run.contacts) {
    if (!ov.e.worldToScreen(liftedBy(c.point, 0.6f), px)) continue;
    const ImU32 colour = IM_COL32(255, 70, 60, ov.p.timelineTime >= c.time ? 255 : 120);
    ov.list->AddLine(overlayOffset(px, -7.0f, -7.0f), overlayOffset(px, 7.0f, 7.0f), colour, 3.0f);
    ov.list->AddLine(overlayOffset(px, -7.0f, 7.0f), overlayOffset(px, 7.0f, -7.0f), colour, 3.0f);
  }
}

}  // namespace

// The selected scenario over the viewport, on its background draw list.
void Editor::drawScenarioOverlay(ImDrawList* list) {
  const ScenarioPanelState& p = scenarioPanel;
  vec2 px;
  // This hint comes before the scenario is looked up, so it also shows when none is selected. It
  // needs a lane under the pointer.
  if ((p.placeTemplate || p.pickArmed) && hover.kind == ItemLane &&
      worldToScreen(liftedBy(hover.point, 0.3f), px)) {
    list->AddCircle(overlayIm(px), 10.0f, kOverlayPlaceColour, 0, 2.5f);
    list->AddText(overlayOffset(px, 14.0f, -8.0f), kOverlayPlaceColour,
                  p.placeTemplate ? "Ego starts here" : "This point");
  }

  const Scenario* scenario = selectedScenario();
  if (!scenario) return;
  // The local shared pointer keeps the run alive while the sections read it by reference.
  const std::shared_ptr<const ScenarioRun> runPtr = scenarioRun();
  if (!runPtr || runPtr->frames.empty()) return;
  const ScenarioRun& run = *runPtr;
  // The initialisers follow the member order of OverlayFrame, so reordering its members means
  // reordering these.
  OverlayFrame ov{*this, list, *scenario, run, p, scenarioTool};
  // A playhead within the first 0.01 counts as being at the start, which hides ghosts and traffic.
  ov.live = p.timelineTime > 0.01f;
  ov.frame = size_t(run.frameAt(p.timelineTime));
  ov.actorCount = int32_t(scenario->actors.size());
  overlayTrails(ov);
  overlayEvents(ov);
  overlayCriteria(ov);
  overlaySignalLamps(ov);
  overlayActors(ov);
  overlayContacts(ov);

  // A negative index means no path is being drawn. The hint follows the mouse in pixels and
  // appears only once a run exists, because of the returns above.
  if (p.pathDrawEvent >= 0)
    list->AddText(ImVec2(mousePos.x + 14.0f, mousePos.y + 8.0f), kOverlayPathHint,
                  "click to add a path point (Enter ends)");
}

}  // namespace tarvane
