/*
 * Holds the fixed table of road users and obstacles and finds its rows by id. The table is built
 * on the first request and stays unchanged, so references and pointers into it remain valid while
 * the program runs. Base kinds are named from a separate short array, whose entries must be ids of
 * the table and follow the order of BaseKind.
 */
#include "model/actor_kind.h"

#include <algorithm>

namespace tarvane {

namespace {

// The vehicle pack's folder inside the asset catalogue.
const std::string kVehicles = "vehicles/";

std::vector<ActorKind> buildKinds() {
  // Turns "sedan" into "vehicles/sedan.glb"; a null name becomes an empty path.
  auto model = [](const char* name) { return name ? kVehicles + name + ".glb" : std::string(); };
  struct Row {
    const char* id;
    const char* label;
    int32_t kind;
    const char* category;
    float length, width, height, maxSpeed, maxAcceleration, maxDeceleration, wheelbase;
    const char* model;
  };
  // The kind column holds BaseKind values and is independent of the category: the ambulance is
  // kind 6 but category "car". Pedestrians and obstacles have wheelbase 0, and obstacles have zero
  // driving limits as well.
  const Row rows[] = {
      {"car", "Car (sedan)", 0, "car", 4.6f, 1.9f, 1.5f, 69, 5, 9, 2.8f, "sedan"},
      {"suv", "SUV", 0, "car", 4.8f, 2.0f, 1.8f, 60, 4.5f, 9, 2.9f, "suv"},
      {"van", "Van", 0, "van", 5.2f, 2.0f, 2.3f, 45, 3.5f, 8, 3.2f, "van"},
      {"taxi", "Taxi", 0, "car", 4.6f, 1.9f, 1.5f, 60, 5, 9, 2.8f, "taxi"},
      {"truck", "Truck", 1, "truck", 10.0f, 2.5f, 3.5f, 30, 2, 7, 5.5f, "truck"},
      {"delivery", "Delivery truck", 1, "truck", 7.0f, 2.3f, 3.0f, 33, 2.5f, 7, 4.0f, "delivery"},
      {"bus", "Bus", 2, "bus", 12.0f, 2.55f, 3.2f, 28, 1.8f, 7, 6.5f, nullptr},
      {"motorbike", "Motorbike", 3, "motorbike", 2.2f, 0.8f, 1.4f, 60, 6, 9, 1.4f, nullptr},
      {"bicycle", "Bicycle", 4, "bicycle", 1.8f, 0.6f, 1.7f, 12, 2, 5, 1.1f, nullptr},
      {"ambulance", "Ambulance", 6, "car", 5.4f, 2.0f, 2.3f, 50, 4, 8, 3.2f, "ambulance"},
      {"police", "Police car", 6, "car", 4.8f, 1.9f, 1.6f, 69, 5.5f, 9.5f, 2.8f, "police"},
      {"firetruck", "Fire engine", 6, "truck", 9.0f, 2.5f, 3.3f, 35, 2.5f, 7, 5.0f, "firetruck"},
      {"pedestrian", "Pedestrian (adult)", 5, "pedestrian", 0.5f, 0.6f, 1.8f, 3.5f, 2, 4, 0,
       nullptr},
      {"child", "Pedestrian (child)", 5, "pedestrian", 0.4f, 0.5f, 1.2f, 3.0f, 2, 4, 0, nullptr},
      {"ncap-gvt", "Euro NCAP target car (GVT)", 0, "car", 4.02f, 1.82f, 1.43f, 40, 4, 9, 2.7f,
       "sedan"},
      {"ncap-ept", "Euro NCAP pedestrian target", 5, "pedestrian", 0.5f, 0.6f, 1.8f, 3.5f, 2, 4, 0,
       nullptr},
      {"ncap-ebt", "Euro NCAP cyclist target", 4, "bicycle", 1.9f, 0.6f, 1.7f, 12, 2, 5, 1.1f,
       nullptr},
      {"cone", "Traffic cone", 7, "obstacle", 0.35f, 0.35f, 0.7f, 0, 0, 0, 0, "cone"},
      {"barrel", "Barrel", 7, "obstacle", 0.6f, 0.6f, 0.9f, 0, 0, 0, 0, nullptr},
      {"box", "Box (lost load)", 7, "obstacle", 0.8f, 0.8f, 0.6f, 0, 0, 0, 0, "box"},
      {"debris", "Debris (tyre)", 7, "obstacle", 0.7f, 0.7f, 0.3f, 0, 0, 0, 0, "debris-tire"},
  };
  std::vector<ActorKind> kinds;
  // The values fill ActorKind by position, so both structs must keep the same order; two swapped
  // floats would still compile.
  for (const Row& r : rows)
    kinds.push_back({r.id, r.label, r.kind, r.category, r.length, r.width, r.height, r.maxSpeed,
                     r.maxAcceleration, r.maxDeceleration, r.wheelbase, model(r.model)});
  return kinds;
}

}  // namespace

const std::vector<ActorKind>& actorKinds() {
  static const std::vector<ActorKind> kinds = buildKinds();
  return kinds;
}

// Scans from the top, so with a repeated id the first row would win.
const ActorKind* findActorKind(const std::string& id) {
  for (const ActorKind& k : actorKinds())
    if (k.id == id) return &k;
  return nullptr;
}

// An out-of-range kind takes the nearest end: -1 gives "car" and 12 gives "cone". Raising
// kBaseKindCount needs a name added here, or the last entry is null.
const char* baseKindName(int32_t kind) {
  static const char* const names[kBaseKindCount] = {
      "car", "truck", "bus", "motorbike", "bicycle", "pedestrian", "ambulance", "cone"};
  return names[std::clamp(kind, 0, kBaseKindCount - 1)];
}

}  // namespace tarvane
