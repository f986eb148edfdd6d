/*
 * Gives the usage-statistics calls empty bodies, so calling them changes nothing.
 */
#include "diag/telemetry.h"

namespace tarvane {

void startTelemetry(AppConfig&) {}
void countUsage(const std::string&, int32_t) {}
void sampleFrameTime(double) {}
void endTelemetrySession() {}

}  // namespace tarvane
