#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/geometric.hpp>
#include <limits>
#include <queue>
#include <unordered_map>
#include <utility>

#include "model/network.h"

namespace tarvane {

namespace {

// A key holds the id in its high and the index in its low 32 bits, so keys
// order as (id, index) with the node itself last.
constexpr uint64_t kNodeIndex = 0xffffffff;  // index bits of a key that names a node

uint64_t pointKey(PointRef p) {
  return (uint64_t(p.id) << 32) | (p.index >= 0 ? uint64_t(uint32_t(p.index)) : kNodeIndex);
}

PointRef pointOfKey(uint64_t key) {
  const uint64_t index = key & kNodeIndex;
  return PointRef{uint32_t(key >> 32), index == kNodeIndex ? -1 : int32_t(index)};
}

struct Link {
  uint64_t to;
  float length;
  uint32_t road;
};

}  // namespace

std::vector<PointRef> Network::pointPath(PointRef from, PointRef to,
                                         std::vector<uint32_t>* roadsOut) const {
  if (roadsOut) roadsOut->clear();

  // Every road is the chain a, ctrl..., b, linked both ways.
  std::unordered_map<uint64_t, std::vector<Link>> graph;
  auto nodePos = [&](uint32_t id) {
    const Node* n = findNode(id);
    return n ? n->pos : vec3(0.0f);
  };
  for (const Road& r : roads) {
    uint64_t prevKey = pointKey({r.a, -1});
    vec3 prevPos = nodePos(r.a);
    auto link = [&](uint64_t key, vec3 pos) {
      // A point at NaN would put NaN into the heap's ordering; such a link
      // still connects, but as the longest way.
      float len = glm::length(pos - prevPos);
      if (!std::isfinite(len)) len = std::numeric_limits<float>::infinity();
      graph[prevKey].push_back({key, len, r.id});
      graph[key].push_back({prevKey, len, r.id});
      prevKey = key;
      prevPos = pos;
    };
    for (size_t i = 0; i < r.ctrl.size(); ++i) link(pointKey({r.id, int32_t(i)}), r.ctrl[i]);
    link(pointKey({r.b, -1}), nodePos(r.b));
  }

  const uint64_t start = pointKey(from);
  const uint64_t goal = pointKey(to);
  if (!graph.count(start) || !graph.count(goal)) return {};

  struct Step {
    uint64_t prev;
    uint32_t road;
  };
  std::unordered_map<uint64_t, float> best;
  std::unordered_map<uint64_t, Step> via;
  using Entry = std::pair<float, uint64_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
  best[start] = 0.0f;
  heap.push({0.0f, start});
  bool reached = false;
  while (!heap.empty()) {
    const auto [dist, key] = heap.top();
    heap.pop();
    if (dist > best[key]) continue;  // superseded entry
    if (key == goal) {
      reached = true;
      break;
    }
    for (const Link& l : graph[key]) {
      const float nd = dist + l.length;
      auto it = best.find(l.to);
      if (it != best.end() && !(nd < it->second)) continue;
      best[l.to] = nd;
      via[l.to] = {key, l.road};
      heap.push({nd, l.to});
    }
  }
  if (!reached) return {};

  std::vector<PointRef> path{pointOfKey(goal)};
  std::vector<uint32_t> passed;
  for (uint64_t key = goal; key != start;) {
    const Step& step = via.at(key);
    if (passed.empty() || passed.back() != step.road) passed.push_back(step.road);
    key = step.prev;
    path.push_back(pointOfKey(key));
  }
  std::reverse(path.begin(), path.end());
  std::reverse(passed.begin(), passed.end());
  if (roadsOut) *roadsOut = std::move(passed);
  return path;
}

}  // namespace tarvane
