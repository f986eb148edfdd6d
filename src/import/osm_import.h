#pragma once

// An OpenStreetMap XML extract (.osm) as a new georeferenced map: its
// drivable highways as roads with lane profiles from their tags, nodes where
// they meet, roundabouts, signalised junctions, speed-limit signs, piers and
// a flat terrain over the area.

#include <cstdint>
#include <string>

namespace tarvane {

class Network;

struct OsmImportOptions {
  bool minorRoads = true;  // accept "service", "track" and "living_street"
  bool speedSigns = true;  // speed-limit signs from "maxspeed"
  bool roundabouts = true;
};

struct OsmImportStats {
  int32_t roads = 0;
  int32_t junctions = 0;  // three or more road ends, priority or signalised
  int32_t roundabouts = 0;
  int32_t signalised = 0;
  int32_t speedSigns = 0;
  double width = 0.0;  // terrain extent along x, metres
  double depth = 0.0;  // along z
};

// The text every imported map carries in its attribution.
extern const char* const kOsmAttribution;

// Builds the map in a fresh Network that gets out's lane-profile library and
// moves it into out; out and stats change only on success. error, when
// given, receives "cannot open <path>: <reason>" (the system's, "not a
// regular file" or "too large (...)"), "not enough memory to import
// <path>", "not a readable OpenStreetMap file: <parser's words>",
// "not an OpenStreetMap (.osm) file", "N nodes have no valid coordinates"
// (when no way is left and some nodes were dropped for their coordinates),
// "no roads in this OpenStreetMap file (...)", "the area of this
// OpenStreetMap file is too large (W x D km; at most 50 km a side)" (the
// bounds, or without them the ways' nodes, span more) or "no roads inside
// the area of this OpenStreetMap file". A way that steps between the same two nodes
// again is cut there: going back and forth makes one road.
// A node whose lat or lon is not a finite number within +-90 / +-180
// degrees counts as absent (its ways are dropped; as a later node of the
// same id it replaces nothing), and so does such a bounds element.
bool importOsm(Network& out, const std::string& path, const OsmImportOptions& options = {},
               std::string* error = nullptr, OsmImportStats* stats = nullptr);

}  // namespace tarvane
