#include "openscenario/osc_options.h"

namespace tarvane {

OscOptions& currentOscOptions() {
  thread_local OscOptions options;
  return options;
}

}  // namespace tarvane
