#include "shell/settings.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "diag/input_file.h"
#include "diag/log.h"
#include "files/replace_file.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A value of the wrong JSON type ends the reading.
struct WrongType {};

const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool readBool(const json& object, const char* key, bool fallback) {
  const json* v = member(object, key);
  if (!v) return fallback;
  if (!v->is_boolean()) throw WrongType{};
  return v->get<bool>();
}

double readNumber(const json& object, const char* key, double fallback) {
  const json* v = member(object, key);
  if (!v) return fallback;
  if (!v->is_number()) throw WrongType{};
  return v->get<double>();
}

// A number held in its field's range; one the JSON library read as
// infinity lands on the nearer end, and NaN (never read, but possible in
// memory) gives the default. The JSON library writes what is not finite as
// null, which would make the file unreadable.
double inRange(double v, double lo, double hi, double fallback) {
  return v != v ? fallback : std::clamp(v, lo, hi);
}

// The ranges of the view preferences, as the interface offers them.
constexpr double kMaxFog = 4.0;
constexpr double kMaxAzimuth = 360.0;
constexpr double kMinElevation = 3.0, kMaxElevation = 89.0;
constexpr double kMinScale = 0.75, kMaxScale = 2.0;
constexpr double kMaxTime = 1e15;  // seconds: far beyond any clock, yet finite

int32_t readInt(const json& object, const char* key, int32_t fallback) {
  const json* v = member(object, key);
  if (!v) return fallback;
  if (!v->is_number()) throw WrongType{};
  const double d = v->get<double>();
  // Clamped before conversion so a huge number cannot overflow.
  return int32_t(std::clamp(d, -2147483648.0, 2147483647.0));
}

std::string readString(const json& object, const char* key, const std::string& fallback) {
  const json* v = member(object, key);
  if (!v) return fallback;
  if (!v->is_string()) throw WrongType{};
  return v->get<std::string>();
}

const json& readObject(const json& object, const char* key, const json& empty) {
  const json* v = member(object, key);
  if (!v) return empty;
  if (!v->is_object()) throw WrongType{};
  return *v;
}

bool existsOrThrow(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    throw WrongType{};
  return fs::exists(st);
}

// Recent paths under the documents folder of earlier versions.
constexpr const char* kLegacyDocuments = "/Documents/Halvendor/";
constexpr const char* kDocuments = "/Documents/Tarvane/";

void readRecent(Settings& s, const json& root) {
  s.recent.clear();
  const json* list = member(root, "recent");
  if (!list) return;
  if (!list->is_array()) throw WrongType{};
  for (const json& e : *list) {
    if (!e.is_object()) throw WrongType{};
    std::string path = readString(e, "path", "");
    const size_t at = path.find(kLegacyDocuments);
    if (at != std::string::npos && !existsOrThrow(path))
      path.replace(at, std::char_traits<char>::length(kLegacyDocuments), kDocuments);
    if (!existsOrThrow(path)) continue;
    s.recent.push_back({path, readBool(e, "project", false),
                        inRange(readNumber(e, "time", 0.0), -kMaxTime, kMaxTime, 0.0)});
  }
}

void readFields(Settings& s, const json& root) {
  if (!root.is_object()) throw WrongType{};
  readRecent(s, root);
  const json empty = json::object();
  const json& window = readObject(root, "window", empty);
  s.x = readInt(window, "x", -1);
  s.y = readInt(window, "y", -1);
  s.w = std::max(readInt(window, "w", 1680), 640);
  s.h = std::max(readInt(window, "h", 1020), 480);
  s.shadows = readBool(root, "shadows", true);
  s.linework = readBool(root, "linework", false);
  s.esmini = readString(root, "esmini", "");
  s.uiScale = float(inRange(readNumber(root, "uiScale", 1.0), kMinScale, kMaxScale, 1.0));
  s.colourSafe = readBool(root, "colourSafe", false);
  s.keyboardNav = readBool(root, "keyboardNav", false);
  s.tourOffered = readBool(root, "tourOffered", false);
  s.simulator = readString(root, "simulator", "generic");
  s.country = readString(root, "country", "");
  s.usageStats = std::clamp(readInt(root, "usageStats", -1), -1, 1);
  s.crashReports = std::clamp(readInt(root, "crashReports", -1), -1, 1);
  s.updateCheck = std::clamp(readInt(root, "updateCheck", -1), -1, 1);
  s.installId = readString(root, "installId", "");
  s.grid = readBool(root, "grid", true);
  s.showProps = readBool(root, "showProps", true);
  s.fog = float(inRange(readNumber(root, "fog", 1.0), 0.0, kMaxFog, 1.0));
  s.sunAzimuth = float(inRange(readNumber(root, "sunAzimuth", 40.0), 0.0, kMaxAzimuth, 40.0));
  s.sunElevation =
      float(inRange(readNumber(root, "sunElevation", 48.0), kMinElevation, kMaxElevation, 48.0));
  s.allowUnverifiedAssets = readBool(root, "allowUnverifiedAssets", false);
  s.autosave = readBool(root, "autosave", true);
  s.darkMode = readBool(root, "darkMode", true);
  // Earlier versions stored only whether the Linework palette is the
  // opposite of the theme.
  if (member(root, "blueprintDark"))
    s.blueprintDark = readBool(root, "blueprintDark", false);
  else
    s.blueprintDark = s.darkMode != readBool(root, "blueprintOpposite", true);
}

}  // namespace

bool Settings::read(const std::string& path) {
  // Read at start, before the window: a pipe, a folder or a huge file here
  // leaves the defaults at once, with the cause in the log. No file at all
  // is the first start and needs no word.
  std::string text, why;
  if (!readOptionalFile(path, kSideFileMaxBytes, text, &why)) {
    if (!why.empty()) logMessage("settings not read, defaults kept: %s", why.c_str());
    return false;
  }
  json root = json::parse(text, nullptr, false, false);
  if (root.is_discarded()) {
    logMessage("settings not read, defaults kept: %s: not JSON", path.c_str());
    return false;
  }
  try {
    readFields(*this, root);
  } catch (const WrongType&) {
    return false;
  }
  return true;
}

std::string Settings::toJsonText() const {
  json root = json::object();
  json list = json::array();
  for (const RecentEntry& e : recent)
    list.push_back({{"path", e.path},
                    {"project", e.project},
                    {"time", inRange(e.time, -kMaxTime, kMaxTime, 0.0)}});
  root["recent"] = std::move(list);
  root["window"] = {{"x", x}, {"y", y}, {"w", w}, {"h", h}};
  root["shadows"] = shadows;
  root["grid"] = grid;
  root["showProps"] = showProps;
  root["linework"] = linework;
  root["colourSafe"] = colourSafe;
  root["keyboardNav"] = keyboardNav;
  root["tourOffered"] = tourOffered;
  root["allowUnverifiedAssets"] = allowUnverifiedAssets;
  root["autosave"] = autosave;
  root["darkMode"] = darkMode;
  root["blueprintDark"] = blueprintDark;
  root["fog"] = inRange(fog, 0.0, kMaxFog, 1.0);
  root["sunAzimuth"] = inRange(sunAzimuth, 0.0, kMaxAzimuth, 40.0);
  root["sunElevation"] = inRange(sunElevation, kMinElevation, kMaxElevation, 48.0);
  root["uiScale"] = inRange(uiScale, kMinScale, kMaxScale, 1.0);
  root["usageStats"] = usageStats;
  root["crashReports"] = crashReports;
  root["updateCheck"] = updateCheck;
  root["simulator"] = simulator;
  if (!esmini.empty()) root["esmini"] = esmini;
  if (!country.empty()) root["country"] = country;
  if (!installId.empty()) root["installId"] = installId;
  // A path from the file system need not be UTF-8: replaced rather than thrown.
  return root.dump(2, ' ', false, json::error_handler_t::replace);
}

bool Settings::write(const std::string& path, std::string* error) const {
  return replaceFile(path, toJsonText(), error);
}

void Settings::addRecent(const std::string& path, bool isProject) {
  removeRecent(path);
  recent.insert(recent.begin(), RecentEntry{path, isProject, nowSeconds()});
  if (recent.size() > kMaxRecent) recent.resize(kMaxRecent);
}

void Settings::removeRecent(const std::string& path) {
  std::erase_if(recent, [&](const RecentEntry& e) { return e.path == path; });
}

void AppConfig::saveSettings() {
  std::string error;
  if (!settings.write(paths.settingsFile(), &error))
    logMessage("settings not saved: %s", error.c_str());
}

double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tarvane
