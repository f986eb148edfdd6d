/*
 * Removes items from the map and detaches, joins or reverses its roads, queuing the affected
 * geometry in the cache. Marks for a removal are set before it, while the element and its roads
 * can still be looked up. deleteItem and deletePoints share removePoint and finish with the split
 * tidying, which runs once after the whole batch. The lane and road edits do their own marking.
 */
#include "tools/deletes.h"

#include <algorithm>
#include <cmath>

#include "tools/selection.h"

namespace tarvane {

namespace {

// A removal can leave a split with fewer than three ends: its geometry is
// rebuilt and the marks that no longer hold are cleared.
void tidyAfterRemoval(Network& network, GeoCache& cache) {
  // Marking comes before tidySplits, since a node whose split mark has been cleared would no
  // longer be found by this test.
  for (const Node& n : network.nodes)
    if (n.split) markNodeDirty(cache, n.id);
  network.tidySplits();
}

// Shared by the kinds that are bound to a road; the member pointer selects the matching removal.
// The road id is read from the entry before the removal, after which the entry is gone.
template <class T>
void removeRoadBound(Network& network, GeoCache& cache, const std::vector<T>& table, uint32_t id,
                     void (Network::*remove)(uint32_t)) {
  for (const T& item : table)
    if (item.id == id) {
      markRoadDirty(network, cache, item.road);
      break;
    }
  (network.*remove)(id);
}

// Removes a curve point or a node; other kinds are left alone.
void removePoint(Network& network, GeoCache& cache, const ItemRef& item) {
  if (item.kind == ItemCurvePoint) {
    if (Road* road = network.findRoad(item.id)) {
      // An index outside the list removes nothing, though the road is still marked.
      if (item.index >= 0 && size_t(item.index) < road->ctrl.size())
        road->ctrl.erase(road->ctrl.begin() + item.index);
      markRoadDirty(network, cache, item.id);
    }
  } else if (item.kind == ItemNode && network.findNode(item.id)) {
    // Must run before removeNode, which takes the node's roads away with it.
    markRoadsAt(network, cache, item.id);
    network.removeNode(item.id);
  }
}

}  // namespace

void deleteItem(Network& network, GeoCache& cache, const ItemRef& item) {
  switch (item.kind) {
    case ItemNode:
    case ItemCurvePoint:
      removePoint(network, cache, item);
      break;
    case ItemRoad:
      markRoadDirty(network, cache, item.id);
      network.removeRoad(item.id, true);
      break;
    case ItemDecal:
      network.removeDecal(item.id);
      cache.decalsDirty = true;
      break;
    case ItemProp:
      network.removeProp(item.id);
      break;
    case ItemSign:
      removeRoadBound(network, cache, network.signs, item.id, &Network::removeSign);
      break;
    case ItemLane:
      // The last lane is never removed, so a road keeps at least one.
      if (Road* road = network.findRoad(item.id); road && road->profile.lanes.size() > 1) {
        road->profile.removeLane(item.index);
        markRoadDirty(network, cache, item.id);
      }
      break;
    case ItemPier:
      removeRoadBound(network, cache, network.piers, item.id, &Network::removePier);
      break;
    case ItemTunnel:
      removeRoadBound(network, cache, network.tunnels, item.id, &Network::removeTunnel);
      break;
    case ItemBarrier:
      removeRoadBound(network, cache, network.barriers, item.id, &Network::removeBarrier);
      break;
    case ItemArea:
      removeRoadBound(network, cache, network.areas, item.id, &Network::removeArea);
      break;
    default:
      // An unknown kind changed nothing, so the tidying is skipped as well.
      return;
  }
  tidyAfterRemoval(network, cache);
}

void deletePoints(Network& network, GeoCache& cache, std::vector<ItemRef> items) {
  std::erase_if(items,
                [](const ItemRef& r) { return r.kind != ItemCurvePoint && r.kind != ItemNode; });
  // With points 1 and 3 of one road listed, 3 goes first. In rising order, removing 1 would shift
  // the list and index 3 would then hit the old point 4.
  std::sort(items.begin(), items.end(), [](const ItemRef& x, const ItemRef& y) {
    const bool xc = x.kind == ItemCurvePoint, yc = y.kind == ItemCurvePoint;
    if (xc != yc) return xc;
    if (x.id != y.id) return x.id > y.id;
    return x.index > y.index;
  });
  // A point listed twice would otherwise take its neighbour along.
  items.erase(std::unique(items.begin(), items.end()), items.end());
  // A node or road that went with an earlier removal is no longer found and is passed over.
  for (const ItemRef& item : items) removePoint(network, cache, item);
  tidyAfterRemoval(network, cache);
}

void deleteLanes(Network& network, GeoCache& cache, std::vector<ItemRef> lanes) {
  std::sort(lanes.begin(), lanes.end(), [](const ItemRef& x, const ItemRef& y) {
    if (x.id != y.id) return x.id < y.id;
    return x.index > y.index;
  });
  lanes.erase(std::unique(lanes.begin(), lanes.end()), lanes.end());
  for (const ItemRef& lane : lanes) {
    Road* road = lane.kind == ItemLane ? network.findRoad(lane.id) : nullptr;
    // The count is read afresh for each lane. If all three lanes of a road are listed, 2 and 1 go
    // and lane 0 stays.
    if (!road || road->profile.lanes.size() <= 1) continue;
    if (lane.index < 0 || size_t(lane.index) >= road->profile.lanes.size()) continue;
    road->profile.removeLane(lane.index);
    markRoadDirty(network, cache, lane.id);
  }
}

bool detachRoads(Network& network, GeoCache& cache, uint32_t node) {
  const Node* at = network.findNode(node);
  const std::vector<uint32_t> roads = network.roadsAtNode(node);
  // Each road but the first needs one new id. Checking for all of them up front means a refusal
  // cannot leave the node half detached.
  if (!at || roads.size() < 2 || !network.idsLeft(roads.size() - 1)) return false;
  // Copied, because addNode below may move the node table and leave the pointer dangling.
  const vec3 n = at->pos;
  for (size_t i = 1; i < roads.size(); ++i) {
    const Road& road = *network.findRoad(roads[i]);
    const bool starts = road.a == node;
    const std::vector<vec3> polygon = network.controlPolygon(road);
    // The neighbouring point on the road as seen from this node: the second one if the road starts
    // here, the second to last if it ends here.
    const vec3 p = starts ? polygon[1] : polygon[polygon.size() - 2];
    const vec2 plan(p.x - n.x, p.z - n.z);
    const float f = std::sqrt(plan.x * plan.x + plan.y * plan.y);
    vec3 pos = n + vec3(3.0f, 0.0f, 0.0f);
    if (f > 0.001f) {
      // The new node sits 30 percent of the way along, at most 4 m: a point 10 m off gives 3 m,
      // one 50 m off gives 4 m.
      const float g = std::min(0.3f * f, 4.0f);
      pos = vec3(n.x + plan.x / f * g, n.y, n.z + plan.y / f * g);
    }
    const uint32_t fresh = network.addNode(pos);
    Road& moved = *network.findRoad(roads[i]);
    if (starts)
      moved.a = fresh;
    else
      moved.b = fresh;
    network.roadEndsChanged();
    markRoadDirty(network, cache, moved.id);
    markNodeDirty(cache, fresh);
    // The old node has lost a road, so its geometry changes along with the new node's.
    markNodeDirty(cache, node);
  }
  network.tidySplits();
  return true;
}

bool dissolveNode(Network& network, GeoCache& cache, uint32_t node) {
  markRoadsAt(network, cache, node);
  const uint32_t joined = network.joinRoadsAt(node);
  // An id of 0 means that the join was refused; otherwise the joined road is queued too.
  if (joined != 0) markRoadDirty(network, cache, joined);
  return joined != 0;
}

void reverseRoad(Network& network, GeoCache& cache, uint32_t road) {
  network.reverseRoad(road);
  // Decals on a road are placed by their distance along it, so turning the road affects them as
  // well.
  cache.decalsDirty = true;
  markRoadDirty(network, cache, road);
}

}  // namespace tarvane
