#include "app/map_commands.h"

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "files/profile_json.h"
#include "model/enums.h"
#include "model/lane_presets.h"

namespace {

// One document: indent 1, keys in byte order, non-ASCII as it is, one line feed.
void printJson(const nlohmann::json& doc) {
  const std::string text = doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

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
    out.push_back({{"name", p.name},
                   {"lanes", std::move(lanes)},
                   {"profile", nlohmann::json::parse(profileToJsonText(p))}});
  }
  printJson(out);
  return 0;
}
