/*
 * Gathers counters, frame times and events during a run, posts the events, asks for the latest
 * release and uploads crash reports. prepareTelemetry has to come first: until it sets the config,
 * counts and frame times are dropped and onlineFeatureAllowed answers false. Events wait in a
 * queue that a detached sender thread posts from, and endTelemetrySession adds the totals as a
 * last event and writes the queue to a file for the next run. The threads share one UsageState,
 * whose consent values and install id are copies, so the sender need not read Settings.
 */
#include "online/usage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "diag/crash.h"
#include "diag/diagnostics.h"
#include "diag/https.h"
#include "diag/input_file.h"
#include "diag/log.h"
#include "diag/system_info.h"
#include "diag/version.h"
#include "files/replace_file.h"
#include "online/web_api.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace {

using Json = nlohmann::json;

// Beyond this, queueUsageEvent drops the oldest events first.
constexpr size_t kMaxQueuedEvents = 1000;
// Bounds the memory of a long run: past this many frames, new times replace random old ones.
constexpr size_t kMaxFrameSample = 20000;
constexpr size_t kCrashTailBytes = kCrashLogTailBytes;

// The mutex guards the counters, queue, sample, install id, release and consent values. It is not
// recursive, so a function holding it must not call another that locks it, such as
// queueUsageEvent.
struct UsageState {
  std::mutex mutex;
  std::map<std::string, uint32_t> counters;
  Json queue = Json::array();
  std::vector<float> sample;
  // Frames offered, including those the sample did not keep; the replacement odds in
  // sampleFrameTime depend on it.
  uint64_t samplesSeen = 0;
  // Written before any other thread of this module exists, then only read.
  AppConfig* config = nullptr;
  bool suppressed = false;
  std::string installId;
  // A steady clock, so that setting the system time during a run does not change its length.
  std::chrono::steady_clock::time_point start;
  UpdateInfo latest;
  // Only 1 counts as consent; the initial -1 refuses until setConsent has run.
  int32_t consent[3] = {-1, -1, -1};  // by OnlineFeature
  std::atomic<bool> senderRunning{false};
};

// Built on the first call, which the language makes safe from several threads at once.
UsageState& usage() {
  static UsageState state;
  return state;
}

// Takes no lock, so callers can test it before locking the mutex themselves.
bool active() { return usage().config && !usage().suppressed; }

// Redirects count as failures too: 204 passes, 304 does not.
bool success(const HttpResult& result) { return result.status >= 200 && result.status < 300; }

// Texts from files and drivers may hold bytes that are not UTF-8: they are
// carried as U+FFFD rather than failing the whole body.
std::string compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A missing key gives an empty text and leaves ok alone; a value of another type clears ok. Since
// ok is not set back to true, one flag can gather the outcome of several calls.
std::string stringOr(const Json& object, const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end()) return {};
  if (!it->is_string()) {
    ok = false;
    return {};
  }
  return it->get<std::string>();
}

void setConsent(UsageState& state, const Settings& settings) {
  state.consent[FeatureUpdateCheck] = settings.updateCheck;
  state.consent[FeatureUsageStats] = settings.usageStats;
  state.consent[FeatureCrashReports] = settings.crashReports;
}

Json loadQueueFile(const std::string& path) {
  // Read at start: a pipe, a folder or a huge file starts an empty queue at
  // once, with the cause in the log.
  std::string text, why;
  if (!readOptionalFile(path, kSideFileMaxBytes, text, &why)) {
    if (!why.empty()) logMessage("usage queue not read: %s", why.c_str());
    return Json::array();
  }
  // With exceptions off, malformed text parses to a discarded value, which is not an array and so
  // becomes an empty queue.
  Json queue = Json::parse(text, nullptr, false);
  return queue.is_array() ? queue : Json::array();
}

// "scale 1.25" of the first display line, the primary monitor; 1 without one.
float primaryDisplayScale(const std::vector<std::string>& lines) {
  if (lines.empty()) return 1.0f;
  const size_t at = lines.front().find("scale ");
  float scale = 1.0f;
  // The 6 skips "scale " itself, so that "scale 1.25" reads as 1.25.
  if (at == std::string::npos || std::sscanf(lines.front().c_str() + at + 6, "%f", &scale) != 1)
    return 1.0f;
  return scale;
}

}  // namespace

bool usageSuppressedByEnvironment() {
  return std::getenv("TARVANE_HIDDEN") || std::getenv("TARVANE_SCRIPT") ||
         std::getenv("TARVANE_NO_DIALOGS");
}

std::string usageQueuePath() {
  // Must not lock: sendUsageAndCheckUpdate calls this while holding the mutex.
  AppConfig* config = usage().config;
  return config ? config->paths.support + "/telemetry-queue.json" : std::string();
}

Json systemJson() {
  const SystemInfo info = querySystemInfo();
  const GlInfo& gl = glInfo();
  const AppConfig* config = usage().config;
  Json props = Json::object();
  props["os"] = info.osName;
  props["osVersion"] = info.version;
  props["arch"] = info.architecture;
  props["cpuThreads"] = info.hardwareThreads;
  // Whole gigabytes: 15.6 is reported as 16.
  props["ramGB"] = int64_t(std::llround(info.memoryGb));
  props["gpuVendor"] = gl.vendor;
  props["gpuRenderer"] = gl.renderer;
  props["glVersion"] = gl.version;
  props["displays"] = int64_t(info.displayLines.size());
  props["displayScale"] = double(primaryDisplayScale(info.displayLines));
  props["uiScale"] = double(config ? config->settings.uiScale : 1.0f);
  props["darkMode"] = config ? config->settings.darkMode : true;
  props["previousSessionCrashed"] = previousSessionUnclean();
  return props;
}

bool prepareTelemetry(AppConfig& config) {
  UsageState& state = usage();
  const bool suppressed = usageSuppressedByEnvironment();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.config = &config;
    state.suppressed = suppressed;
    state.start = std::chrono::steady_clock::now();
    setConsent(state, config.settings);
    // Events kept from earlier runs go out only while the user agrees.
    state.queue = !suppressed && config.settings.usageStats == 1
                      ? loadQueueFile(config.paths.support + "/telemetry-queue.json")
                      : Json::array();
  }
  if (suppressed) return false;
  // Saved at once, so that later runs find the same id. A suppressed run has returned by now and
  // makes none.
  if (config.settings.installId.empty()) {
    config.settings.installId = makeInstallId();
    config.saveSettings();
  }
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.installId = config.settings.installId;
  }
  // Queued whatever the consent, as queueing only fills memory; the lock above is released first
  // because queueUsageEvent takes it.
  queueUsageEvent("app_start", systemJson());
  // Crash reports do not count here: the sender thread does not upload them.
  return config.settings.usageStats == 1 || config.settings.updateCheck == 1;
}

void startTelemetry(AppConfig& config) {
  if (prepareTelemetry(config)) startUsageSender(4.0);
}

void setUsageConsent(const Settings& settings) {
  UsageState& state = usage();
  std::lock_guard<std::mutex> lock(state.mutex);
  // The sender tests consent just before each request, so a change made during its delay still
  // takes effect.
  setConsent(state, settings);
}

bool onlineFeatureAllowed(OnlineFeature feature) {
  // The range is tested before the value indexes consent, since an enum can be cast from any
  // int32_t.
  if (!active() || feature < FeatureUpdateCheck || feature > FeatureCrashReports) return false;
  UsageState& state = usage();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.consent[feature] == 1;
}

void countUsage(const std::string& key, int32_t amount) {
  if (!active()) return;
  UsageState& state = usage();
  std::lock_guard<std::mutex> lock(state.mutex);
  // A new key starts at 0. A negative amount subtracts through unsigned wraparound: 3 with -1
  // gives 2.
  state.counters[key] += uint32_t(amount);
}

void sampleFrameTime(double milliseconds) {
  if (!active()) return;
  UsageState& state = usage();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Counted before the draw below, so that the current frame is among those j can name.
  ++state.samplesSeen;
  if (state.sample.size() < kMaxFrameSample) {
    state.sample.push_back(float(milliseconds));
  } else {
    // Reservoir sampling keeps the sample spread over the whole run. At frame 40000, j falls in 0
    // to 39999, so the new time gets in about half the time, replacing the one in slot j.
    const uint64_t j = uint64_t(std::rand()) % state.samplesSeen;
    if (j < kMaxFrameSample) state.sample[size_t(j)] = float(milliseconds);
  }
}

// Tests neither consent nor suppression: sending and keeping the queue are decided later.
void queueUsageEvent(const std::string& name, Json props) {
  Json event = Json::object();
  event["name"] = name;
  event["t"] = int64_t(std::time(nullptr));
  event["props"] = std::move(props);
  UsageState& state = usage();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.queue.is_array()) state.queue = Json::array();
  state.queue.push_back(std::move(event));
  // Also trims a longer queue loaded from the file: 1200 events and a new one lose the first 201.
  if (state.queue.size() > kMaxQueuedEvents)
    state.queue.erase(state.queue.begin(),
                      state.queue.begin() + std::ptrdiff_t(state.queue.size() - kMaxQueuedEvents));
}

float frameTimePercentile(const std::vector<float>& sorted, double q) {
  if (sorted.empty()) return 0.0f;
  // The cap matters when q is 1, where the product equals the size. With 10 values and q 0.95,
  // floor(9.5) picks index 9, the largest.
  const size_t index = std::min(size_t(std::floor(double(sorted.size()) * q)), sorted.size() - 1);
  // To one decimal: 16.67 becomes 166.7, then 167, then 16.7.
  return float(std::round(double(sorted[index]) * 10.0) / 10.0);
}

void endTelemetrySession() {
  UsageState& state = usage();
  if (!state.config) return;
  const std::string path = usageQueuePath();
  if (state.suppressed) {
    std::remove(path.c_str());
    return;
  }
  Json props = Json::object();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - state.start).count();
    // Tenths of a minute: 95 s gives 15.83, rounded to 16, so 1.6.
    props["minutes"] = std::round(seconds / 6.0) / 10.0;
    Json counts = Json::object();
    for (const auto& [key, count] : state.counters) counts[key] = count;
    props["counts"] = counts;
    if (!state.sample.empty()) {
      // A copy is sorted, leaving the reservoir's slots as they were; frameTimePercentile needs
      // ascending order.
      std::vector<float> sorted = state.sample;
      std::sort(sorted.begin(), sorted.end());
      // A list of pairs that each start with a string becomes a JSON object. The count is of
      // frames seen, while the percentiles come from the kept sample.
      props["frames"] = {{"count", state.samplesSeen},
                         {"p50", double(frameTimePercentile(sorted, 0.5))},
                         {"p95", double(frameTimePercentile(sorted, 0.95))},
                         {"p99", double(frameTimePercentile(sorted, 0.99))}};
    }
  }
  // Outside the block above, because queueUsageEvent locks the same mutex.
  queueUsageEvent("session_end", std::move(props));
  std::lock_guard<std::mutex> lock(state.mutex);
  // Without consent nothing gathered in this run is kept for a later one.
  if (state.consent[FeatureUsageStats] != 1) {
    std::remove(path.c_str());
    return;
  }
  std::string error;
  if (!replaceFile(path, compact(state.queue), &error))
    logMessage("usage queue not kept: %s", error.c_str());
}

UpdateInfo latestRelease() {
  UsageState& state = usage();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.latest;
}

std::string usagePreviewText() {
  UsageState& state = usage();
  std::lock_guard<std::mutex> lock(state.mutex);
  Json body = Json::object();
  body["installId"] = state.config ? state.installId : std::string();
  body["version"] = kVersionText;
  body["os"] = kApiOs;
  body["events"] = state.queue.is_array() ? state.queue : Json::array();
  // Counters become an event only at the end of the session, so the preview shows them apart from
  // the queued events.
  if (!state.counters.empty()) {
    Json counts = Json::object();
    for (const auto& [key, count] : state.counters) counts[key] = count;
    body["thisSessionSoFar"] = counts;
  }
  return body.dump(2, ' ', false, Json::error_handler_t::replace);
}

void startUsageSender(double delaySeconds) {
  // exchange sets the flag and returns its old value in one step, so of two simultaneous callers
  // only one starts a thread.
  if (usage().senderRunning.exchange(true)) return;
  std::thread([delaySeconds] { sendUsageAndCheckUpdate(delaySeconds); }).detach();
}

bool usageSenderRunning() { return usage().senderRunning; }

void sendUsageAndCheckUpdate(double delaySeconds) {
  UsageState& state = usage();
  if (delaySeconds > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(delaySeconds));
  if (onlineFeatureAllowed(FeatureUsageStats)) {
    Json events;
    std::string installId;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      // Copied so that the mutex is free during the request; countUsage and sampleFrameTime would
      // otherwise wait for the network.
      events = state.queue.is_array() ? state.queue : Json::array();
      installId = state.installId;
    }
    if (!events.empty() && !installId.empty()) {
      const Json body = {
          {"installId", installId}, {"version", kVersionText}, {"os", kApiOs}, {"events", events}};
      const HttpResult result =
          httpsRequest("POST", apiBase() + "/v1/events", compact(body), "application/json", 15);
      if (success(result)) {
        std::lock_guard<std::mutex> lock(state.mutex);
        // Events queued during the request stay for the end of the run.
        const size_t sent = std::min(events.size(), state.queue.size());
        state.queue.erase(state.queue.begin(), state.queue.begin() + std::ptrdiff_t(sent));
        // The file may still hold events from an earlier run that have now been sent; left there,
        // they would be sent again if this run ended without endTelemetrySession.
        std::remove(usageQueuePath().c_str());
      } else {
        logMessage("usage statistics not sent (%d %s); kept for later", int(result.status),
                   result.error.c_str());
      }
    }
  }
  // Independent of the upload above: a failed upload does not stop the check.
  if (onlineFeatureAllowed(FeatureUpdateCheck)) {
    const std::string url =
        apiBase() + "/v1/latest?version=" + kVersionText + "&os=" + std::string(kApiOs);
    const HttpResult result = httpsRequest("GET", url, "", "", 10);
    if (success(result)) {
      const Json answer = Json::parse(result.body, nullptr, false);
      bool ok = answer.is_object();
      UpdateInfo info;
      if (ok) {
        info.version = stringOr(answer, "version", ok);
        info.url = stringOr(answer, "url", ok);
        info.notes = stringOr(answer, "notes", ok);
      }
      // A field of the wrong type leaves the previous release in place; a missing one is accepted
      // as empty.
      if (ok) {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.latest = info;
      }
    }
  }
  // Every return path must come through here, or startUsageSender would start no further thread.
  state.senderRunning = false;
}

std::string crashReportBody(const std::string& path) {
  const SystemInfo info = querySystemInfo();
  const GlInfo& gl = glInfo();
  std::string installId;
  {
    UsageState& state = usage();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.config) installId = state.installId;
  }
  // The crashed run's own log went beside its report; a report without one
  // (written by an older version) goes with the owner's previous log.
  std::string crashLog = crashLogPath(path);
  // With an error code exists does not throw; a failed test counts as no log.
  std::error_code ec;
  if (!std::filesystem::exists(crashLog, ec))
    crashLog = diagnosticsRoot() + "/Logs/tarvane.prev.log";
  const Json body = {
      {"installId", installId},
      {"version", kVersionText},
      {"os", kApiOs},
      {"osVersion", info.version},
      {"arch", info.architecture},
      {"gpu", gl.vendor + " | " + gl.renderer + " | " + gl.version},
      {"report", scrubUserPaths(fileTail(path, kCrashTailBytes))},
      {"log", scrubUserPaths(fileTail(crashLog, kCrashTailBytes))},
  };
  // fileTail cuts at a byte, possibly inside a character; compact then writes U+FFFD for the
  // broken bytes.
  return compact(body);
}

void sendCrashReport(const std::string& path, std::function<void(bool)> done) {
  std::string body = crashReportBody(path);
  // The thread owns the body and the callback, since it can outlive the caller's arguments. done
  // therefore runs on this thread, not the caller's.
  std::thread([body = std::move(body), done = std::move(done)] {
    uploadCrashReport(body, done);
  }).detach();
}

void uploadCrashReport(const std::string& body, const std::function<void(bool)>& done) {
  const HttpResult result =
      httpsRequest("POST", apiBase() + "/v1/crash", body, "application/json", 20);
  const bool sent = success(result);
  logMessage("crash report %s (%d)", sent ? "sent" : "not sent", int(result.status));
  if (done) done(sent);
}

Json usageQueue() {
  UsageState& state = usage();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.queue;
}

// senderRunning is left alone, as the sender clears it itself; start is set anew by
// prepareTelemetry.
void resetUsageState() {
  UsageState& state = usage();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.counters.clear();
  state.queue = Json::array();
  state.sample.clear();
  state.samplesSeen = 0;
  state.config = nullptr;
  state.suppressed = false;
  state.installId.clear();
  state.latest = UpdateInfo{};
  for (int32_t& value : state.consent) value = -1;
}

}  // namespace tarvane
