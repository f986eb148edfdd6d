// Ordinary junctions of an OpenDRIVE file where two or more roads merge into
// one: every connection leads from a road end through its connecting road
// into the same road end. The node keeps the file's lane links, as a direct
// junction of other shapes does, so that each lane of the road on is fed as
// the file feeds it; where a link cannot be kept, the map pairs the lanes
// itself.

#include <algorithm>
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

// The lane of the road on that a connecting road's lane leads into,
// followed across the connecting road's sections from the end traffic
// enters by; 0 where it ends on the way or links to nothing.
int32_t laneThrough(const XodrRoad& via, bool fromStart, int32_t id) {
  const XodrLaneSection* first = via.sectionAt(fromStart ? 0.0 : via.length);
  const XodrLaneSection* last = via.sectionAt(fromStart ? via.length : 0.0);
  if (!first || !last) return 0;
  size_t i = size_t(first - via.sections.data());
  const size_t to = size_t(last - via.sections.data());
  const int32_t step = to > i ? 1 : -1;
  for (; i != to && id != 0; i = size_t(int64_t(i) + step)) id = laneAcross(via, i, step, id);
  const XodrLane* lane = id != 0 ? last->lane(id) : nullptr;
  if (!lane) return 0;
  const std::optional<int32_t>& next = fromStart ? lane->successor : lane->predecessor;
  return next ? *next : 0;
}

// Whether the map gives the file's lane a direction of travel, as its
// cross-sections do.
bool carriesTraffic(const XodrLane& lane) {
  const int32_t type = laneTypeFromOdr(lane.type);
  return (type == LaneDriving || type == LaneBus) && lane.direction != XodrLaneDirection::Both;
}

// The file's lane of the id at a road end; null when its section lacks it.
const XodrLane* endLane(const OdrImport::DirectEnd& e, int32_t id) {
  const XodrLaneSection* sec = e.road->sectionAt(e.atEnd ? e.road->length : 0.0);
  return sec ? sec->lane(id) : nullptr;
}

}  // namespace

void OdrImport::planMerges(const std::set<std::string>& withRoads) {
  // The ordinary road ends each junction's roads are linked to it by.
  std::map<std::string, std::vector<DirectEnd>> byJunction;
  for (const auto& [id, road] : map_.roads) {
    if (road.inJunction()) continue;
    for (const bool atEnd : {false, true}) {
      const XodrLink& link = atEnd ? road.successor : road.predecessor;
      if (link.type == XodrLinkType::Junction && withRoads.count(link.id))
        byJunction[link.id].push_back({&road, atEnd, link.id});
    }
  }
  for (const auto& [id, ends] : byJunction) {
    const XodrJunction* junction = map_.junction(id);
    LinkedPlan plan;
    if (!junction || ends.size() < 3 || !mergeLinks(*junction, ends, plan)) continue;
    for (const DirectEnd& e : ends) keys_.linkedEnds.insert(endName(e));
    merges_.emplace(id, std::move(plan));
  }
}

bool OdrImport::mergeLinks(const XodrJunction& junction, const std::vector<DirectEnd>& ends,
                           LinkedPlan& plan) {
  // The end a connecting road's link names; -1 none, or more than one.
  auto endOf = [&](const XodrLink& link) {
    if (link.type != XodrLinkType::Road) return -1;
    int32_t found = -1;
    for (size_t k = 0; k < ends.size(); ++k) {
      if (ends[k].road->id != link.id || (link.contact != XodrContact::None &&
                                          (link.contact == XodrContact::End) != ends[k].atEnd))
        continue;
      if (found >= 0) return -1;
      found = int32_t(k);
    }
    return found;
  };
  // What of the file cannot be kept: the first said, the rest counted.
  std::string firstLeft;
  size_t leftCount = 0;
  auto leave = [&](const XodrConnection& c, const std::string& why) {
    if (leftCount++ == 0) firstLeft = "connection " + c.id + ": " + why;
  };
  std::set<int32_t> in, linked;
  int32_t out = -1;
  for (const XodrConnection& c : junction.connections) {
    const XodrRoad* via = map_.road(c.connectingRoad);
    if (!via || via->junction != junction.id) {
      leave(c, "connecting road " + c.connectingRoad + " is not in the junction");
      continue;
    }
    bool fromStart = c.contact != XodrContact::End;
    const XodrLink* from = fromStart ? &via->predecessor : &via->successor;
    const XodrLink* onto = fromStart ? &via->successor : &via->predecessor;
    // A contact point the wrong way round still tells which roads the
    // connection joins, but not how its lanes run: its links are left.
    std::string unsound;
    if (c.contact == XodrContact::None) unsound = "no contact point";
    if (from->id != c.incomingRoad && onto->id == c.incomingRoad) {
      std::swap(from, onto);
      fromStart = !fromStart;
      if (unsound.empty()) unsound = "its contact point is the far end of road " + via->id;
    }
    const int32_t a = from->id == c.incomingRoad ? endOf(*from) : -1;
    const int32_t b = endOf(*onto);
    if (a < 0 || b < 0) {
      leave(c, "it does not lead from one road end of the junction to another");
      continue;
    }
    if (a == b) {
      leave(c, "road " + via->id + " leads from a road end back into it");
      continue;
    }
    // Another road on: the junction is no merge.
    if (out >= 0 && b != out) return false;
    out = b;
    in.insert(a);
    if (unsound.empty() && c.laneLinks.empty()) unsound = "no lane links";
    if (!unsound.empty()) {
      leave(c, unsound);
      continue;
    }
    for (const XodrLaneLink& l : c.laneLinks) {
      const std::string link =
          "lane link from " + std::to_string(l.from) + " to " + std::to_string(l.to);
      const int32_t onLane = laneThrough(*via, fromStart, l.to);
      const XodrLane* inLane = endLane(ends[size_t(a)], l.from);
      const XodrLane* outLane = onLane != 0 ? endLane(ends[size_t(b)], onLane) : nullptr;
      if (!inLane || !outLane) {
        leave(c, link + " names a lane that is not there");
        continue;
      }
      if (carriesTraffic(*inLane) != carriesTraffic(*outLane)) {
        leave(c, link + " joins a lane of traffic to one without");
        continue;
      }
      // Links of shoulders, sidewalks and the like are no lane links in the map.
      if (!carriesTraffic(*inLane)) continue;
      linked.insert(a);
      plan.links.push_back({a, l.from, b, onLane,
                            "road " + c.incomingRoad + " lane " + std::to_string(l.from) +
                                " to road " + onto->id + " lane " + std::to_string(onLane)});
    }
  }
  std::string left;
  if (leftCount > 0)
    left =
        (leftCount == 1 ? firstLeft
                        : std::to_string(leftCount) + " links left out, the first: " + firstLeft);
  // Every road in keeps a way on, or the map pairs the lanes itself.
  const bool merge = in.size() >= 2 && !in.count(out) && in.size() + 1 == ends.size();
  if (!merge || linked != in) {
    if (!left.empty())
      note("junction " + junction.id + ": " + left + "; the map pairs its lanes itself");
    plan.links.clear();
    return false;
  }
  if (!left.empty())
    note("junction " + junction.id + ": " + left + "; its other lane links are kept");
  plan.ends = ends;
  plan.trunk = size_t(out);
  return true;
}

void OdrImport::finishMerges() {
  std::vector<Road*> roads;
  for (const auto& [id, plan] : merges_) {
    const std::string lost = "junction " + id + ": ";
    Node* node = planNode(id, plan, roads);
    if (!node) {
      note(lost + "a road of it was not imported; the map pairs its lanes itself");
      continue;
    }
    std::vector<LaneLink> links;
    std::string why;
    for (const RawLink& r : plan.links) {
      LaneLink link;
      const LinkFate fate = trafficLink(plan, roads, r, link);
      if (fate == LinkFate::NotImported)
        why = "lane link " + r.text + " names a lane that is not imported";
      else if (fate == LinkFate::Apart)
        why = "the lanes of lane link " + r.text + " do not run one into the other";
      if (!why.empty()) break;
      if (fate == LinkFate::Kept) addLinkOnce(links, link);
    }
    if (!why.empty() || links.empty()) {
      if (!why.empty()) note(lost + why + "; the map pairs its lanes itself");
      continue;
    }
    node->manualLinks = true;
    node->links = std::move(links);
  }
}

}  // namespace tarvane::odrimport
