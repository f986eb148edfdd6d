#pragma once

#include <cstdint>
#include <string>

namespace tarvane {

struct AppConfig;

// Usage statistics of a run with a window. Nothing is counted or sent yet:
// these are the calls the shell and the panels make, with empty bodies until
// the online features and the user's consent arrive.
void startTelemetry(AppConfig& config);
void countUsage(const std::string& key, int32_t amount);
void sampleFrameTime(double milliseconds);
void endTelemetrySession();

}  // namespace tarvane
