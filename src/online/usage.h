#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tarvane {

struct AppConfig;
struct Settings;

// Usage statistics of a run with a window, the update check and the crash
// upload. Nothing leaves the machine without the user's consent: each of
// the three requests is sent only while its Settings value is 1, and never
// in a suppressed run (TARVANE_HIDDEN, TARVANE_SCRIPT or TARVANE_NO_DIALOGS
// set). Process-wide state under its own mutex.

// The latest release as the update check found it; empty until it answers.
struct UpdateInfo {
  std::string version;
  std::string url;
  std::string notes;
};

// The three online features, each switched by a Settings value.
enum OnlineFeature : int32_t { FeatureUpdateCheck, FeatureUsageStats, FeatureCrashReports };

// Whether one of TARVANE_HIDDEN, TARVANE_SCRIPT, TARVANE_NO_DIALOGS is set.
bool usageSuppressedByEnvironment();

// Called once by the shell with the window up: reads the kept queue (only
// when usage statistics are on), makes the install id, queues "app_start"
// and, when an online feature is on, starts the sender after 4 s.
void startTelemetry(AppConfig& config);
// startTelemetry without the sender, for callers that run it themselves.
// True when the sender should start.
bool prepareTelemetry(AppConfig& config);
// Copies the consent values the sender and the crash upload read; the
// Settings page calls it after a switch.
void setUsageConsent(const Settings& settings);
// Started, not suppressed, and the feature's consent value is 1.
bool onlineFeatureAllowed(OnlineFeature feature);

void countUsage(const std::string& key, int32_t amount);
void sampleFrameTime(double milliseconds);
void queueUsageEvent(const std::string& name, nlohmann::json props);
// At shutdown: queues "session_end" and keeps the queue for the next run
// when usage statistics are on; otherwise removes the queue file.
void endTelemetrySession();

UpdateInfo latestRelease();
// What "Show what is sent" shows: the next events body, indented.
std::string usagePreviewText();
// Builds the crash body on this thread and uploads it on a detached one;
// done (may be empty) gets whether it was accepted. Tests no consent: the
// caller decides.
void sendCrashReport(const std::string& path, std::function<void(bool)> done);

std::string usageQueuePath();
nlohmann::json systemJson();
// Single-precision percentile q of a sorted sample, to 0.1 ms.
float frameTimePercentile(const std::vector<float>& sorted, double q);
// Starts the sender thread once at a time.
void startUsageSender(double delaySeconds);
bool usageSenderRunning();
// The thread bodies, callable synchronously.
void sendUsageAndCheckUpdate(double delaySeconds);
void uploadCrashReport(const std::string& body, const std::function<void(bool)>& done);
// The crash-report body of a crash text.
std::string crashReportBody(const std::string& path);

// What a test sees after the run: the queue and the counters.
nlohmann::json usageQueue();
// Back to not started, queue and counters empty; for tests.
void resetUsageState();

}  // namespace tarvane
