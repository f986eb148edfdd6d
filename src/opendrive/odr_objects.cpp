#include "opendrive/odr_export.h"

namespace tarvane {

// Tunnels, barriers, paint markings and areas are not exported yet.

void addRoadObjects(OdrExport&, const OdrStretch&, ORoad&) {}

void addRoadAreas(OdrExport&, const OdrStretch&, ORoad&) {}

}  // namespace tarvane
