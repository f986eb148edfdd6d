// Direct junctions of an OpenDRIVE file, where roads run into each other
// with no connecting road between them: the road ends each one joins, its
// lane links between them, and what the map makes of them. A trunk whose
// lanes go on into two roads that are not linked to each other becomes a
// lane split (its node where the trunk's lanes end, each road read from the
// end at the split with the lanes the file links there); any other shape of
// three or more ends becomes a node that keeps the file's lane links by hand
// with nothing to stop traffic. A link the map cannot keep is named in a
// note.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "import/odr_import_work.h"
#include "model/enums.h"

namespace tarvane::odrimport {

namespace {

// Lanes across a lane split meet when their centres lie this close, as the
// lane graph joins them.
constexpr float kSplitLaneMatch = 1.2f;
// How long a lane that a lane split joins to nothing takes to narrow away
// (at most a third of its road).
constexpr double kUnlinkedTaper = 15.0;
// A road end this close to its node's point in plan ends at the node.
constexpr double kAtNode = 0.01;
// A road end this close to the line across the trunk's end lies beside it.
constexpr float kBesideTrunk = 0.1f;
// A lane narrower than this where its section ends has ended there.
constexpr double kGoneWidth = 0.05;

}  // namespace

int32_t laneAcross(const XodrRoad& road, size_t i, int32_t step, int32_t id) {
  const XodrLaneSection& sec = road.sections[i];
  const XodrLaneSection& next = road.sections[size_t(int64_t(i) + step)];
  const XodrLane* lane = sec.lane(id);
  if (!lane) return 0;
  const double boundary = step > 0 ? road.sectionEnd(sec.s) : sec.s;
  if (laneWidth(sec, *lane, boundary) < kGoneWidth) return 0;
  const std::optional<int32_t>& link = step > 0 ? lane->successor : lane->predecessor;
  const int32_t to = link ? *link : id;
  const XodrLane* other = next.lane(to);
  if (!other || to == 0 || (!link && other->type != lane->type)) return 0;
  return to;
}

namespace {

// The lane a lane at one end of the road becomes in the section at its
// middle, following the file's links; 0 when it ends on the way.
int32_t laneToMiddle(const XodrRoad& road, bool atEnd, int32_t id) {
  const XodrLaneSection* mid = road.sectionAt(road.length / 2.0);
  const XodrLaneSection* end = road.sectionAt(atEnd ? road.length : 0.0);
  if (!mid || !end) return 0;
  size_t i = size_t(end - road.sections.data());
  const size_t to = size_t(mid - road.sections.data());
  const int32_t step = to > i ? 1 : -1;
  for (; i != to && id != 0; i = size_t(int64_t(i) + step)) id = laneAcross(road, i, step, id);
  return id;
}

// Where a lane that ends at the boundary of its section (toward `step`)
// starts to narrow: the stretch before the boundary over which it is below
// 95 % of the width it had, at least the shortest taper.
double narrowingLength(const XodrRoad& road, size_t i, int32_t step, int32_t id) {
  const XodrLaneSection& sec = road.sections[i];
  const XodrLane* lane = sec.lane(id);
  const double from = sec.s, to = road.sectionEnd(sec.s);
  const double boundary = step > 0 ? to : from;
  if (!lane || !(to > from)) return 0.5;
  const double full = laneWidth(sec, *lane, step > 0 ? from : to);
  double len = 0.0;
  while (len + 0.25 < to - from &&
         laneWidth(sec, *lane, boundary - step * (len + 0.25)) < 0.95 * full)
    len += 0.25;
  return std::max(0.5, len + 0.25);
}

// A lane of a split end's layout: its ids at the end and at the middle (0
// where it has none), where it stops, its lane and the marking of its outer
// edge.
struct SplitEndLane {
  int32_t endId = 0, midId = 0;
  size_t last = 0;     // the section it ends in, toward the other
  int32_t lastId = 0;  // and its id there
  ProfileLane lane;
  int32_t mark = MarkNone;  // of its outer edge
};

// Narrows each lane of a split end's layout that one of the two sections
// (the end's or the middle's) lacks toward that one.
void narrowMissingLanes(const XodrRoad& road, const std::vector<SplitEndLane>& lanes, size_t nLeft,
                        int32_t toMid, Profile& p) {
  for (size_t k = 0; k < lanes.size(); ++k) {
    const SplitEndLane& e = lanes[k];
    const bool fromEnd = e.endId != 0;
    if (fromEnd && e.midId != 0) continue;
    // The lane runs from the end's side (fromEnd) or the middle's and stops
    // at the boundary of section `last` toward the other.
    const int32_t step = fromEnd ? toMid : -toMid;
    const XodrLaneSection& sec = road.sections[e.last];
    const double boundary = step > 0 ? road.sectionEnd(sec.s) : sec.s;
    const double len = narrowingLength(road, e.last, step, e.lastId);
    const int32_t side = k < nLeft ? -1 : 1;
    // Beyond the boundary (toward higher s when step > 0) the lane is gone.
    if (step > 0)
      p.taperLanes(int32_t(k), int32_t(k), side, float(boundary - len), float(len), false,
                   TaperSmooth);
    else
      p.taperLanes(int32_t(k), int32_t(k), side, float(boundary), float(len), true, TaperSmooth);
  }
}

}  // namespace

bool splitEndLayout(const XodrRoad& road, bool atEnd, SplitEndLayout& out) {
  const double m = road.length / 2.0, sEnd = atEnd ? road.length : 0.0;
  const XodrLaneSection* mid = road.sectionAt(m);
  const XodrLaneSection* end = road.sectionAt(sEnd);
  if (!mid || !end || mid == end) return false;
  const size_t iMid = size_t(mid - road.sections.data());
  const size_t iEnd = size_t(end - road.sections.data());
  const int32_t toMid = iMid > iEnd ? 1 : -1;

  const Profile endProfile = middleProfile(road, *end, sEnd);
  const Profile midProfile = middleProfile(road, *mid, m);
  auto ownMark = [](const Profile& p, size_t k, bool left) {
    return k + (left ? 0 : 1) < p.marks.size() ? p.marks[k + (left ? 0 : 1)] : int32_t(MarkNone);
  };
  // Follows the lane from section `from` toward `to`; the entry keeps the
  // section and the id where it stops. True when it gets there.
  auto follow = [&](SplitEndLane& e, int32_t id, size_t from, size_t to, int32_t step) {
    size_t i = from;
    for (; i != to; i = size_t(int64_t(i) + step)) {
      const int32_t next = laneAcross(road, i, step, id);
      if (next == 0) break;
      id = next;
    }
    e.last = i;
    e.lastId = id;
    return i == to;
  };
  std::vector<SplitEndLane> lanes;
  std::set<int32_t> reached;
  const std::vector<int32_t> endIds = profileLaneIds(road, sEnd);
  for (size_t k = 0; k < endIds.size() && k < endProfile.lanes.size(); ++k) {
    SplitEndLane e;
    e.endId = endIds[k];
    e.lane = endProfile.lanes[k];
    e.mark = ownMark(endProfile, k, e.endId > 0);
    if (follow(e, e.endId, iEnd, iMid, toMid) && reached.insert(e.lastId).second)
      e.midId = e.lastId;
    lanes.push_back(e);
  }
  // The middle's lanes that the end's do not reach go in after the lane
  // before them that does.
  const std::vector<int32_t> midIds = profileLaneIds(road, m);
  size_t cursor = 0;
  for (size_t k = 0; k < midIds.size() && k < midProfile.lanes.size(); ++k) {
    const auto at = std::find_if(lanes.begin(), lanes.end(),
                                 [&](const SplitEndLane& e) { return e.midId == midIds[k]; });
    if (at != lanes.end()) {
      cursor = size_t(at - lanes.begin()) + 1;
      continue;
    }
    SplitEndLane e;
    e.midId = midIds[k];
    e.lane = midProfile.lanes[k];
    e.mark = ownMark(midProfile, k, e.midId > 0);
    follow(e, e.midId, iMid, iEnd, -toMid);
    lanes.insert(lanes.begin() + ptrdiff_t(cursor++), e);
  }

  Profile& p = out.profile;
  p = endProfile;
  p.lanes.clear();
  p.marks.clear();
  auto isLeft = [](const SplitEndLane& e) { return (e.endId != 0 ? e.endId : e.midId) > 0; };
  const size_t nLeft = size_t(std::count_if(lanes.begin(), lanes.end(), isLeft));
  const size_t endLeft =
      size_t(std::count_if(endIds.begin(), endIds.end(), [](int32_t id) { return id > 0; }));
  const int32_t centreMark =
      endLeft < endProfile.marks.size() ? endProfile.marks[endLeft] : int32_t(MarkNone);
  double left = 0.0, right = 0.0;
  for (size_t k = 0; k < lanes.size(); ++k) {
    if (k == nLeft) p.marks.push_back(centreMark);
    p.lanes.push_back(lanes[k].lane);
    p.marks.push_back(lanes[k].mark);
    (k < nLeft ? left : right) += lanes[k].lane.width;
    out.endIds.push_back(lanes[k].endId);
    out.midIds.push_back(lanes[k].midId);
  }
  if (nLeft == lanes.size()) p.marks.push_back(centreMark);
  p.fitToLanes();
  narrowMissingLanes(road, lanes, nLeft, toMid, p);
  out.shift = 0.5 * (left - right);
  return true;
}

std::vector<OdrImport::DirectEnd> OdrImport::directJunctionEnds() {
  std::vector<DirectEnd> ends;
  std::set<std::string> direct;
  for (const auto& [id, junction] : map_.junctions) {
    bool isDirect = junction.type == "direct";
    for (const XodrConnection& c : junction.connections) isDirect |= !c.linkedRoad.empty();
    if (isDirect) direct.insert(id);
  }
  auto join = [&](const std::string& roadId, bool atEnd, const std::string& junction) {
    const XodrRoad* road = map_.road(roadId);
    if (!road || road->inJunction()) return;
    if (keys_.directEnds.emplace(roadId + (atEnd ? ":end" : ":start"), junction).second)
      ends.push_back({road, atEnd, junction});
  };
  for (const auto& [id, road] : map_.roads) {
    for (const bool atEnd : {false, true}) {
      const XodrLink& link = atEnd ? road.successor : road.predecessor;
      if (link.type == XodrLinkType::Junction && direct.count(link.id)) join(id, atEnd, link.id);
    }
  }
  for (const std::string& id : direct)
    for (const XodrConnection& c : map_.junction(id)->connections)
      if (!c.linkedRoad.empty() && c.contact != XodrContact::None && !stray(id, c))
        join(c.linkedRoad, c.contact == XodrContact::End, id);
  return ends;
}

bool OdrImport::stray(const std::string& junction, const XodrConnection& c) {
  const std::string lost = "direct junction " + junction + ": connection " + c.id;
  const XodrRoad* road = map_.road(c.linkedRoad);
  if (c.incomingRoad == c.linkedRoad) {
    note(lost + " joins road " + c.linkedRoad + " to itself; it is left out");
  } else if (road && !road->inJunction()) {
    const bool atEnd = c.contact == XodrContact::End;
    const XodrLink& own = atEnd ? road->successor : road->predecessor;
    if (own.type == XodrLinkType::None ||
        (own.type == XodrLinkType::Junction && own.id == junction))
      return false;
    note(lost + " names the " + (atEnd ? "end" : "start") + " of road " + c.linkedRoad +
         ", which its own link joins elsewhere; it is left out");
  } else {
    return false;
  }
  stray_.insert(&c);
  return true;
}

OdrImport::EndLinks OdrImport::gatherLinks(const XodrJunction& junction,
                                           const std::vector<DirectEnd>& ends,
                                           const std::string& lost) {
  EndLinks out;
  out.linked.assign(ends.size(), std::vector<bool>(ends.size(), false));
  auto endOf = [&](const std::string& road) {
    int32_t found = -1;
    for (size_t k = 0; k < ends.size(); ++k)
      if (ends[k].road->id == road) found = found < 0 ? int32_t(k) : -2;
    return found;  // -2: both ends of one road
  };
  for (const XodrConnection& c : junction.connections) {
    if (c.linkedRoad.empty() || stray_.count(&c)) continue;
    const int32_t from = endOf(c.incomingRoad), to = endOf(c.linkedRoad);
    out.loop |= from == -2 || to == -2;
    for (const XodrLaneLink& l : c.laneLinks) {
      const std::string text = "road " + c.incomingRoad + " lane " + std::to_string(l.from) +
                               " to road " + c.linkedRoad + " lane " + std::to_string(l.to);
      if (from < 0 || to < 0 || from == to) {
        note(lost + "lane link " + text + " is not kept: it joins no two of its road ends");
        continue;
      }
      out.raw.push_back({from, l.from, to, l.to, text});
      out.linked[size_t(from)][size_t(to)] = out.linked[size_t(to)][size_t(from)] = true;
    }
  }
  return out;
}

void OdrImport::addSplit(const std::string& id, const std::vector<DirectEnd>& ends,
                         const EndLinks& links, int32_t trunk) {
  SplitPlan plan;
  plan.trunk = ends[size_t(trunk)];
  for (int32_t k = 0; k < 3; ++k)
    if (k != trunk) plan.branches.push_back(ends[size_t(k)]);
  for (const RawLink& r : links.raw) {
    SplitLink link;
    link.text = r.text;
    const bool fromTrunk = r.from == trunk;
    link.trunkLane = fromTrunk ? r.fromLane : r.toLane;
    link.branch = ends[size_t(fromTrunk ? r.to : r.from)].road == plan.branches[0].road ? 0 : 1;
    link.branchLane = fromTrunk ? r.toLane : r.fromLane;
    plan.links.push_back(link);
  }
  for (const DirectEnd& e : ends) keys_.splitEnds.insert(endName(e));
  for (const SplitLink& l : plan.links) {
    splitLinked_[endName(plan.trunk)].insert(l.trunkLane);
    splitLinked_[endName(plan.branches[size_t(l.branch)])].insert(l.branchLane);
  }
  splits_.emplace(id, std::move(plan));
}

void OdrImport::planLinked(const std::string& id, const std::vector<DirectEnd>& ends,
                           EndLinks links) {
  LinkedPlan plan;
  plan.ends = ends;
  size_t most = 0;
  for (size_t k = 0; k < ends.size(); ++k) {
    const auto n = size_t(std::count(links.linked[k].begin(), links.linked[k].end(), true));
    if (n > most) most = n, plan.trunk = k;
  }
  const DirectEnd& trunk = ends[plan.trunk];
  if (!centrePoint(*trunk.road, trunk.atEnd ? trunk.road->length : 0.0, plan.point) ||
      !finitePoint(plan.point) || !plausibleHeight(plan.point)) {
    note("direct junction " + id + ": the trunk has no end point; its lane links are not kept");
    return;
  }
  plan.links = std::move(links.raw);
  for (const DirectEnd& e : ends) {
    keys_.linkedEnds.insert(endName(e));
    // An end on the node's point (the trunk's, or one that goes straight
    // on from it) gives way to the node rather than meet it twice.
    XodrPoint p;
    if (centrePoint(*e.road, e.atEnd ? e.road->length : 0.0, p) &&
        std::hypot(p.x - plan.point.x, p.y - plan.point.y) < kAtNode)
      keys_.nodeEnds.insert(endName(e));
  }
  linked_.emplace(id, std::move(plan));
}

void OdrImport::planSplits(const std::vector<DirectEnd>& directs,
                           const std::set<std::string>& withRoads) {
  std::map<std::string, std::vector<DirectEnd>> byJunction;
  for (const DirectEnd& e : directs)
    if (!withRoads.count(e.junction)) byJunction[e.junction].push_back(e);
  for (const auto& [id, ends] : byJunction) {
    const XodrJunction* junction = map_.junction(id);
    if (!junction) continue;
    size_t laneLinks = 0;
    for (const XodrConnection& c : junction->connections)
      if (!stray_.count(&c)) laneLinks += c.laneLinks.size();
    if (ends.size() < 3 || laneLinks == 0) continue;
    const std::string lost = "direct junction " + id + ": ";
    EndLinks links = gatherLinks(*junction, ends, lost);
    int32_t trunk = -1;
    for (int32_t t = 0; t < 3 && ends.size() == 3 && !links.loop; ++t) {
      const size_t u = size_t(t + 1) % 3, v = size_t(t + 2) % 3;
      const std::vector<bool>& from = links.linked[size_t(t)];
      if (from[u] && from[v] && !links.linked[u][v]) trunk = t;
    }
    if (trunk >= 0)
      addSplit(id, ends, links, trunk);
    else if (links.loop)
      note(lost + "its lane links make no lane split; they are not kept");
    else
      planLinked(id, ends, std::move(links));
  }
  // The node is where the trunk's line ends, read as its road will be.
  for (auto it = splits_.begin(); it != splits_.end();) {
    const XodrRoad& trunk = *it->second.trunk.road;
    SplitEndLayout layout;
    const bool fromSplit = splitLayout(trunk, layout);
    XodrPoint p;
    if (linePoint(trunk, fromSplit ? &layout : nullptr, it->second.trunk.atEnd ? trunk.length : 0.0,
                  p) &&
        finitePoint(p) && plausibleHeight(p)) {
      it->second.trunkPoint = p;
      ++it;
      continue;
    }
    keys_.splitEnds.erase(endName(it->second.trunk));
    for (const DirectEnd& b : it->second.branches) keys_.splitEnds.erase(endName(b));
    it = splits_.erase(it);
  }
}

void OdrImport::finishSplits() {
  for (const auto& [id, plan] : splits_) {
    const std::string lost = "direct junction " + id + ": ";
    const auto nodeIt = keys_.nodes.find("j:" + id);
    Node* node = nodeIt == keys_.nodes.end() ? nullptr : net_.findNode(nodeIt->second);
    const auto trunkIt = mapRoads_.find(plan.trunk.road->id);
    std::vector<Road*> roads;
    roads.push_back(trunkIt == mapRoads_.end() ? nullptr : net_.findRoad(trunkIt->second));
    for (const DirectEnd& b : plan.branches) {
      const auto it = mapRoads_.find(b.road->id);
      roads.push_back(it == mapRoads_.end() ? nullptr : net_.findRoad(it->second));
    }
    if (!node || std::count(roads.begin(), roads.end(), nullptr) > 0) {
      note(lost + "a road of it was not imported; its lane links are not kept");
      continue;
    }
    node->split = true;
    node->trunk = roads[0]->id;
    vec3 dir{0.0f}, side{0.0f};
    if (!net_.splitAxis(*node, dir, side)) {
      node->split = false;
      node->trunk = 0;
      note(lost + "the trunk has no direction at it; its lane links are not kept");
      continue;
    }
    // Along the side axis: the trunk's lateral axis when it runs into the
    // node, reversed when it leaves; a branch the other way round.
    std::vector<const DirectEnd*> ends = {&plan.trunk, &plan.branches[0], &plan.branches[1]};
    float offsets[3] = {0.0f, 0.0f, 0.0f};
    for (size_t k = 1; k < 3; ++k) {
      const vec3 d = endPoints_[endName(*ends[k])] - node->pos;
      offsets[k] = d.x * side.x + d.z * side.z;
      (ends[k]->atEnd ? roads[k]->offB : roads[k]->offA) = offsets[k];
    }
    auto across = [&](size_t k, int32_t laneId, float& out) {
      const auto& [startIds, endIds] = laneIds_[ends[k]->road->id];
      const std::vector<int32_t>& ids = ends[k]->atEnd ? endIds : startIds;
      const auto at = std::find(ids.begin(), ids.end(), laneId);
      const Profile& p = roads[k]->profile;
      if (at == ids.end() || size_t(at - ids.begin()) >= p.lanes.size()) return false;
      const float sign = (k == 0) == ends[k]->atEnd ? 1.0f : -1.0f;
      const float s = ends[k]->atEnd ? net_.buildRoadCurve(*roads[k]).length : 0.0f;
      out = offsets[k] + sign * p.laneCenterOffset(int32_t(at - ids.begin()), s);
      return true;
    };
    for (const SplitLink& link : plan.links) {
      float t = 0.0f, b = 0.0f;
      if (!across(0, link.trunkLane, t) || !across(size_t(link.branch) + 1, link.branchLane, b))
        note(lost + "lane link " + link.text + " is not kept: a lane of it is not imported");
      else if (std::fabs(t - b) > kSplitLaneMatch)
        note(lost + "lane link " + link.text + " is not kept: its lanes do not meet");
    }
    for (size_t k = 0; k < 3; ++k) {
      Road& r = *roads[k];
      (ends[k]->atEnd ? r.stopLineB : r.stopLineA) = false;
      (ends[k]->atEnd ? r.crosswalkB : r.crosswalkA) = false;
    }
  }
  net_.tidySplits();
}

Node* OdrImport::planNode(const std::string& junction, const LinkedPlan& plan,
                          std::vector<Road*>& roads) {
  roads.clear();
  for (const DirectEnd& e : plan.ends) {
    const auto it = mapRoads_.find(e.road->id);
    roads.push_back(it == mapRoads_.end() ? nullptr : net_.findRoad(it->second));
  }
  const auto nodeIt = keys_.nodes.find("j:" + junction);
  Node* node = nodeIt == keys_.nodes.end() ? nullptr : net_.findNode(nodeIt->second);
  return std::count(roads.begin(), roads.end(), nullptr) > 0 ? nullptr : node;
}

OdrImport::LinkFate OdrImport::trafficLink(const LinkedPlan& plan, const std::vector<Road*>& roads,
                                           const RawLink& r, LaneLink& link) const {
  const auto from = size_t(r.from), to = size_t(r.to);
  const int32_t a = mapLane(plan.ends[from], r.fromLane);
  const int32_t b = mapLane(plan.ends[to], r.toLane);
  if (a < 0 || b < 0 || size_t(a) >= roads[from]->profile.lanes.size() ||
      size_t(b) >= roads[to]->profile.lanes.size())
    return LinkFate::NotImported;
  const ProfileLane& la = roads[from]->profile.lanes[size_t(a)];
  const ProfileLane& lb = roads[to]->profile.lanes[size_t(b)];
  if (la.dir == 0 && lb.dir == 0) return LinkFate::NoTraffic;
  // A lane arrives when it runs toward the node.
  auto arrives = [&](size_t k, const ProfileLane& lane) {
    return plan.ends[k].atEnd ? lane.dir > 0 : lane.dir < 0;
  };
  link = {roads[from]->id, roads[to]->id, a, b};
  if (arrives(to, lb) && !arrives(from, la) && la.dir != 0)
    link = {roads[to]->id, roads[from]->id, b, a};
  else if (!arrives(from, la) || arrives(to, lb) || lb.dir == 0)
    return LinkFate::Apart;
  return LinkFate::Kept;
}

void OdrImport::finishLinked() {
  std::vector<Road*> roads;
  for (const auto& [id, plan] : linked_) {
    const std::string lost = "direct junction " + id + ": ";
    Node* node = planNode(id, plan, roads);
    if (!node) {
      note(lost + "a road of it was not imported; its lane links are not kept");
      continue;
    }
    node->control = ControlUncontrolled;
    node->manualLinks = true;
    for (size_t k = 0; k < roads.size(); ++k) {
      (plan.ends[k].atEnd ? roads[k]->stopLineB : roads[k]->stopLineA) = false;
      (plan.ends[k].atEnd ? roads[k]->crosswalkB : roads[k]->crosswalkA) = false;
    }
    placeBesideTrunk(*node, plan, roads);
    for (const RawLink& r : plan.links) {
      LaneLink link;
      const LinkFate fate = trafficLink(plan, roads, r, link);
      if (fate == LinkFate::NotImported)
        note(lost + "lane link " + r.text + " is not kept: a lane of it is not imported");
      else if (fate == LinkFate::Apart)
        note(lost + "lane link " + r.text +
             " is not kept: its lanes do not run one into the other");
      if (fate == LinkFate::Kept) addLinkOnce(node->links, link);
    }
  }
}

void OdrImport::placeBesideTrunk(Node& node, const LinkedPlan& plan,
                                 const std::vector<Road*>& roads) {
  node.trunk = roads[plan.trunk]->id;
  vec3 dir{0.0f}, side{0.0f};
  if (!net_.splitAxis(node, dir, side)) {
    node.trunk = 0;
    return;
  }
  for (size_t k = 0; k < roads.size(); ++k) {
    const std::string end = endName(plan.ends[k]);
    if (k == plan.trunk || keys_.nodeEnds.count(end)) continue;
    const vec3 d = endPoints_[end] - node.pos;
    // An end before or past the trunk's keeps its point in its line.
    if (std::fabs(d.x * dir.x + d.z * dir.z) > kBesideTrunk) continue;
    Road& r = *roads[k];
    const bool atEnd = plan.ends[k].atEnd;
    (atEnd ? r.offB : r.offA) = d.x * side.x + d.z * side.z;
    // The shifted end is that point now.
    if (!r.ctrl.empty()) atEnd ? r.ctrl.pop_back() : void(r.ctrl.erase(r.ctrl.begin()));
  }
}

int32_t OdrImport::mapLane(const DirectEnd& e, int32_t id) const {
  const auto it = laneIds_.find(e.road->id);
  if (it == laneIds_.end()) return -1;
  const std::vector<int32_t>& ids = e.atEnd ? it->second.second : it->second.first;
  auto at = std::find(ids.begin(), ids.end(), id);
  if (at == ids.end())
    if (const int32_t mid = laneToMiddle(*e.road, e.atEnd, id); mid != 0)
      at = std::find(ids.begin(), ids.end(), mid);
  return at == ids.end() ? -1 : int32_t(at - ids.begin());
}

void OdrImport::taperUnlinked(const XodrRoad& road, const SplitEndLayout* layout,
                              Profile& profile) const {
  const double m = road.length / 2.0;
  const float len = float(std::min(kUnlinkedTaper, road.length / 3.0));
  for (const bool atEnd : {false, true}) {
    const std::string end = road.id + (atEnd ? ":end" : ":start");
    const auto linked = splitLinked_.find(end);
    if (!keys_.splitEnds.count(end) || linked == splitLinked_.end()) continue;
    // The file's ids of the profile's lanes, and of the linked lanes, as
    // the profile was read: at this end, or at the middle.
    const bool fromEnd = layout && layout->atEnd == atEnd;
    const std::vector<int32_t> ids = fromEnd  ? layout->endIds
                                     : layout ? layout->midIds
                                              : profileLaneIds(road, m);
    std::set<int32_t> joined;
    for (const int32_t id : linked->second)
      joined.insert(fromEnd ? id : laneToMiddle(road, atEnd, id));
    for (size_t k = 0; k < ids.size() && k < profile.lanes.size(); ++k) {
      const ProfileLane& lane = profile.lanes[k];
      if (ids[k] == 0 || lane.dir != 0 || lane.hasTraffic() || joined.count(ids[k])) continue;
      const int32_t side = ids[k] > 0 ? -1 : 1;
      if (atEnd)
        profile.taperLanes(int32_t(k), int32_t(k), side, float(road.length) - len, len, false,
                           TaperSmooth);
      else
        profile.taperLanes(int32_t(k), int32_t(k), side, 0.0f, len, true, TaperSmooth);
    }
  }
}

bool OdrImport::splitLayout(const XodrRoad& road, SplitEndLayout& layout) const {
  for (const bool atEnd : {false, true}) {
    if (!keys_.splitEnds.count(road.id + (atEnd ? ":end" : ":start"))) continue;
    if (splitEndLayout(road, atEnd, layout)) {
      layout.atEnd = atEnd;
      return true;
    }
  }
  return false;
}

bool OdrImport::linePoint(const XodrRoad& road, const SplitEndLayout* layout, double s,
                          XodrPoint& out) {
  if (!layout) return centrePoint(road, s, out);
  if (!road.sectionAt(s)) return false;
  out = roadPoint(road, s, polyAt(road.laneOffset, s) + layout->shift, 0.0);
  return true;
}

}  // namespace tarvane::odrimport
