#include "tools/lanes_tool.h"

#include <algorithm>
#include <cmath>

#include "model/enums.h"

namespace tarvane {

float snapToStep(float value, float step) {
  if (!(step > 0.0f)) return value;
  return std::round(value / step) * step;  // round() takes halves away from zero
}

LaneChangeCall laneChangeCall(int32_t kind, int32_t dir, int32_t side, uint8_t shape) {
  LaneChangeCall call;
  const bool along = dir >= 0;
  switch (kind) {
    case ChangeLaneEnds:
      call.code = along ? LaneEnds : LaneBegins;
      break;
    case ChangeLaneBegins:
      call.code = along ? LaneBegins : LaneEnds;
      break;
    default:
      call.code = along ? NewLaneBegins : NewLaneEnds;
      break;
  }
  // A turn pocket opens on the inside.
  call.side = kind == ChangeTurnPocket ? -side : side;
  call.shape = shape;
  if (!along && shape == TaperGentleStart) call.shape = TaperGentleEnd;
  if (!along && shape == TaperGentleEnd) call.shape = TaperGentleStart;
  return call;
}

const char* laneChangeTitle(int32_t kind) {
  static const char* const titles[] = {"The lane ends here", "The lane begins here",
                                       "A lane is added here", "A turn pocket opens here"};
  return titles[std::clamp(kind, 0, kLaneToolChangeCount - 1)];
}

int32_t laneAfterChange(int32_t kind, int32_t lane, int32_t laneSide) {
  if (kind != ChangeAddLane && kind != ChangeTurnPocket) return lane;
  const int32_t side = kind == ChangeTurnPocket ? -laneSide : laneSide;
  return side < 0 ? lane + 1 : lane;
}

int32_t nearestTrafficLane(const Network& network, uint32_t road, int32_t lane, float s) {
  const Road* r = network.findRoad(road);
  if (!r || lane < 0 || size_t(lane) >= r->profile.lanes.size()) return -1;
  const Profile& p = r->profile;
  if (p.lanes[size_t(lane)].isDrivable()) return lane;
  int32_t best = -1;
  for (int32_t i = 0; i < int32_t(p.lanes.size()); ++i) {
    if (!p.lanes[size_t(i)].isDrivable() || p.laneWidthAt(i, s) <= 0.5f) continue;
    if (best < 0 || std::abs(i - lane) < std::abs(best - lane)) best = i;
  }
  return best;
}

int32_t laneEdgeSide(const Profile& profile, int32_t lane, float s, float t) {
  const float middle = 0.5f * (profile.boundaryAt(lane, s) + profile.boundaryAt(lane + 1, s));
  return t > middle ? 1 : -1;
}

bool previewLaneChange(const Network& network, const GeoCache& cache, const LanesState& state,
                       uint32_t road, int32_t lane, float s, Profile& profile, std::string& message,
                       std::string& note) {
  const Road* r = network.findRoad(road);
  const RoadGeo* geo = r ? cache.findRoad(road) : nullptr;
  if (!geo || lane < 0 || size_t(lane) >= r->profile.lanes.size()) return false;
  const int32_t type = r->profile.lanes[size_t(lane)].type;
  if (!laneType(type)->traffic && type != LaneParking && type != LaneBus && type != LaneBike &&
      type != LaneShoulder) {
    message =
        std::string("Lane changes are for traffic lanes, not a ") + laneType(type)->name + " lane.";
    return false;
  }
  const LaneChangeCall call = laneChangeCall(state.laneChangeKind, r->laneDirection(lane),
                                             r->profile.laneSide(lane), state.taperShape);
  profile = r->profile;
  return profile.addLaneChange(call.code, lane, call.side, s, state.taperLength, geo->curve.length,
                               &message, call.shape, &note, state.takeRoomFromEdge);
}

int32_t nearestPixel(const std::vector<vec2>& pixels, vec2 mouse, float radius) {
  int32_t best = -1;
  float bestD = radius;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const float d = glm::distance(pixels[i], mouse);
    if (d < bestD) best = int32_t(i), bestD = d;
  }
  return best;
}

float clampDraggedEdge(const Profile& profile, int32_t lane, int32_t side, float s, float u) {
  if (side < 1) return std::min(u, profile.boundaryAt(lane + 1, s) - 0.1f);
  return std::max(u, profile.boundaryAt(lane, s) + 0.1f);
}

float draggedOffset(const CurveFrame& frame, vec3 point) {
  const vec3 flat(frame.lateral.x, 0.0f, frame.lateral.z);
  const float len = glm::length(flat);
  if (len <= 0.0f) return 0.0f;
  return glm::dot(point - frame.pos, flat / len) / std::max(len, 0.2f);
}

std::string applyPaintStroke(Profile& profile, const PaintStroke& stroke, bool paintRoadLine,
                             int32_t paintMarking) {
  const int32_t b = stroke.boundary;
  char text[160];
  if (strokeIsClick(stroke)) {
    if (!paintRoadLine) profile.marks[size_t(b)] = paintMarking;
    if (size_t(b) < profile.spans.size()) profile.spans[size_t(b)].clear();
    if (!profile.hasSpans()) profile.clearSpans();
    if (paintRoadLine) return "The line is the road's own again";
    return std::string(markingName(paintMarking)) + " the whole way along";
  }
  const int32_t mark = paintRoadLine ? profile.marks[size_t(b)] : paintMarking;
  profile.setMarkSpan(b, stroke.s0, stroke.s1, mark);
  std::snprintf(text, sizeof text, "%s from %.0f to %.0f m", markingName(mark),
                double(std::min(stroke.s0, stroke.s1)), double(std::max(stroke.s0, stroke.s1)));
  return text;
}

void pickLaneClick(ItemRef& selected, std::vector<ItemRef>& laneSelection, const ItemRef& lane,
                   bool mods) {
  if (lane.kind != ItemLane) {
    if (mods) return;
    selected = ItemRef{};
    laneSelection.clear();
    return;
  }
  if (!mods || selected.kind != ItemLane) {
    selected = lane;
    laneSelection.clear();
    return;
  }
  if (laneSelection.empty()) laneSelection.push_back(selected);
  const auto it = std::find(laneSelection.begin(), laneSelection.end(), lane);
  if (it == laneSelection.end()) {
    laneSelection.push_back(lane);
    selected = lane;
  } else {
    laneSelection.erase(it);
    selected = laneSelection.empty() ? ItemRef{} : laneSelection.back();
  }
  if (laneSelection.size() < 2) laneSelection.clear();
}

void setLanesMode(LanesState& state, AreaDraft& draft, int32_t mode) {
  if (state.lanesMode == mode) return;
  state.lanesMode = mode;
  state.joinSource = JoinSource{};
  state.lanePreview = LanePreview{};
  state.widthEdit = WidthEdit{};
  state.paintStroke = PaintStroke{};
  draft.clear();
  state.rampStale = true;
}

vec2 clampToRoad(const Profile& profile, float s, float t) {
  const float lo = profile.boundaryAt(0, s);
  const float hi = profile.boundaryAt(int32_t(profile.lanes.size()), s);
  return vec2(s, std::clamp(t, lo, std::max(lo, hi)));
}

}  // namespace tarvane
