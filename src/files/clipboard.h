#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/network.h"
#include "model/types.h"

namespace tarvane {

// Roads travel through the system clipboard as a header line followed by a
// small map document (compact JSON, no terrain arrays) holding the roads,
// their end nodes and what hangs on the roads.

inline constexpr char kRoadClipboardHeader[] = "tarvane-roads 1\n";

// The chosen roads (source order), their end nodes with every road
// reference filtered to the chosen roads, and the signs, decals, piers,
// barriers, tunnels and areas on them. The terrain keeps only the source's
// cell size and origin; nextId is one past the largest road or node id.
Network extractRoads(const Network& source, const std::vector<uint32_t>& roadIds);

// Header + compact map JSON without height and water arrays.
std::string roadClipboardText(const Network& clip);

// The text begins with the header, line feed included; false for null.
bool isRoadClipboardText(const char* text);
inline bool isRoadClipboardText(const std::string& text) {
  return isRoadClipboardText(text.c_str());
}

// Reads the document behind the header. True when it reads and holds at
// least one road; otherwise false with `out` untouched.
bool parseRoadClipboardText(const std::string& text, Network& out);

// Mean node position; (0, 0, 0) without nodes.
vec3 nodeCentroid(const Network& net);

// Appends the clipboard map to the target with fresh ids from its nextId,
// moved by offset, and tidies the splits. Every node and road gets an id of
// its own (records with id 0 are left out); references to ids the clipboard
// does not hold become 0. Returns the new road ids in clipboard order;
// idMap gets each old node and road id with its new one (where a road and a
// node of a malformed clipboard share an id, the node's entry is kept).
// Too few ids left: nothing is pasted, the result is empty and error says so.
std::vector<uint32_t> pasteRoads(Network& target, const Network& clip, vec3 offset,
                                 std::map<uint32_t, uint32_t>* idMap = nullptr,
                                 std::string* error = nullptr);

}  // namespace tarvane
