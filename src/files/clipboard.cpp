/*
 * Lifts chosen roads out of a network into a small one, carries that as JSON text behind a header,
 * and pastes it into another network under new ids. extractRoads strips the nodes of references to
 * roads left behind. pasteRoads first gives out the ids of all nodes and roads, then copies the
 * records, so that references can be translated whichever record comes first. Throughout, id 0
 * stands for no record.
 */
#include "files/clipboard.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "files/map_file.h"

namespace tarvane {

namespace {

using IdSet = std::set<uint32_t>;

bool chosen(const IdSet& ids, uint32_t id) { return ids.count(id) != 0; }

void keepChosen(std::vector<uint32_t>& roads, const IdSet& ids) {
  std::erase_if(roads, [&](uint32_t r) { return !chosen(ids, r); });
}

// Drops the detectors on roads left behind; the stages name detectors by
// index, so their lists follow the new positions and lose the dropped ones.
void keepChosenDetectors(SignalProgram& program, const IdSet& ids) {
  // Maps old positions to new ones, -1 for a dropped detector. If the middle one of three goes,
  // this holds 0, -1, 1, and a stage listing 1 and 2 ends up listing 1.
  std::vector<int32_t> newIndex(program.detectors.size(), -1);
  std::vector<SignalDetector> kept;
  for (size_t i = 0; i < program.detectors.size(); ++i) {
    if (!chosen(ids, program.detectors[i].road)) continue;
    newIndex[i] = static_cast<int32_t>(kept.size());
    kept.push_back(std::move(program.detectors[i]));
  }
  program.detectors = std::move(kept);
  for (SignalStage& stage : program.stages) {
    std::vector<int32_t> indices;
    for (int32_t d : stage.detectors) {
      // Indices outside the list are dropped too; the sign is tested before the cast, which would
      // turn a negative into a huge number.
      if (d < 0 || static_cast<size_t>(d) >= newIndex.size()) continue;
      if (newIndex[size_t(d)] >= 0) indices.push_back(newIndex[size_t(d)]);
    }
    stage.detectors = std::move(indices);
  }
}

// Takes the node by value, so the source network keeps its own unfiltered.
Node filteredNode(Node n, const IdSet& ids) {
  std::erase_if(n.banned, [&](const auto& pair) {
    return !chosen(ids, pair.first) || !chosen(ids, pair.second);
  });
  std::erase_if(n.links, [&](const LaneLink& l) {
    return !chosen(ids, l.fromRoad) || !chosen(ids, l.toRoad);
  });
  std::erase_if(n.rules, [&](const ApproachRule& r) { return !chosen(ids, r.road); });
  // Phases and groups stay even when their road lists become empty, so their number and order do
  // not change.
  for (SignalPhase& p : n.phases) keepChosen(p.roads, ids);
  for (SignalGroup& g : n.program.groups) keepChosen(g.roads, ids);
  keepChosenDetectors(n.program, ids);
  // A split cannot stand without its trunk road, so both fields are cleared together.
  if ((n.split || n.trunk != 0) && !chosen(ids, n.trunk)) {
    n.split = false;
    n.trunk = 0;
  }
  // Once filtering has removed the last link, the node must not go on claiming a manual list that
  // is empty.
  if (n.manualLinks && n.links.empty()) n.manualLinks = false;
  return n;
}

template <typename T>
void copyOnRoads(const std::vector<T>& from, std::vector<T>& to, const IdSet& ids) {
  for (const T& rec : from)
    if (chosen(ids, rec.road)) to.push_back(rec);
}

// Old-to-new ids of one kind of record; an id it does not hold becomes 0.
struct IdTranslation {
  std::unordered_map<uint32_t, uint32_t> ids;
  uint32_t operator()(uint32_t old) const {
    const auto it = ids.find(old);
    return it == ids.end() ? 0 : it->second;
  }
  void translate(std::vector<uint32_t>& list) const {
    for (uint32_t& id : list) id = (*this)(id);
  }
};

template <typename T>
void pasteOnRoads(const std::vector<T>& from, std::vector<T>& to, Network& target,
                  const IdTranslation& roads, vec3 offset) {
  // Works on a copy, so the clip can be pasted again. The offset sits under if constexpr because
  // the other record types need not have a pos member.
  for (T rec : from) {
    rec.id = target.nextId++;
    rec.road = roads(rec.road);
    if constexpr (std::is_same_v<T, Decal>) rec.pos += offset;
    to.push_back(std::move(rec));
  }
}

}  // namespace

Network extractRoads(const Network& source, const std::vector<uint32_t>& roadIds) {
  Network clip;
  // Only the terrain's cell size and origin are carried over; its other fields keep their
  // defaults.
  clip.terrain.cell = source.terrain.cell;
  clip.terrain.originX = source.terrain.originX;
  clip.terrain.originZ = source.terrain.originZ;

  const IdSet ids(roadIds.begin(), roadIds.end());
  IdSet nodeIds;
  uint32_t largest = 0;
  for (const Road& r : source.roads) {
    if (!chosen(ids, r.id)) continue;
    clip.roads.push_back(r);
    // The nodes to keep are the ends of the chosen roads, so this loop must run before the one
    // over the nodes.
    nodeIds.insert(r.a);
    nodeIds.insert(r.b);
    largest = std::max(largest, r.id);
  }
  for (const Node& n : source.nodes) {
    if (!chosen(nodeIds, n.id)) continue;
    clip.nodes.push_back(filteredNode(n, ids));
    largest = std::max(largest, n.id);
  }
  copyOnRoads(source.signs, clip.signs, ids);
  copyOnRoads(source.decals, clip.decals, ids);
  copyOnRoads(source.piers, clip.piers, ids);
  copyOnRoads(source.barriers, clip.barriers, ids);
  copyOnRoads(source.tunnels, clip.tunnels, ids);
  copyOnRoads(source.areas, clip.areas, ids);
  // One above the largest road or node id kept; an empty selection gives 1.
  clip.nextId = largest + 1;
  return clip;
}

std::string roadClipboardText(const Network& clip) {
  return kRoadClipboardHeader + mapToJsonText(clip, -1, false);
}

bool isRoadClipboardText(const char* text) {
  // Only the header's length is compared, so any text may follow it; a null pointer gives false.
  return text && std::strncmp(text, kRoadClipboardHeader, std::strlen(kRoadClipboardHeader)) == 0;
}

bool parseRoadClipboardText(const std::string& text, Network& out) {
  if (!isRoadClipboardText(text)) return false;
  // Parsed into a local network, so out stays untouched when the text is bad or holds no roads.
  Network clip;
  if (!mapFromJsonText(clip, text.substr(std::strlen(kRoadClipboardHeader)))) return false;
  if (clip.roads.empty()) return false;
  out = std::move(clip);
  return true;
}

vec3 nodeCentroid(const Network& net) {
  // Avoids dividing by zero below.
  if (net.nodes.empty()) return vec3(0.0f);
  vec3 sum(0.0f);
  for (const Node& n : net.nodes) sum += n.pos;
  return sum / static_cast<float>(net.nodes.size());
}

std::vector<uint32_t> pasteRoads(Network& target, const Network& clip, vec3 offset,
                                 std::map<uint32_t, uint32_t>* idMap, std::string* error) {
  auto named = [](const auto& table) {
    return uint64_t(
        std::count_if(table.begin(), table.end(), [](const auto& rec) { return rec.id != 0; }));
  };
  // Nodes and roads with id 0 are skipped later and need no id; every other kind of record takes
  // one each. Checking the total before the first change means a refusal leaves target as it was.
  const uint64_t needed = named(clip.nodes) + named(clip.roads) + clip.signs.size() +
                          clip.decals.size() + clip.piers.size() + clip.barriers.size() +
                          clip.tunnels.size() + clip.areas.size();
  if (!target.idsLeft(needed)) {
    if (error) *error = target.noIdLeftText();
    return {};
  }

  // The clipboard is outside input: its ids may repeat or a road may carry a
  // node's id. Nodes and roads are translated apart and each record takes a
  // fresh id; references follow the first record that held the old id.
  IdTranslation nodeIds, roadIds;
  std::vector<uint32_t> newNodeIds, newRoadIds;
  for (const Node& n : clip.nodes) {
    if (n.id == 0) continue;
    newNodeIds.push_back(target.nextId++);
    // emplace keeps the first entry: if two nodes both carry id 5 and get 100 and 101, references
    // to 5 lead to 100. newNodeIds still lists both.
    nodeIds.ids.emplace(n.id, newNodeIds.back());
  }
  for (const Road& r : clip.roads) {
    if (r.id == 0) continue;
    newRoadIds.push_back(target.nextId++);
    roadIds.ids.emplace(r.id, newRoadIds.back());
  }

  // next steps through newRoadIds in clip order, so this loop must skip the same records as the
  // one that gave out the ids.
  size_t next = 0;
  for (const Road& src : clip.roads) {
    if (src.id == 0) continue;
    Road r = src;
    r.id = newRoadIds[next++];
    // An end node that is not in the clip becomes 0.
    r.a = nodeIds(r.a);
    r.b = nodeIds(r.b);
    for (vec3& p : r.ctrl) p += offset;
    target.roads.push_back(std::move(r));
  }

  next = 0;
  for (const Node& src : clip.nodes) {
    if (src.id == 0) continue;
    Node n = src;
    n.id = newNodeIds[next++];
    n.trunk = roadIds(n.trunk);
    n.pos += offset;
    for (auto& [from, to] : n.banned) {
      from = roadIds(from);
      to = roadIds(to);
    }
    for (LaneLink& l : n.links) {
      l.fromRoad = roadIds(l.fromRoad);
      l.toRoad = roadIds(l.toRoad);
    }
    for (ApproachRule& rule : n.rules) rule.road = roadIds(rule.road);
    for (SignalPhase& p : n.phases) roadIds.translate(p.roads);
    for (SignalGroup& g : n.program.groups) roadIds.translate(g.roads);
    // Detectors are changed in place, so the indices held by the stages stay right.
    for (SignalDetector& d : n.program.detectors) d.road = roadIds(d.road);
    target.nodes.push_back(std::move(n));
  }

  // These need roadIds complete, as each record's road is translated while it is copied.
  pasteOnRoads(clip.signs, target.signs, target, roadIds, offset);
  pasteOnRoads(clip.decals, target.decals, target, roadIds, offset);
  pasteOnRoads(clip.piers, target.piers, target, roadIds, offset);
  pasteOnRoads(clip.barriers, target.barriers, target, roadIds, offset);
  pasteOnRoads(clip.tunnels, target.tunnels, target, roadIds, offset);
  pasteOnRoads(clip.areas, target.areas, target, roadIds, offset);

  target.tidySplits();

  if (idMap) {
    idMap->clear();
    // Nodes go in first, so where a node and a road share an old id, the map holds the node's new
    // one.
    for (const auto& [old, now] : nodeIds.ids) idMap->emplace(old, now);
    for (const auto& [old, now] : roadIds.ids) idMap->emplace(old, now);
  }
  return newRoadIds;
}

}  // namespace tarvane
