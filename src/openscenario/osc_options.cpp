/*
 * Keeps one set of export options per thread and clamps requested minors.
 */
#include "openscenario/osc_options.h"

namespace tarvane {

OscOptions& currentOscOptions() {
  thread_local OscOptions options;
  return options;
}

int32_t writtenOscMinor(int32_t minor) { return minor < 2 ? 2 : minor > 3 ? 3 : minor; }

}  // namespace tarvane
