// The traffic overlay: lane tints and labels, lane begin and end marks, turn
// arrows, split labels and speed-limit discs.
#include "tools/traffic_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/editor.h"
#include "geometry/junction_topology.h"
#include "kit/ui/fonts.h"
#include "model/country.h"
#include "model/enums.h"
#include "tools/picking.h"
#include "tools/ui/traffic_overlay_ui.h"

namespace tarvane {

namespace {

// A filled head 6 px long at the polyline's last point, reaching `ahead` px
// past it, `half` px to each side; nothing for a last piece of no length.
void polylineArrowHead(ImDrawList* list, const std::vector<ImVec2>& px, uint32_t colour,
                       float ahead, float half) {
  // The caller must pass at least two points, since the last two give the direction. With a last
  // piece from (0, 0) to (10, 0), ahead 3 and half 4, the tip is at (13, 0) and the base corners
  // at (7, 4) and (7, -4).
  const ImVec2 a = px[px.size() - 2], b = px.back();
  const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0.001f) return;
  const ImVec2 d(dx / len, dy / len), n(-d.y, d.x);
  const ImVec2 tip(b.x + d.x * ahead, b.y + d.y * ahead);
  const ImVec2 base(tip.x - d.x * 6.0f, tip.y - d.y * 6.0f);
  list->AddTriangleFilled(tip, ImVec2(base.x + n.x * half, base.y + n.y * half),
                          ImVec2(base.x - n.x * half, base.y - n.y * half), colour);
}

// Returns false and leaves out untouched when the point cannot be projected, so callers must test
// the result before using it.
bool overlayPoint(const Editor& e, vec3 p, ImVec2& out) {
  vec2 px(0.0f);
  if (!e.worldToScreen(p, px)) return false;
  out = ImVec2(px.x, px.y);
  return true;
}

// The lift is added straight up from the road's frame, and the lane's own height is not included.
// Callers that want the mark to sit on the lane's surface add laneHeightAt to the lift themselves.
vec3 laneCentre(const RoadCurve& curve, const Profile& profile, int32_t lane, float s, float lift) {
  const CurveFrame f = curve.frameAt(s);
  const float t = profile.laneCenterOffset(lane, s);
  return f.pos + f.lateral * t + vec3(0.0f, lift, 0.0f);
}

void drawLaneChangeMarks(Editor& e, ImDrawList* list, const Road& road, const RoadGeo& geo) {
  for (const LaneChangeMark& m :
       laneChangeMarks(road.profile, geo.curve.length, geo.startSetback, geo.endSetback)) {
    ImVec2 p;
    if (!overlayPoint(e, laneCentre(geo.curve, road.profile, m.lane, m.s, 0.3f), p)) continue;
    // Orange marks a lane that ends here, light blue the other changes; the label takes the same
    // colour.
    const uint32_t colour = m.ends ? IM_COL32(255, 170, 60, 255) : IM_COL32(120, 220, 255, 255);
    list->AddCircleFilled(p, 5.0f, colour);
    list->AddCircle(p, 8.0f, colour, 0, 1.5f);
    drawTrafficLabel(list, ImVec2(p.x + 12.0f, p.y - 8.0f), m.text.c_str(), colour, 0.0f);
  }
}

// The movements through the node that start or end on the road, brighter
// for those leaving it; a movement with a point behind the camera is left out.
void drawRoadMovements(Editor& e, ImDrawList* list, uint32_t roadId, uint32_t nodeId) {
  const std::vector<LaneConnection> links =
      laneConnections(e.network, e.geoCache, nodeId, false, false);
  std::vector<ImVec2> px;
  for (const RoadMovement& m : roadMovements(links, roadId)) {
    px.clear();
    for (const vec3& p : m.points) {
      ImVec2 q;
      // Stopping here leaves px shorter than m.points, which the size test below uses to drop the
      // whole movement instead of drawing a part of it.
      if (!overlayPoint(e, p, q)) break;
      px.push_back(q);
    }
    if (px.size() < 2 || px.size() != m.points.size()) continue;
    const uint32_t colour = m.leaving ? IM_COL32(255, 255, 255, 220) : IM_COL32(255, 255, 255, 110);
    list->AddPolyline(px.data(), int(px.size()), colour, 0, 2.0f);
    polylineArrowHead(list, px, colour, 3.0f, 4.0f);
  }
}

// The turn arrows of the selected road's lanes arriving at the node; then
// the lane counts at a split, else the road's movements through the node
// unless the Traffic tool has the node selected.
void drawEndNode(Editor& e, ImDrawList* list, const Road& road, const RoadGeo& geo,
                 uint32_t nodeId) {
  const Node* node = e.network.findNode(nodeId);
  if (!node) return;
  // The arms carry what the arrows need: the road, the position and heading at the node, and the
  // lanes arriving there.
  const std::vector<JunctionArm> arms = junctionArms(e.network, e.geoCache, nodeId);
  const bool junction = node->isJunction(e.network);
  const Profile& p = road.profile;
  const float from = geo.startSetback, to = geo.curve.length - geo.endSetback;
  for (const JunctionArm& arm : arms) {
    if (arm.road != road.id) continue;
    // The arrows stand 7 units back from the arm towards the road's interior, so the sign depends
    // on which end of the road meets the node. With arm.s at 90, an arm at the road's end puts
    // them at 83.
    const float s = arm.atEnd ? arm.s - 7.0f : arm.s + 7.0f;
    // On a short road the 7 units can reach past the other setback. With from 5, to 11 and arm.s
    // 11, s becomes 4 and this arm gets no arrows.
    if (s < from || s > to) continue;
    for (const int32_t lane : arm.lanesIn) {
      // Outside a junction the lane has just the straight arrow, so the mask can be 0, and "no
      // exit" appear, at junctions alone.
      const uint8_t mask = junction ? laneTurnMask(e.network, e.geoCache, nodeId, road.id, lane)
                                    : uint8_t(TurnStraight);
      // This offset is used for the lane's height; laneCentre works out the sideways position
      // again from the lane and s.
      const float t = p.laneCenterOffset(lane, s);
      const vec3 at = laneCentre(geo.curve, p, lane, s, p.laneHeightAt(s, t) + 0.2f);
      for (const int32_t bit : {TurnLeft, TurnStraight, TurnRight, TurnU})
        if (mask & bit)
          drawTurnArrow(e, list, turnArrowPoints(at, arm.heading, bit),
                        IM_COL32(255, 255, 255, 240));
      ImVec2 px;
      if (mask == 0 && overlayPoint(e, at, px))
        drawTrafficLabel(list, ImVec2(px.x - 30.0f, px.y - 7.0f), "no exit",
                         IM_COL32(255, 90, 80, 255), 0.0f);
    }
  }
  // A node that is not a split finishes here, with or without its movements, so the counting below
  // deals with splits alone.
  if (!node->split) {
    const std::vector<uint32_t>& picked = e.traffic.nodes;
    if (std::find(picked.begin(), picked.end(), nodeId) == picked.end())
      drawRoadMovements(e, list, road.id, nodeId);
    return;
  }
  // Lanes arriving on the trunk count as splitting, and those arriving on the other arms as
  // merging. A trunk with 3 lanes in and two branches with 1 and 2 gives splitting 3 and merging
  // 3.
  int32_t splitting = 0, merging = 0;
  for (const JunctionArm& arm : arms)
    (arm.road == node->trunk ? splitting : merging) += int32_t(arm.lanesIn.size());
  const std::string text = splitLabel(splitting, merging);
  ImVec2 px;
  if (!text.empty() && overlayPoint(e, node->pos + vec3(0.0f, 1.0f, 0.0f), px))
    drawTrafficLabel(list, ImVec2(px.x + 12.0f, px.y - 8.0f), text.c_str(),
                     IM_COL32(120, 220, 255, 255), 0.0f);
}

// The selected junction's conflict points and its summary label.
void drawJunctionLayer(Editor& e, ImDrawList* list, const Node& node) {
  // The same connections feed both the conflict search and the count in the summary, so the two
  // agree.
  const std::vector<LaneConnection> links =
      laneConnections(e.network, e.geoCache, node.id, false, false);
  JunctionSummary sum;
  sum.node = node.id;
  sum.control = node.control;
  sum.arms = int32_t(junctionArms(e.network, e.geoCache, node.id).size());
  sum.connections = int32_t(links.size());
  sum.linksByHand = node.manualLinks;
  sum.phases = int32_t(node.phases.size());
  for (const LaneConflict& c : findConflicts(links)) {
    ImVec2 p;
    // The projection result is kept rather than skipping at once, because a conflict out of view
    // must still be counted in the summary.
    const bool shown = overlayPoint(e, c.position + vec3(0.0f, 0.2f, 0.0f), p);
    if (c.kind == ConflictCrossing) {
      ++sum.crossings;
      if (!shown) continue;
      const uint32_t red = IM_COL32(255, 90, 80, 230);
      list->AddLine(ImVec2(p.x - 4.0f, p.y - 4.0f), ImVec2(p.x + 4.0f, p.y + 4.0f), red, 2.0f);
      list->AddLine(ImVec2(p.x - 4.0f, p.y + 4.0f), ImVec2(p.x + 4.0f, p.y - 4.0f), red, 2.0f);
    } else if (c.kind == ConflictMerge) {
      ++sum.merges;
      if (shown) list->AddCircleFilled(p, 3.5f, IM_COL32(255, 170, 60, 230));
    } else {
      // Every kind other than crossing and merge is counted and drawn as a diverge, so a new
      // conflict kind would land here unless it gets its own branch.
      ++sum.diverges;
      if (shown) list->AddCircleFilled(p, 3.5f, IM_COL32(120, 200, 255, 230));
    }
  }
  // Priority roads are gathered under priority control alone; with other controls the list stays
  // empty.
  if (node.control == ControlPriority)
    for (const JunctionArm& arm : junctionArms(e.network, e.geoCache, node.id))
      if (resolveApproachRule(e.network, e.geoCache, node.id, arm.road) == 1)
        sum.priorityRoads.push_back(arm.road);
  // The label hangs from a point 3 units above the node. If that point does not project, the label
  // is dropped, while the conflict points already drawn remain.
  ImVec2 p;
  if (!overlayPoint(e, node.pos + vec3(0.0f, 3.0f, 0.0f), p)) return;
  const std::string text = junctionSummaryText(sum);
  drawTrafficLabel(list, ImVec2(p.x + 24.0f, p.y - 40.0f), text.c_str(),
                   IM_COL32(255, 255, 255, 235), 0.0f);
}

}  // namespace

// Points that do not project are skipped and their neighbours joined directly, whereas
// drawRoadMovements drops the whole line in that case. Fewer than two remaining points draw
// nothing, which also meets the need of polylineArrowHead for two.
void drawTurnArrow(const Editor& editor, ImDrawList* list, const std::vector<vec3>& points,
                   uint32_t colour) {
  std::vector<ImVec2> px;
  for (const vec3& p : points) {
    ImVec2 q;
    if (overlayPoint(editor, p, q)) px.push_back(q);
  }
  if (px.size() < 2) return;
  // The dark line goes down first and is twice as wide, so the coloured one on top keeps a rim of
  // 1.25 px on each side and stays readable on light ground.
  list->AddPolyline(px.data(), int(px.size()), IM_COL32(12, 12, 14, 200), 0, 5.0f);
  list->AddPolyline(px.data(), int(px.size()), colour, 0, 2.5f);
  polylineArrowHead(list, px, colour, 4.0f, 5.0f);
}

// pos is the top left corner of the text, and the box reaches 5 px past it sideways and 3 px up
// and down, so callers that centre a label subtract half the text size first. A wrap of 0 or less
// means no wrapping. Measuring and drawing use the same font, size and wrap, which keeps the box
// fitted to the text.
void drawTrafficLabel(ImDrawList* list, ImVec2 pos, const char* text, uint32_t colour, float wrap) {
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, wrap > 0.0f ? wrap : 0.0f, text);
  list->AddRectFilled(ImVec2(pos.x - 5.0f, pos.y - 3.0f),
                      ImVec2(pos.x + extent.x + 5.0f, pos.y + extent.y + 3.0f),
                      IM_COL32(12, 12, 14, 205), 4.0f);
  list->AddText(font, size, pos, colour, text, nullptr, wrap > 0.0f ? wrap : 0.0f);
}

// One cross-section's projected lane corners; the every-road layer passes
// one scratch for all its roads so that they are not allocated per road.
struct LaneTintScratch {
  // The three lists run in parallel with one entry per lane. The corners of a lane may be read
  // only where shown is 1, as otherwise they can be left over from an earlier section or road.
  struct Section {
    std::vector<ImVec2> left, right;
    std::vector<uint8_t> shown;
  };
  // Lane boundaries across the road, one more than there are lanes: lane i lies between b[i] and
  // b[i + 1].
  std::vector<float> b;
  Section near, far;
};

// Walks the road between its setbacks and fills one quad per lane between neighbouring
// cross-sections, then optionally puts a label on each lane. The scratch may be null; if given,
// its contents are overwritten and mean nothing to the caller afterwards. A road without an entry
// in the network or the geometry cache draws nothing.
void Editor::drawLaneTints(ImDrawList* list, uint32_t roadId, int32_t alpha, bool labels,
                           LaneTintScratch* scratch) {
  const Road* road = network.findRoad(roadId);
  const RoadGeo* geo = geoCache.findRoad(roadId);
  if (!road || !geo) return;
  const Profile& p = road->profile;
  const RoadCurve& curve = geo->curve;
  const size_t lanes = p.lanes.size();
  const ScreenProjection view = screenProjection(camera, viewportSize);
  // Sections grow sparser as the camera backs off, at 2 percent of its distance but within 1 to 6.
  // A distance of 30 gives 1, 100 gives 2 and 500 gives 6.
  const float step = std::clamp(camera.distance * 0.02f, 1.0f, 6.0f);
  const float from = geo->startSetback, to = curve.length - geo->endSetback;
  // One cross-section's lane corners, pulled in from the lane's sides and
  // lifted by its height, projected. The every-road layer draws thousands
  // of roads a frame, so the frame and the boundaries are found once for
  // all lanes, the corners are summed in clip space from the frame's
  // projected axes, and each section serves the quads on both sides of it.
  LaneTintScratch own;
  LaneTintScratch& kept = scratch ? *scratch : own;
  std::vector<float>& b = kept.b;
  LaneTintScratch::Section& near = kept.near;
  LaneTintScratch::Section& far = kept.far;
  // Directions take w = 0 so that the translation does not affect them. As the matrix is linear,
  // clipPos plus multiples of clipUp and clipSide equals projecting the finished corner, without a
  // matrix product for each one.
  const vec4 clipUp = view.viewProjection * vec4(0.0f, 1.0f, 0.0f, 0.0f);
  auto section = [&](float s, LaneTintScratch::Section& out) {
    const CurveFrame f = curve.frameAt(s);
    p.boundariesAt(s, b);
    const vec4 clipPos = view.viewProjection * vec4(f.pos, 1.0f);
    const vec4 clipSide = view.viewProjection * vec4(f.lateral, 0.0f);
    out.left.resize(lanes);
    out.right.resize(lanes);
    // assign sets every flag back to 0, while the resize calls above keep old corners. With a
    // reused scratch this reset is what stops corners from another road being drawn.
    out.shown.assign(lanes, 0);
    for (size_t i = 0; i < lanes; ++i) {
      // The height is taken at the lane's middle and used for both corners, so each lane's strip
      // is level across. The 0.06 raises it a little above the lane.
      const vec4 lifted = clipPos + clipUp * (p.laneHeightIn(b, 0.5f * (b[i + 1] + b[i])) + 0.06f);
      vec2 l(0.0f), r(0.0f);
      // Each side is pulled in by 0.08, so a lane from 0 to 3.5 is tinted from 0.08 to 3.42 and a
      // gap shows between neighbours. If either corner fails to project, the lane stays hidden in
      // this section.
      if (!view.fromClip(lifted + clipSide * (b[i] + 0.08f), l) ||
          !view.fromClip(lifted + clipSide * (b[i + 1] - 0.08f), r))
        continue;
      out.left[i] = ImVec2(l.x, l.y);
      out.right[i] = ImVec2(r.x, r.y);
      out.shown[i] = 1;
    }
  };
  // A quad wholly beyond one side of the viewport would fill nothing.
  const ImVec2 screen(view.size.x, view.size.y);
  // All four corners must lie beyond the same edge. A quad with corners beyond different edges is
  // kept, since it may still cross the viewport.
  auto offScreen = [&](ImVec2 a, ImVec2 b2, ImVec2 c, ImVec2 d) {
    return (a.x < 0.0f && b2.x < 0.0f && c.x < 0.0f && d.x < 0.0f) ||
           (a.y < 0.0f && b2.y < 0.0f && c.y < 0.0f && d.y < 0.0f) ||
           (a.x > screen.x && b2.x > screen.x && c.x > screen.x && d.x > screen.x) ||
           (a.y > screen.y && b2.y > screen.y && c.y > screen.y && d.y > screen.y);
  };
  // The quads tile the lane: without fringes their translucent seams do not
  // double up, and a frame of every road's tints fills twice as fast.
  const ImDrawListFlags flags = list->Flags;
  list->Flags &= ~ImDrawListFlags_AntiAliasedFill;
  // The condition matches the loop's first test, so near is filled whenever the loop runs; a road
  // whose setbacks leave no length skips both.
  if (from < to - 0.01f) section(from, near);
  // The last step is cut short at the setback: from 10 to 21 with step 4 gives 10 to 14, 14 to 18
  // and 18 to 21. The 0.01 margin avoids a final sliver from rounding.
  for (float w = from; w < to - 0.01f;) {
    const float w2 = std::min(w + step, to);
    section(w2, far);
    for (size_t i = 0; i < lanes; ++i)
      if (near.shown[i] && far.shown[i] &&
          !offScreen(near.left[i], near.right[i], far.right[i], far.left[i]))
        list->AddQuadFilled(near.left[i], near.right[i], far.right[i], far.left[i],
                            laneTypeColour(p.lanes[i].type, alpha));
    // The far section becomes the near one of the next step, so each is computed once. The swap
    // exchanges the vectors' buffers and copies no corners.
    std::swap(near, far);
    w = w2;
  }
  // The list is shared with whatever is drawn after, so its flags must be put back before any
  // return below this point.
  list->Flags = flags;
  if (!labels) return;
  for (int32_t i = 0; i < int32_t(lanes); ++i) {
    const int32_t type = p.lanes[size_t(i)].type;
    const float middle = 0.5f * (from + to), half = 0.5f * (to - from);
    const float nominal = p.lanes[size_t(i)].width;
    float at = middle;
    bool found = false;
    // Looks for a spot where the lane has over 90 percent of its nominal width, going outward from
    // the middle so that the label avoids tapers. With from 0 and to 20 it tries 10, then 14 and
    // 6, then 18 and 2. If none is wide enough, the label stays at the middle.
    for (float g = 0.0f; g < half && !found; g += 4.0f)
      for (const float s : {middle + g, middle - g})
        if (p.laneWidthAt(i, s) > 0.9f * nominal) {
          at = s;
          found = true;
          break;
        }
    const float t = p.laneCenterOffset(i, at);
    ImVec2 px;
    if (!overlayPoint(*this, laneCentre(curve, p, i, at, p.laneHeightAt(at, t) + 0.3f), px))
      continue;
    const std::string text = laneLabel(p, i);
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    drawTrafficLabel(list, ImVec2(px.x - size.x * 0.5f, px.y - size.y * 0.5f), text.c_str(),
                     laneTypeColour(type, 255), 0.0f);
  }
}

// Draws two independent layers: tints and arrows for the roads near the camera when the overlay is
// on, then details of the selection in view mode or with the select tool. The second does not
// depend on trafficOverlay, so a selected road shows its lanes even with the overlay off.
void Editor::drawTrafficOverlay(ImDrawList* list) {
  if (trafficOverlay) {
    const vec3 eye = camera.eye();
    // The reach grows with the zoom but is at least 300: a camera distance of 50 gives 300, and
    // 200 gives 600. It is compared with the distance from the eye to the road's midpoint.
    const float reach = std::max(3.0f * camera.distance, 300.0f);
    LaneTintScratch scratch;
    for (const Road& road : network.roads) {
      const RoadGeo* geo = geoCache.findRoad(road.id);
      if (!geo) continue;
      const vec3 mid = geo->curve.frameAt(0.5f * geo->curve.length).pos;
      if (glm::length(mid - eye) > reach) continue;
      drawLaneTints(list, road.id, 55, false, &scratch);
      for (int32_t i = 0; i < int32_t(road.profile.lanes.size()); ++i)
        if (road.profile.lanes[size_t(i)].isDrivable())
          drawLaneArrows(list, road.id, i, -1e9f, 1e9f, IM_COL32(255, 255, 255, 150), 1.8f);
    }
  }
  if (!(mode == ModeView || (mode == ModeEdit && tool == ToolSelect))) return;
  // A selected node ends the function here, and one that is not a junction adds nothing.
  if (selected.kind == ItemNode) {
    const Node* node = network.findNode(selected.id);
    if (node && node->isJunction(network)) drawJunctionLayer(*this, list, *node);
    return;
  }
  // The selected road: its tints, labels and where lanes begin or end.
  uint32_t roadId = 0;
  // For a curve point or a lane, selected.id is read as the id of the road it belongs to.
  if (selected.kind == ItemRoad || selected.kind == ItemCurvePoint || selected.kind == ItemLane)
    roadId = selected.id;
  const Road* road = network.findRoad(roadId);
  const RoadGeo* geo = geoCache.findRoad(roadId);
  if (!road || !geo) return;
  // The tints come first so that the marks, arrows and labels lie on top of them. With the overlay
  // on, this pass adds to the fainter tint already drawn on the road.
  drawLaneTints(list, roadId, 70, true);
  drawLaneChangeMarks(*this, list, *road, *geo);
  drawEndNode(*this, list, *road, *geo, road->a);
  drawEndNode(*this, list, *road, *geo, road->b);
}

// Puts up to two discs on each road, one per direction, at a single position along it. Drawn with
// the Traffic tool in edit mode alone.
void Editor::drawSpeedLimits(ImDrawList* list) {
  if (tool != ToolTraffic || mode != ModeEdit) return;
  const Country& country = findCountry(network.country);
  // Falls back to the current ImGui font when no bold one is loaded, so font can be used below
  // without a test.
  ImFont* font = uiFonts().bold ? uiFonts().bold : ImGui::GetFont();
  for (const Road& road : network.roads) {
    const RoadGeo* geo = geoCache.findRoad(road.id);
    if (!geo) continue;
    // The middle of the stretch between the setbacks, not of the whole curve: setbacks of 10 and
    // 20 on a length of 100 give 45.
    const float s = 0.5f * (geo->startSetback + geo->curve.length - geo->endSetback);
    for (const int32_t dir : {1, -1}) {
      float t = 0.0f;
      int32_t value = 0;
      // speedDisc supplies the sideways offset and the number to show; when it returns false, this
      // direction gets no disc.
      if (!speedDisc(road.profile, s, dir, country, t, value)) continue;
      const CurveFrame f = geo->curve.frameAt(s);
      ImVec2 p;
      if (!overlayPoint(*this, f.pos + f.lateral * t + vec3(0.0f, 2.5f, 0.0f), p)) continue;
      list->AddCircleFilled(p, 11.0f, IM_COL32(255, 255, 255, 240), 24);
      // The ring is 3 px thick about a radius of 9.5, so it spans 8 to 11 and its outer edge meets
      // the edge of the white disc.
      list->AddCircle(p, 9.5f, IM_COL32(215, 30, 30, 255), 24, 3.0f);
      const std::string text = std::to_string(value);
      // Measured at the same font and size as it is drawn, so half of it centres the number on the
      // disc.
      const ImVec2 size = font->CalcTextSizeA(11.0f, 1e9f, 0.0f, text.c_str());
      list->AddText(font, 11.0f, ImVec2(p.x - size.x * 0.5f, p.y - size.y * 0.5f),
                    IM_COL32(10, 10, 10, 255), text.c_str());
    }
  }
}

}  // namespace tarvane
