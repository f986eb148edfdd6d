#include "opendrive/odr_export.h"

namespace tarvane {

// Catalogue signs are not exported yet, so no signal waits for an id.

void addCatalogueSigns(OdrExport&, const OdrStretch&, ORoad&) {}

void numberRemainingSignals(OdrExport&) {}

}  // namespace tarvane
