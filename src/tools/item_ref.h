#pragma once

#include <cstdint>

#include "model/types.h"

namespace tarvane {

// The kind of a map item named by an ItemRef or a PickHit.
enum ItemKind : int32_t {
  ItemNone = 0,
  ItemNode = 1,
  ItemRoad = 2,
  ItemCurvePoint = 3,
  ItemDecal = 4,
  ItemProp = 5,
  ItemSign = 6,
  ItemLane = 7,
  ItemPier = 8,
  ItemTunnel = 9,
  ItemBarrier = 10,
  ItemArea = 11,
};

// One map item: a selection, a hover or a drag target. The index is the
// control point or lane where the kind has one, else -1.
struct ItemRef {
  int32_t kind = ItemNone;
  uint32_t id = 0;
  int32_t index = -1;

  bool operator==(const ItemRef&) const = default;
};

// What a picker hit. Its first three fields form an ItemRef, so a hit
// becomes a selection or a hover by copying them.
struct PickHit {
  int32_t kind = ItemNone;
  uint32_t id = 0;
  int32_t index = -1;
  vec3 point{0.0f};  // the hit point, metres
  float s = 0.0f;    // along and across the road for road-bound hits
  float t = 0.0f;
  float dist = 1e30f;  // from the ray origin; 1e30 when nothing was hit

  ItemRef ref() const { return {kind, id, index}; }
};

// A pick ray in world metres.
struct Ray {
  vec3 origin{0.0f};
  vec3 dir{0.0f, -1.0f, 0.0f};  // unit length

  // Where the ray crosses the horizontal plane y = height; false when it
  // runs parallel to it or the crossing lies behind the origin.
  bool atHeight(float height, vec3& point) const;
};

}  // namespace tarvane
