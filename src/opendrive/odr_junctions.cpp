#include "opendrive/odr_export.h"

namespace tarvane {

// Road ends are not linked and junctions are not written yet.

void runNodePass(OdrExport&) {}

}  // namespace tarvane
