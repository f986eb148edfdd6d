#pragma once

#include <cstdint>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "tools/item_ref.h"

namespace tarvane {

// Map edits behind the Delete key, the Delete tool, the context menu and
// the Inspector's buttons. None records an undo step: the caller does.
// Every one queues what it changed for rebuilding.

// Removes one item; kind none changes nothing. A node takes its roads with
// it, a road its end nodes left without roads; a lane goes only while its
// road keeps another. Split marks that no longer hold are cleared after.
void deleteItem(Network& network, GeoCache& cache, const ItemRef& item);

// Removes the curve points and nodes of the list (other kinds are skipped),
// each once. Curve points go first, from the highest index down, so that no
// removal shifts a point still to go.
void deletePoints(Network& network, GeoCache& cache, std::vector<ItemRef> items);

// Removes the listed lanes, by ascending road and descending lane, each only
// while its road keeps another lane.
void deleteLanes(Network& network, GeoCache& cache, std::vector<ItemRef> lanes);

// Gives every road at the node but the first a node of its own, a little
// way towards the road's next point (3 m along +x when that point
// coincides). False, with the map unchanged, when fewer than two roads meet
// there or too few ids are left.
bool detachRoads(Network& network, GeoCache& cache, uint32_t node);

// Joins the two roads at the node into one; false when the join is refused
// (the map is then unchanged).
bool dissolveNode(Network& network, GeoCache& cache, uint32_t node);

// Turns the road around, with everything measured along it.
void reverseRoad(Network& network, GeoCache& cache, uint32_t road);

}  // namespace tarvane
