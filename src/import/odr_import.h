#pragma once

// An OpenDRIVE file as a new map: one map road per ordinary road, its line
// amid the lanes of each sample and its cross-section from the lane section
// at its middle (a road closed on itself as two); markings from the roadMark
// records, the speed limit, the lanes' directions and heights; nodes at
// junctions, at joints between roads and at open ends; signs from the
// signals the catalogue knows; the georeference's latitude and longitude;
// a flat terrain under it all. Direct junctions keep the file's lane links:
// as lane splits, whose roads are read from the end at the split with the
// lane sections there, or as nodes that hold the links by hand. Roads the
// map cannot hold (too long, too high, too many lanes) are left out and
// named; what the map could not keep is said in the notes.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "import/xodr_map.h"
#include "model/network.h"

namespace tarvane {

struct OdrImportStats {
  int32_t roads = 0;      // map roads created
  int32_t junctions = 0;  // junction nodes created
  int32_t skipped = 0;    // ordinary roads that gave no map road
  // What the map could not keep of the file (lane links of direct
  // junctions), one line each, also logged.
  std::vector<std::string> notes;
  // What the reader noted of the file and the roads left out, one line each
  // as logged; with notes, all an import has to say.
  std::vector<std::string> logged;
};

// Reads the file and builds the map in a fresh Network that gets out's
// lane-profile library; out and stats change only on success. error, when
// given, receives "could not read the OpenDRIVE file: ...", "no roads found
// in <path>" or "no usable roads in <path>".
bool importOpenDrive(Network& out, const std::string& path, std::string* error = nullptr,
                     OdrImportStats* stats = nullptr);
// The same from a file already read; source names it in the messages.
bool importOpenDrive(Network& out, const XodrMap& map, const std::string& source,
                     std::string* error = nullptr, OdrImportStats* stats = nullptr);

// The node of a road end and whether it is a junction's node.
struct OdrNodeKeys {
  Network* net = nullptr;
  std::map<std::string, uint32_t> nodes;  // by key: "j:", "e:" or "r:" names
  // Road ends joined in a direct junction, by end name ("7:start", "7:end"),
  // to the junction's id: they meet at its node whatever their own links say.
  std::map<std::string, std::string> directEnds;
  // Of those, the ends at a lane split: its node takes their place, as at
  // a joint, instead of lying amid them.
  std::set<std::string> splitEnds;
  // Ends at a junction whose node holds the file's lane links (direct, or
  // an ordinary merge), and of those the ends the node takes the place of
  // (the others run on to it).
  std::set<std::string> linkedEnds;
  std::set<std::string> nodeEnds;
  // The node stored under the key, else a new one at the point stored there.
  uint32_t nodeForKey(const std::string& key, vec3 point);
  std::pair<uint32_t, bool> nodeForLink(const XodrRoad& road, const XodrLink& link, bool atStart,
                                        vec3 point);
};

// LaneType row of an OpenDRIVE lane type; Verge for any text it does not know.
int32_t laneTypeFromOdr(const std::string& type);
// Marking of a roadMark type and colour ("yellow" and "orange" are yellow).
int32_t markingFromRoadMark(const std::string& type, const std::string& color);
// The number after "+<key>=" in a geoReference text; NaN without that entry,
// 0 when no digits follow.
double geoParam(const std::string& text, const std::string& key);

}  // namespace tarvane
