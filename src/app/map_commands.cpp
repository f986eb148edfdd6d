/*
 * Loads a map for the command line and prints lane presets or a summary of the map as JSON. A
 * command that needs a map first has loadMapForCommand fill a Network and a GeoCache, then hands
 * both to its run function, while the presets need neither. Each run function builds one JSON
 * value and returns what printJson returns, so a failed write to standard output becomes the exit
 * code.
 */
#include "app/map_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/json_output.h"
#include "files/map_file.h"
#include "files/profile_json.h"
#include "geometry/geo_cache.h"
#include "geometry/parallel.h"
#include "model/enums.h"
#include "model/lane_presets.h"
#include "model/network.h"

namespace tarvane {

// One document: indent 1, keys in byte order, non-ASCII as it is, one line
// feed. The exit code: a pipeline must not take a full disk or a closed
// stream for a result.
int printJson(const nlohmann::json& doc) {
  // The replace handler turns invalid UTF-8, say in a road or scenario name, into U+FFFD where
  // dump would otherwise throw.
  const std::string text = doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Cleared so that the message below can't report an error left by an earlier call.
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  // Buffered bytes may reach the disk only at the flush, so a full disk can first show here;
  // ferror also catches a write that failed earlier.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // Copied at once, because later library calls may change errno.
    const int code = errno;
    std::fprintf(stderr, "cannot write the output: %s\n",
                 code ? std::strerror(code) : "write error");
    return 1;
  }
  return 0;
}

namespace {

int sign(int32_t v) { return (v > 0) - (v < 0); }

}  // namespace

int runPresetsCommand() {
  nlohmann::json out = nlohmann::json::array();
  for (const Profile& p : builtinLanePresets()) {
    nlohmann::json lanes = nlohmann::json::array();
    for (const ProfileLane& lane : p.lanes) {
      lanes.push_back({{"type", laneType(lane.type)->name},
                       {"width", lane.width},
                       {"dir", sign(lane.dir)},
                       {"speed", lane.speed}});
    }
    // The profile text is parsed again so that it nests as an object, not as one escaped string.
    out.push_back({{"name", p.name},
                   {"lanes", std::move(lanes)},
                   {"profile", nlohmann::json::parse(profileToJsonText(p))}});
  }
  return printJson(out);
}

bool loadMapForCommand(const std::string& path, Network& net, GeoCache& cache,
                       CommandGeometry geometry) {
  std::string error;
  if (!loadMapFile(net, path, &error)) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  // No GL context here: the meshes stay on the CPU.
  cache.gpuUpload = false;
  cache.meshes = geometry == CommandGeometry::Meshes;
  // Both flags are set before this call, which builds by them.
  if (geometry != CommandGeometry::None) cache.update(net);
  return true;
}

bool loadMapForCommand(const std::string& path, Network& net, GeoCache& cache, bool buildGeometry) {
  return loadMapForCommand(path, net, cache,
                           buildGeometry ? CommandGeometry::Meshes : CommandGeometry::None);
}

int runInfoCommand(const Network& net, const GeoCache& cache) {
  // Each length reads only the map: on large maps the curves go to several threads.
  std::vector<float> lengths(net.roads.size());
  // Each call writes only its own element of a vector sized beforehand, so the threads need no
  // lock and the order of the roads is kept.
  forEachIndex(net.roads.size(), 0, [&](size_t i) {
    const Road& r = net.roads[i];
    const RoadGeo* geo = cache.findRoad(r.id);
    lengths[i] = geo ? geo->curve.length : net.buildRoadCurve(r).length;
  });
  // Stays alive to the end of the function, around the isJunction and roadsAtNode calls below.
  TopologyScope topology(net);
  nlohmann::json roads = nlohmann::json::array();
  for (size_t i = 0; i < net.roads.size(); ++i) {
    const Road& r = net.roads[i];
    roads.push_back({{"id", r.id},
                     {"a", r.a},
                     {"b", r.b},
                     {"length", lengths[i]},
                     {"lanes", r.profile.lanes.size()},
                     {"preset", r.profile.name}});
  }
  nlohmann::json junctions = nlohmann::json::array();
  for (const Node& n : net.nodes) {
    if (!n.isJunction(net)) continue;
    junctions.push_back({{"id", n.id},
                         {"pos", {n.pos.x, n.pos.y, n.pos.z}},
                         {"control", junctionControlName(n.control)},
                         {"roads", net.roadsAtNode(n.id)}});
  }
  nlohmann::json scenarios = nlohmann::json::array();
  for (const Scenario& s : net.scenarios) {
    scenarios.push_back({{"name", s.name},
                         {"actors", s.actors.size()},
                         {"events", s.events.size()},
                         {"criteria", s.criteria.size()}});
  }
  nlohmann::json out = {{"roads", std::move(roads)},
                        {"junctions", std::move(junctions)},
                        {"scenarios", std::move(scenarios)},
                        {"georeferenced", net.geoOrigin.valid}};
  // The key is missing without a valid origin; "georeferenced" tells a reader which case holds.
  if (net.geoOrigin.valid) out["origin"] = {{"lat", net.geoOrigin.lat}, {"lon", net.geoOrigin.lon}};
  const Terrain& t = net.terrain;
  // A row of resX points spans resX - 1 cells: 101 points with a cell of 2 give 200.
  out["size"] = {float(t.resX - 1) * t.cell, float(t.resZ - 1) * t.cell};
  return printJson(out);
}

}  // namespace tarvane
