// The Inspector without the interface: which view the selection gets, the
// texts of the road view, the counts of the selection summary, the Map size
// re-lay and the actions of the buttons, each one undo step.
#include "editor/inspector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "geometry/terrain_edit.h"
#include "model/country.h"
#include "model/enums.h"
#include "tools/lanes_tool.h"
#include "tools/selection.h"

namespace tarvane {

namespace {

// Nominal widths closer than this to a lane's end widths count as equal:
// 0.01 m itself stays equal whatever the float rounding made of it.
constexpr float kEndsTolerance = 0.01f + 1e-4f;
// Measured in plan with a strict less-than, so an end exactly 25 m away is out of range.
constexpr float kBindRange = 25.0f;  // plan metres
constexpr float kGroundStep = 2.0f;  // metres between ground samples
// Metres trimmed from both ends of a tunnel before its ground is left alone. A tunnel of 2 m or
// less has no inside left and never breaks a strip.
constexpr float kTunnelInside = 1.0f;

bool sameItemIn(const std::vector<ItemRef>& list, const ItemRef& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A linear search over one of the network's tables, used to tell whether the selected item still
// exists before a view is chosen for it.
template <typename T>
bool hasId(const std::vector<T>& table, uint32_t id) {
  return std::any_of(table.begin(), table.end(), [id](const T& t) { return t.id == id; });
}

}  // namespace

// Each side is clamped on its own. NaN and both infinities become the minimum of 16 m, as
// std::clamp would let NaN through to the grid's sample counts.
vec2 clampMapSize(vec2 size) {
  auto one = [](float v) {
    return std::isfinite(v) ? std::clamp(v, kMapSizeMin, kMapSizeMax) : kMapSizeMin;
  };
  return vec2(one(size.x), one(size.y));
}

Terrain relaidTerrain(const Terrain& old, float width, float depth) {
  const vec2 size = clampMapSize(vec2(width, depth));
  // The copy keeps the cell size and the other settings. Its two fields are dropped at once and
  // filled again below, read from old, which stays untouched.
  Terrain grid = old;
  grid.heights.reset();
  grid.water.reset();
  // The last sample lies resX - 1 cells from the first, so the centre is half of that past the
  // origin. With 101 samples of 2 m from -100 the centre is 0, and a new width of 300 m puts the
  // origin at -150.
  grid.originX = old.originX + float(old.resX - 1) * old.cell * 0.5f - size.x * 0.5f;
  grid.originZ = old.originZ + float(old.resZ - 1) * old.cell * 0.5f - size.y * 0.5f;
  grid.resize(size.x, size.y);  // nothing to resample: only the counts
  // Each sample of the new grid takes the old field's value at its place.
  auto resample = [&grid](float* out, auto sampleAt) {
    for (int32_t j = 0; j < grid.resZ; ++j)
      for (int32_t i = 0; i < grid.resX; ++i)
        out[size_t(j) * size_t(grid.resX) + size_t(i)] =
            sampleAt(grid.originX + float(i) * grid.cell, grid.originZ + float(j) * grid.cell);
  };
  // An empty field stays empty: flat ground or a map without water gets no samples written for it.
  if (!old.heights.empty())
    resample(grid.mutableHeights(), [&old](float x, float z) { return old.heightAt(x, z); });
  if (!old.water.empty())
    resample(grid.mutableWater(), [&old](float x, float z) { return old.waterAt(x, z); });
  // The heights may have lost their highest or lowest sample to the cut, or gained zeros outside
  // the old grid, so the range is taken anew.
  grid.updateHeightRange();
  return grid;
}

std::string laneEndsText(const Profile& profile, int32_t lane, float length, bool hasGeometry) {
  if (lane < 0 || lane >= int32_t(profile.lanes.size())) return {};
  const float nominal = profile.lanes[size_t(lane)].width;
  const float a = profile.laneWidthAt(lane, 0.0f);
  // Without geometry the length is not known, so end B counts as nominal and only end A can bring
  // the text up.
  const float b = hasGeometry ? profile.laneWidthAt(lane, length) : nominal;
  // Both widths are shown as soon as one differs: a nominal 3.50 with 3.00 at the far end gives "
  // (A 3.50, B 3.00)".
  if (std::fabs(a - nominal) <= kEndsTolerance && std::fabs(b - nominal) <= kEndsTolerance)
    return {};
  char text[64];
  std::snprintf(text, sizeof text, " (A %.2f, B %.2f)", double(a), double(b));
  return text;
}

std::string laneRowDetail(const Profile& profile, int32_t lane, float length, bool hasGeometry) {
  if (lane < 0 || lane >= int32_t(profile.lanes.size())) return {};
  const ProfileLane& l = profile.lanes[size_t(lane)];
  // A lane with direction 0 has no way to name, so its part of the row stays empty.
  const char* dir = l.dir > 0 ? "A to B" : l.dir < 0 ? "B to A" : "";
  bool carved = false;
  // Lane i lies between shape entries i and i + 1, and either one being filled makes it carved.
  // The size test keeps both reads in range: lane 2 needs at least 4 entries.
  if (profile.shape.size() > size_t(lane) + 1)
    carved = !profile.shape[size_t(lane)].empty() || !profile.shape[size_t(lane) + 1].empty();
  char text[128];
  std::snprintf(text, sizeof text, "%.2f m%s  %s%s", double(l.width),
                laneEndsText(profile, lane, length, hasGeometry).c_str(), dir,
                carved ? "  carved" : "");
  return text;
}

std::string designSpeedText(const Road& road) {
  const float speed = road.designSpeed();
  // Tells a speed of 80 that comes from a lane's own limit from the 80 used when no lane has one;
  // only the second gets the note. A speed of 0 or less counts as no limit.
  const bool anyLimit = std::any_of(road.profile.lanes.begin(), road.profile.lanes.end(),
                                    [](const ProfileLane& l) { return l.speed > 0.0f; });
  char text[128];
  std::snprintf(text, sizeof text, "Design speed %.0f km/h (the lanes' highest speed limit%s)",
                double(kmhToDisplay(speed)),
                speed == 80.0f && !anyLimit ? "; none set, so 80" : "");
  return withSpeedUnit(text);
}

namespace {

// Shared by the two public searches, whose end types only need a position. The result is an index
// into the list passed in, so it holds only while that list keeps its order.
template <typename End>
int32_t nearestEndOf(const std::vector<End>& ends, vec3 pos) {
  int32_t best = -1;
  float bestDistance = 0.0f;
  for (size_t i = 0; i < ends.size(); ++i) {
    const vec3 d = ends[i].position - pos;
    // The height plays no part in the range: an end 20 m away in plan and 40 m up is still a
    // candidate. Written as a negated less-than so that a NaN distance is skipped too.
    if (!(std::sqrt(d.x * d.x + d.z * d.z) < kBindRange)) continue;
    // The choice among the candidates does count height: an end 10 m away and 12 m up is 15.6 m
    // off and loses to a level one at 14 m.
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (best < 0 || distance < bestDistance) {
      best = int32_t(i);
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

int32_t nearestNeighbourEnd(const std::vector<EdgeRoadEnd>& ends, vec3 pos) {
  return nearestEndOf(ends, pos);
}

int32_t nearestBindEnd(const std::vector<NeighbourEnd>& ends, vec3 pos) {
  return nearestEndOf(ends, pos);
}

SelectionCounts selectionCounts(const Network& network, const std::vector<ItemRef>& selection,
                                const std::vector<uint32_t>& rangeRoads) {
  const TopologyScope scope(network);
  SelectionCounts counts;
  counts.points = int32_t(selection.size());
  // Each item raises exactly one of the three kinds, so they add up to points. Whatever is not a
  // curve point is looked up as a node, and three or more roads make it an intersection.
  for (const ItemRef& item : selection) {
    if (item.kind == ItemCurvePoint)
      ++counts.curvePoints;
    else if (network.nodeDegree(item.id) < 3)
      ++counts.roadPoints;
    else
      ++counts.intersections;
  }
  // As selectedRoadIds counts them, with the listed nodes looked up in a set:
  // a whole grid selected stays within a frame.
  std::unordered_set<uint32_t> nodes;
  for (const ItemRef& item : selection)
    if (item.kind == ItemNode && item.index == -1) nodes.insert(item.id);
  std::vector<uint32_t> roads;
  // Range roads deleted since the range was picked are left out, so they don't swell the count.
  for (uint32_t id : rangeRoads)
    if (network.findRoad(id)) roads.push_back(id);
  // A road counts as selected when both its end nodes are. A loop, with the same node at both
  // ends, needs just that one.
  for (const Road& road : network.roads)
    if (nodes.count(road.a) && nodes.count(road.b)) roads.push_back(road.id);
  // A road can come from the range and from its end nodes alike, and unique only drops neighbours,
  // hence the sort. Range roads 7 and 9 with the ends of 7 and 12 selected give 7, 7, 9, 12, which
  // counts as 3.
  std::sort(roads.begin(), roads.end());
  counts.roads = int32_t(std::unique(roads.begin(), roads.end()) - roads.begin());
  return counts;
}

std::vector<RoadCurve> roadGroundStrips(const Network& network, uint32_t road,
                                        const RoadCurve& curve) {
  std::vector<RoadCurve> strips;
  if (curve.frames.empty()) return strips;
  std::vector<vec2> tunnels;
  // A tunnel may be stored with its ends in either order, so they are sorted here; the inside test
  // below relies on x being the smaller.
  for (const Tunnel& t : network.tunnels)
    if (t.road == road) tunnels.push_back(vec2(std::min(t.s0, t.s1), std::max(t.s0, t.s1)));
  RoadCurve strip;
  // Ends the strip being built: kept with two samples or more, dropped otherwise, and a new one
  // started in both cases. The reset is also needed because a moved-from strip has no dependable
  // contents.
  auto close = [&] {
    if (strip.frames.size() >= 2) {
      // The frames keep their distance along the whole road while the length covers the strip
      // alone: samples from 40 to 60 give a length of 20.
      strip.length = strip.frames.back().s - strip.frames.front().s;
      strips.push_back(std::move(strip));
    }
    strip = RoadCurve{};
  };
  for (int32_t k = 0; k < kMaxRoadSteps; ++k) {
    // Multiplied from the counter rather than summed, so rounding doesn't build up along a long
    // road.
    const float a = float(k) * kGroundStep;
    // The centimetre of slack lets a length of 9.995 m still get its sample at 10, pulled back to
    // the end by the min below. A length of 9 m has its last sample at 8. A NaN length stops the
    // loop at once.
    if (!(a <= curve.length + 0.01f)) break;
    const float s = std::min(a, curve.length);
    // For a tunnel from 10 to 20 the samples at 12, 14, 16 and 18 are inside, while those at 10
    // and 20 still belong to the strips before and after it.
    const bool inside = std::any_of(tunnels.begin(), tunnels.end(), [s](vec2 t) {
      return s > t.x + kTunnelInside && s < t.y - kTunnelInside;
    });
    if (inside) {
      close();
      continue;
    }
    CurveFrame frame = curve.frameAt(s);
    // The frame is stamped with the distance asked for, since the strip's length is worked out
    // from its first and last s.
    frame.s = s;
    strip.frames.push_back(frame);
  }
  // A strip still open at the road's end has no tunnel behind it to close it.
  close();
  return strips;
}

// ---- The Editor's side ----

bool Editor::isLaneSelected(const ItemRef& lane) const { return sameItemIn(laneSelection, lane); }

void Editor::editLane(uint32_t road, int32_t lane) {
  // Done before the tool changes, so that no half-drawn road is left pending under the Lanes tool.
  if (roadDraw.drawing) cancelRoadDraw();
  tool = ToolLanes;
  mode = ModeEdit;
  setLanesMode(lanes, LanesPick);
  selected = ItemRef{ItemLane, road, lane};
  // Two or more points left here would win in inspectorView and hide the lane behind the selection
  // summary.
  selection.clear();
}

int32_t inspectorView(const Editor& editor) {
  // The order of these tests is the priority: several points come before everything, then several
  // roads except under the Traffic tool, then the Traffic view, and only then the single selected
  // item.
  if (editor.selection.size() >= 2) return ViewSelectionSummary;
  if (editor.selectedRoads.size() >= 2 && editor.tool != ToolTraffic) return ViewBulkRoads;
  if (editor.tool == ToolTraffic && editor.mode == ModeEdit) return ViewTrafficInspector;
  const uint32_t id = editor.selected.id;
  switch (editor.selected.kind) {
    case ItemNone:
      return ViewMapSummary;
    case ItemNode: {
      const Node* node = editor.network.findNode(id);
      if (!node) return ViewNothing;
      // Asked before the degree, since a lane split joins several roads and would otherwise pass
      // for an intersection.
      if (node->split) return ViewLaneSplit;
      return editor.network.nodeDegree(id) >= 3 ? ViewIntersection : ViewRoadPoint;
    }
    case ItemRoad:
    case ItemCurvePoint:
      // For a curve point the id is that of its road and the index says which point, so both kinds
      // get the road's view.
      return editor.network.findRoad(id) ? ViewRoad : ViewNothing;
    case ItemDecal:
      return hasId(editor.network.decals, id) ? ViewDecal : ViewNothing;
    case ItemProp:
      return hasId(editor.network.props, id) ? ViewProp : ViewNothing;
    case ItemSign:
      return hasId(editor.network.signs, id) ? ViewSign : ViewNothing;
    case ItemLane: {
      const Road* road = editor.network.findRoad(id);
      // The index can be out of date once the road has taken a profile with fewer lanes.
      if (!road || editor.selected.index < 0 ||
          editor.selected.index >= int32_t(road->profile.lanes.size()))
        return ViewNothing;
      // A lane selection that doesn't hold the selected lane is ignored, and the single lane is
      // shown.
      return editor.laneSelection.size() >= 2 && editor.isLaneSelected(editor.selected)
                 ? ViewMultiLane
                 : ViewLane;
    }
    case ItemPier:
      return hasId(editor.network.piers, id) ? ViewPier : ViewNothing;
    case ItemTunnel:
      return hasId(editor.network.tunnels, id) ? ViewTunnel : ViewNothing;
    case ItemBarrier:
      return hasId(editor.network.barriers, id) ? ViewBarrier : ViewNothing;
    case ItemArea:
      return hasId(editor.network.areas, id) ? ViewArea : ViewNothing;
    default:
      return ViewNothing;
  }
}

SelectionCounts selectionCounts(const Editor& editor) {
  return tarvane::selectionCounts(editor.network, editor.selection, editor.rangeRoads);
}

void resizeMap(Editor& editor, vec2 size) {
  Terrain grid = relaidTerrain(editor.network.terrain, size.x, size.y);
  const Terrain& old = editor.network.terrain;
  // The same grid again is no edit and no step in the History.
  const float near = old.cell * 1e-3f;
  // The origin is computed again from the centre and may come back slightly off, so a thousandth
  // of a cell counts as equal: 2 mm for a 2 m cell.
  if (grid.resX == old.resX && grid.resZ == old.resZ &&
      std::fabs(grid.originX - old.originX) < near && std::fabs(grid.originZ - old.originZ) < near)
    return;
  editor.pushUndo();
  // The reference old names this very terrain, so the comparison above has to be finished before
  // the move.
  editor.network.terrain = std::move(grid);
  editor.geoCache.allDirty = true;
  editor.geoCache.terrainDirty = true;
  editor.loadNeighbours();
}

bool dissolvePoint(Editor& editor, uint32_t node) {
  // The step has to be taken before the change, when it is not yet known whether the dissolve will
  // work; a refusal takes it off again. The other edits here that can be refused follow the same
  // pattern.
  editor.pushUndo();
  const bool done = editor.dissolveNode(node);
  if (!done) editor.dropLastUndo();
  editor.selected = ItemRef{};
  editor.selection.clear();
  return done;
}

bool splitRoadMiddle(Editor& editor, uint32_t road) {
  if (!editor.network.findRoad(road)) return false;
  const RoadGeo* geo = editor.geoCache.findRoad(road);
  // Half the built curve's length, or 1 m from the start when the road has no geometry yet.
  const float s = geo && !geo->curve.frames.empty() ? geo->curve.length * 0.5f : 1.0f;
  editor.pushUndo();
  const uint32_t node = editor.network.splitRoad(road, s);
  if (node == 0) {
    // Refused with the map as it was: no step, the selection stays.
    editor.dropLastUndo();
    setStatus(editor,
              editor.network.idsLeft(editor.network.splitRoadIds(road))
                  ? "Could not split this road"
                  : editor.network.noIdLeftText(),
              3.0f);
    return false;
  }
  // The new node joins the two halves, so asking for its roads reaches both of them.
  for (uint32_t r : editor.network.roadsAtNode(node)) editor.markRoadDirty(r);
  editor.selected = ItemRef{ItemNode, node, -1};
  return true;
}

bool foldBackIntoLanes(Editor& editor, uint32_t node, uint32_t road) {
  editor.pushUndo();
  const uint32_t result = editor.network.removeSplitBranch(node, road);
  if (result == 0) {
    editor.dropLastUndo();
    setStatus(editor, "Could not fold this road back", 3.0f);
    return false;
  }
  // Every road of the map is marked, not just those at the node.
  for (const Road& r : editor.network.roads) editor.markRoadDirty(r.id);
  // The result is the id of the road that took the lanes back, which need not be the one passed
  // in.
  editor.selected = ItemRef{ItemRoad, result, -1};
  setStatus(editor, "The road is lanes again", 3.0f);
  return true;
}

void removePiers(Editor& editor, uint32_t road) {
  editor.pushUndo();
  std::erase_if(editor.network.piers, [road](const Pier& p) { return p.road == road; });
  editor.markRoadDirty(road);
}

void fillRoadWithPiers(Editor& editor, uint32_t road) {
  if (!editor.network.findRoad(road)) return;
  editor.pushUndo();
  editor.network.autoPiers(road, editor.pierSpacing);
  editor.markRoadDirty(road);
}

void straightenRoad(Editor& editor, uint32_t road) {
  if (!editor.network.findRoad(road)) return;
  editor.pushUndo();
  // Looked up again after pushUndo instead of keeping a pointer across it, as the other edits here
  // do. The check before it keeps a missing road from leaving an empty step.
  editor.network.findRoad(road)->ctrl.clear();
  editor.markRoadDirty(road);
  // The selected item may have been one of the curve points just removed.
  editor.selected = ItemRef{ItemRoad, road, -1};
}

void pasteRoadProfile(Editor& editor, uint32_t road) {
  if (!editor.network.findRoad(road)) return;
  editor.pushUndo();
  editor.network.findRoad(road)->profile = editor.drawProfile();
  editor.markRoadDirty(road);
}

void snapPointToTerrain(Editor& editor, uint32_t node) {
  if (!editor.network.findNode(node)) return;
  editor.pushUndo();
  Node* n = editor.network.findNode(node);
  n->pos.y = editor.network.terrain.heightAt(n->pos.x, n->pos.z);
  editor.markNodeDirty(node);
}

namespace {

// One banking edit: its step, the change, the road and the roads at its ends
// marked.
template <typename Change>
void editBanking(Editor& editor, uint32_t road, bool fieldStep, const Change& change) {
  // Tested before the step is taken, so a road that is gone leaves nothing in the History.
  if (!editor.network.findRoad(road)) return;
  takeEditStep(editor, fieldStep);
  Road* r = editor.network.findRoad(road);
  change(*r);
  // Copied out first, so the marking below doesn't lean on the road pointer.
  const uint32_t a = r->a, b = r->b;
  editor.markRoadDirty(road);
  for (uint32_t node : {a, b})
    for (uint32_t other : editor.network.roadsAtNode(node)) editor.markRoadDirty(other);
  editor.dirty = true;
}

}  // namespace

void setRoadBankMode(Editor& editor, uint32_t road, int32_t mode) {
  editBanking(editor, road, false, [mode](Road& r) { r.bankMode = mode; });
}

void setRoadBankMax(Editor& editor, uint32_t road, float percent, bool fieldStep) {
  editBanking(editor, road, fieldStep, [percent](Road& r) { r.bankMax = percent; });
}

void setRoadBank(Editor& editor, uint32_t road, float percent, bool fieldStep) {
  editBanking(editor, road, fieldStep, [percent](Road& r) { r.bank = percent; });
}

void snapJunctionToTerrain(Editor& editor, uint32_t node) {
  if (!editor.network.findNode(node)) return;
  editor.pushUndo();
  Node* n = editor.network.findNode(node);
  n->pos.y = editor.network.terrain.heightAt(n->pos.x, n->pos.z);
  // Marks the roads as well as the node, where snapPointToTerrain marks just the node.
  touchJunction(editor, node);
}

bool detachRoadsAt(Editor& editor, uint32_t node) {
  editor.pushUndo();
  if (editor.detachRoads(node)) return true;
  editor.dropLastUndo();
  return false;
}

void setApproachMarking(Editor& editor, uint32_t node, int32_t what, bool on) {
  // Editor::setJunctionMarking takes no step, so it is taken here.
  editor.pushUndo();
  editor.setJunctionMarking(node, what, on);
}

void setJunctionsControl(Editor& editor, const std::vector<uint32_t>& nodes, int32_t control) {
  // A single step covers the whole list. Unlike setJunctionControl, a node that already has this
  // control is still marked.
  editor.pushUndo();
  for (uint32_t id : nodes) {
    Node* n = editor.network.findNode(id);
    if (!n) continue;
    n->control = control;
    touchJunction(editor, id);
  }
}

namespace {

// One step, the change to every road still there, every road marked.
template <typename Change>
void editRoads(Editor& editor, const std::vector<uint32_t>& roads, const Change& change) {
  editor.pushUndo();
  for (uint32_t id : roads) {
    if (Road* r = editor.network.findRoad(id)) change(*r);
    editor.markRoadDirty(id);
  }
}

}  // namespace

void applyDrawProfile(Editor& editor, const std::vector<uint32_t>& roads) {
  // Read once before the step, so all the roads get the same profile.
  const Profile profile = editor.drawProfile();
  editRoads(editor, roads, [&](Road& r) { r.profile = profile; });
}

void removeRoadCurves(Editor& editor, const std::vector<uint32_t>& roads) {
  editRoads(editor, roads, [](Road& r) { r.ctrl.clear(); });
  // Needed after the points are gone, as the selection may still refer to them by index.
  editor.validateSelection();
}

void setRoadsLights(Editor& editor, const std::vector<uint32_t>& roads, bool on) {
  editRoads(editor, roads, [on](Road& r) { r.lightsLeft = r.lightsRight = on; });
}

void deleteSelectedPoints(Editor& editor) {
  editor.pushUndo();
  // A copy is passed, so the list being worked through stays whole even if the editor's own
  // selection changes meanwhile.
  editor.deletePoints(std::vector<ItemRef>(editor.selection));
}

void dissolvePoints(Editor& editor, const std::vector<uint32_t>& nodes) {
  editor.pushUndo();
  // A node that refuses is passed over without a message, and the one step stays for the rest.
  for (uint32_t id : nodes) editor.dissolveNode(id);
  editor.selection.clear();
  editor.rangeRoads.clear();
  editor.selected = ItemRef{};
}

void bindToNeighbourEnd(Editor& editor, uint32_t node, int32_t end) {
  // Also turns away the -1 that nearestNeighbourEnd gives when nothing is in range, before any
  // step is taken.
  if (!editor.network.findNode(node) || end < 0 || size_t(end) >= editor.neighbourEnds.size())
    return;
  editor.pushUndo();
  editor.bindNodeToNeighbour(node, end);
}

void matchNeighbourEndProfile(Editor& editor, uint32_t node, int32_t end) {
  if (end < 0 || size_t(end) >= editor.neighbourEnds.size()) return;
  const EdgeRoadEnd bound = editor.neighbourEnds[size_t(end)].end;
  editor.pushUndo();
  for (Road& road : editor.network.roads) {
    if (road.a != node && road.b != node) continue;
    // The second argument tells whether the road starts at the node, as a profile reads
    // differently from its two ends. A loop at the node is treated as starting there.
    road.profile = boundEndProfile(bound, road.a == node);
    editor.markRoadDirty(road.id);
  }
}

void unbindPoint(Editor& editor, uint32_t node) {
  const Node* n = editor.network.findNode(node);
  // An empty world name is what marks a point as not bound; the node id is cleared along with it
  // below.
  if (!n || n->bindWorld.empty()) return;
  editor.pushUndo();
  Node* unbound = editor.network.findNode(node);
  unbound->bindWorld.clear();
  unbound->bindNode = 0;
}

void setDecalKind(Editor& editor, uint32_t decal, int32_t kind) {
  if (!editor.network.findDecal(decal)) return;
  editor.pushUndo();
  editor.network.findDecal(decal)->kind = kind;
  // Decals have a flag of their own, so no road needs marking.
  editor.geoCache.decalsDirty = true;
}

namespace {

// One sign edit: its step, the change and the sign's road marked.
template <typename Change>
void editSign(Editor& editor, uint32_t sign, const Change& change) {
  if (!editor.network.findSign(sign)) return;
  editor.pushUndo();
  Sign* s = editor.network.findSign(sign);
  change(*s);
  // The road is read after the change, from the sign as it now stands.
  editor.markRoadDirty(s->road);
}

}  // namespace

void setSignKind(Editor& editor, uint32_t sign, int32_t kind) {
  editSign(editor, sign, [kind](Sign& s) { s.kind = kind; });
}

void setSignFacing(Editor& editor, uint32_t sign, int32_t facing) {
  editSign(editor, sign, [facing](Sign& s) { s.facing = facing; });
}

void touchJunction(Editor& editor, uint32_t node) {
  editor.markNodeDirty(node);
  for (uint32_t r : editor.network.roadsAtNode(node)) editor.markRoadDirty(r);
}

void setJunctionControl(Editor& editor, uint32_t node, int32_t control) {
  Node* n = editor.network.findNode(node);
  if (!n || n->control == control) return;
  editor.pushUndo();
  editor.network.findNode(node)->control = control;
  touchJunction(editor, node);
}

// what: 0 crosswalks, 1 stop lines, 2 lane arrows; no undo step of its own.
void Editor::setJunctionMarking(uint32_t node, int32_t what, bool on) {
  for (Road& road : network.roads) {
    if (road.a != node && road.b != node) continue;
    if (what == 0) {
      // Both ends are tested separately, so a loop at the node has both its markings set.
      if (road.a == node) road.crosswalkA = on;
      if (road.b == node) road.crosswalkB = on;
    } else if (what == 1) {
      if (road.a == node) road.stopLineA = on;
      if (road.b == node) road.stopLineB = on;
    } else {
      // Arrows are one flag for the whole road, so this changes them at the far end too. Any value
      // other than 0 and 1 ends up here.
      road.arrows = on;
    }
    markRoadDirty(road.id);
  }
}

void selectApproachPoints(Editor& editor, uint32_t node) {
  // The node itself comes first and replaces whatever was selected before.
  editor.selection.assign(1, ItemRef{ItemNode, node, -1});
  for (uint32_t id : editor.network.roadsAtNode(node)) {
    const Road* road = editor.network.findRoad(id);
    if (!road) continue;
    ItemRef item;
    // A straight road leads to its far node, a curved one to the curve point nearest this node:
    // with 3 curve points, index 0 if the road starts here and 2 if it ends here.
    if (road->ctrl.empty())
      item = ItemRef{ItemNode, road->a == node ? road->b : road->a, -1};
    else
      item = ItemRef{ItemCurvePoint, id, road->a == node ? 0 : int32_t(road->ctrl.size()) - 1};
    // Two straight roads to the same neighbour would otherwise list it twice.
    if (!editor.isSelected(item)) editor.selection.push_back(item);
  }
}

// Queues what a terrain edit reached: tiles, roads on piers, nodes.
void Editor::refreshAfterTerrainEdit(const TerrainChange& change) {
  if (!change.changed) return;
  geoCache.markTerrainDirty(network.terrain, change.x0, change.z0, change.x1, change.z1);
  for (const auto& [id, geo] : geoCache.roads) {
    // Only roads with a pier are looked at, since piers reach down to the ground that has just
    // moved.
    const Road* road = network.findRoad(id);
    if (!road || !std::any_of(network.piers.begin(), network.piers.end(),
                              [road](const Pier& p) { return p.road == road->id; }))
      continue;
    // The frames follow the road's line, so the changed box is widened by the full width to catch
    // piers standing off to the side.
    const float grow = road->profile.totalWidth();
    const bool near =
        std::any_of(geo.curve.frames.begin(), geo.curve.frames.end(), [&](const CurveFrame& f) {
          return f.pos.x >= change.x0 - grow && f.pos.x <= change.x1 + grow &&
                 f.pos.z >= change.z0 - grow && f.pos.z <= change.z1 + grow;
        });
    if (near) geoCache.dirtyRoads.insert(id);
  }
  constexpr float kNodeReach = 4.0f;
  for (const Node& node : network.nodes)
    if (node.pos.x > change.x0 - kNodeReach && node.pos.x < change.x1 + kNodeReach &&
        node.pos.z > change.z0 - kNodeReach && node.pos.z < change.z1 + kNodeReach)
      markNodeDirty(node.id);
  dirty = true;
}

void shapeRoadGround(Editor& editor, uint32_t road, int32_t op, float step) {
  // No undo step is taken here: callers push one first, so that several roads can share it.
  const Road* r = editor.network.findRoad(road);
  const RoadGeo* geo = editor.geoCache.findRoad(road);
  if (!r || !geo || geo->curve.frames.empty()) return;
  // Half the road and another 0.5 m on each side: a 7 m profile gives 4 m.
  const float halfWidth = r->profile.totalWidth() * 0.5f + 0.5f;
  // Each strip reports its own changed box, so the refresh doesn't take in the ground between
  // them, above a tunnel.
  for (const RoadCurve& strip : roadGroundStrips(editor.network, road, geo->curve))
    editor.refreshAfterTerrainEdit(terrainRoadOp(editor.network.terrain, strip, halfWidth,
                                                 editor.terrainFalloff, TerrainOp(op), step));
}

// op 0 raise, 1 lower, 2 conform; the ground above tunnels stays.
void Editor::shapeTerrainAlongRoad(uint32_t road, int32_t op) {
  const RoadGeo* geo = geoCache.findRoad(road);
  // The same tests as in shapeRoadGround, made here before pushUndo so that a road without
  // geometry leaves no empty step.
  if (!network.findRoad(road) || !geo || geo->curve.frames.empty()) return;
  pushUndo();
  shapeRoadGround(*this, road, op, terrainStep);
}

void conformSelectedRoads(Editor& editor) {
  const std::vector<uint32_t> roads = editor.selectedRoadIds();
  if (roads.empty()) return;
  editor.pushUndo();
  for (uint32_t road : roads) {
    shapeRoadGround(editor, road, kTerrainConform, 0.0f);
    // The terrain refresh marks only roads on piers, so the conformed road is marked here whatever
    // it stands on.
    editor.markRoadDirty(road);
  }
}

}  // namespace tarvane
