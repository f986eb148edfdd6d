/*
 * Builds ready-made lane profiles, each from a list of lanes running left to right and a list of
 * marks for the boundaries around them. laneOfType makes a lane, addLanePreset turns lanes and
 * marks into a named profile and appends it, and builtinLanePresets calls both in a fixed order. A
 * preset with n lanes lists n + 1 marks, since the two outer boundaries count as well.
 */
#include "model/lane_presets.h"

#include <utility>

#include "model/enums.h"

namespace tarvane {

ProfileLane laneOfType(int32_t type, float width, int32_t dir) {
  ProfileLane lane;
  lane.type = type;
  lane.width = width;
  lane.dir = dir;
  // The height is copied once, so a caller that changes type afterwards has to set height itself;
  // fields not set here keep ProfileLane's defaults.
  lane.height = laneType(type)->height;
  return lane;
}

void addLanePreset(std::vector<Profile>& list, std::string name, std::vector<ProfileLane> lanes,
                   std::vector<int32_t> marks) {
  Profile p;
  p.name = std::move(name);
  p.lanes = std::move(lanes);
  p.marks = std::move(marks);
  // The profile is fitted to its lanes, so lanes and marks have to be in place first.
  p.fitToLanes();
  list.push_back(std::move(p));
}

std::vector<Profile> builtinLanePresets() {
  auto L = laneOfType;
  const ProfileLane walk25 = L(LaneSidewalk, 2.5f, 0);
  const ProfileLane walk30 = L(LaneSidewalk, 3.0f, 0);
  const ProfileLane walk20 = L(LaneSidewalk, 2.0f, 0);
  const ProfileLane hwLeft = L(LaneDriving, 3.7f, -1);
  const ProfileLane hwRight = L(LaneDriving, 3.7f, 1);

  std::vector<Profile> list;
  // Mark i lies to the left of lane i, so the 9 here is on boundary 2, between the two driving
  // lanes. Callers give the first entry a special role, so new presets belong after it.
  addLanePreset(list, "2-lane street",
                {walk25, L(LaneDriving, 3.5f, -1), L(LaneDriving, 3.5f, 1), walk25},
                {0, 0, 9, 0, 0});
  addLanePreset(list, "Residential + parking",
                {walk20, L(LaneParking, 2.3f, -1), L(LaneDriving, 3.2f, -1),
                 L(LaneDriving, 3.2f, 1), L(LaneParking, 2.3f, 1), walk20},
                {0, 0, 1, 8, 1, 0, 0});
  addLanePreset(list, "Avenue 4-lane divided",
                {walk30, L(LaneDriving, 3.5f, -1), L(LaneDriving, 3.5f, -1), L(LaneMedian, 2.5f, 0),
                 L(LaneDriving, 3.5f, 1), L(LaneDriving, 3.5f, 1), walk30},
                {0, 0, 2, 0, 0, 2, 0, 0});
  addLanePreset(list, "One-way 2-lane",
                {walk25, L(LaneDriving, 3.5f, 1), L(LaneDriving, 3.5f, 1), walk25},
                {0, 0, 2, 0, 0});
  // The widths add up to 29.8 m: 2.5 + 3 x 3.7 + 1.0 on each side of the 0.6 m barrier. Lanes and
  // marks mirror around the barrier, so a change on one side needs its twin.
  addLanePreset(list, "Highway 3+3",
                {L(LaneShoulder, 2.5f, 0), hwLeft, hwLeft, hwLeft, L(LaneShoulder, 1.0f, 0),
                 L(LaneBarrier, 0.6f, 0), L(LaneShoulder, 1.0f, 0), hwRight, hwRight, hwRight,
                 L(LaneShoulder, 2.5f, 0)},
                {0, 1, 2, 2, 7, 0, 0, 7, 2, 2, 1, 0});
  addLanePreset(list, "Country road",
                {L(LaneVerge, 1.5f, 0), L(LaneShoulder, 0.6f, 0), L(LaneDriving, 3.2f, -1),
                 L(LaneDriving, 3.2f, 1), L(LaneShoulder, 0.6f, 0), L(LaneVerge, 1.5f, 0)},
                {0, 0, 1, 2, 1, 0, 0});
  addLanePreset(list, "Bike boulevard",
                {walk25, L(LaneBike, 1.8f, -1), L(LaneDriving, 3.2f, -1), L(LaneDriving, 3.2f, 1),
                 L(LaneBike, 1.8f, 1), walk25},
                {0, 0, 1, 8, 1, 0, 0});
  addLanePreset(list, "Bus corridor",
                {walk30, L(LaneBus, 3.5f, -1), L(LaneDriving, 3.5f, -1), L(LaneHatched, 1.2f, 0),
                 L(LaneDriving, 3.5f, 1), L(LaneBus, 3.5f, 1), walk30},
                {0, 0, 1, 7, 7, 1, 0, 0});
  addLanePreset(list, "Ramp 1-lane",
                {L(LaneShoulder, 1.0f, 0), L(LaneDriving, 4.0f, 1), L(LaneShoulder, 1.0f, 0)},
                {0, 1, 1, 0});
  addLanePreset(list, "3-lane with centre turn",
                {walk25, L(LaneDriving, 3.4f, -1), L(LaneCentreTurn, 3.6f, 0),
                 L(LaneDriving, 3.4f, 1), walk25},
                {0, 1, 10, 11, 1, 0});
  addLanePreset(list, "Tram street",
                {walk30, L(LaneDriving, 3.5f, -1), L(LaneTram, 3.2f, -1), L(LaneTram, 3.2f, 1),
                 L(LaneDriving, 3.5f, 1), walk30},
                {0, 0, 2, 1, 2, 0, 0});
  // Direction 0 sets no way of travel; Road::laneDirection reads it as 1.
  addLanePreset(list, "Alley", {L(LaneDriving, 4.5f, 0)}, {0, 0});
  addLanePreset(list, "Driveway", {L(LaneDriving, 3.0f, 0)}, {0, 0});
  addLanePreset(list, "Parking aisle",
                {L(LaneParking, 5.0f, 0), L(LaneDriving, 6.0f, 0), L(LaneParking, 5.0f, 0)},
                {0, 1, 1, 0});
  addLanePreset(list, "Tram track",
                {L(LaneVerge, 0.8f, 0), L(LaneTram, 3.2f, 0), L(LaneVerge, 0.8f, 0)}, {0, 0, 0, 0});
  addLanePreset(list, "Footpath", {walk30}, {0, 0});
  return list;
}

}  // namespace tarvane
