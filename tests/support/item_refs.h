#pragma once

#include <cstdint>

#include "tools/item_ref.h"

namespace tarvane {

// References to a node and to a road's curve point, as the tests write them.
inline ItemRef nodeRef(uint32_t id) { return ItemRef{ItemNode, id, -1}; }
inline ItemRef pointRef(uint32_t road, int32_t i) { return ItemRef{ItemCurvePoint, road, i}; }

}  // namespace tarvane
