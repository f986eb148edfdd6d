#pragma once

#include <cstdint>

#include "model/profile.h"

namespace tarvane {

class Editor;

// The lane profile editor's own state, shared by its uses in the Inspector
// and in the Roads panel. Per document.
struct ProfileEditorState {
  int32_t lane = 0;  // the lane selected in the editor
};

// Narrowest and widest lane the editor makes, metres.
inline constexpr float kProfileMinLane = 0.2f;
inline constexpr float kProfileMaxLane = 30.0f;

// The lane index held to the profile's lanes (0 without lanes).
int32_t clampProfileLane(const Profile& profile, int32_t lane);

// Boundary b (1 .. lane count) dragged d metres to the right. The right
// edge, or alone (Shift), resizes lane b - 1 only; an inner boundary moves
// width between its two lanes, never below the narrowest lane, so the total
// stays. A drag never moves a boundary against its own direction.
void dragProfileBoundary(Profile& profile, int32_t b, float d, bool alone);

// A new lane type takes that type's height; a type without traffic (Parking
// apart) loses the direction.
void setProfileLaneType(Profile& profile, int32_t lane, int32_t type);

// "+ Left" / "+ Right": a copy of the selected lane beside it with no line
// on the new boundary; the selection is the new lane.
void addProfileLane(Profile& profile, int32_t& lane, bool right);
// "<" (step -1) and ">" (+1): the lane record swaps with its neighbour;
// the boundary lines stay where they are.
void moveProfileLane(Profile& profile, int32_t& lane, int32_t step);
// False (nothing done) with fewer than two lanes.
bool deleteProfileLane(Profile& profile, int32_t& lane);

void clearProfileLines(Profile& profile);
// Lines by the lanes beside each boundary: none at the edges, beside raised
// lanes and between lanes without traffic; solid white between traffic and
// none; dashed white between traffic of one way, double yellow between
// opposite ways.
void autoProfileLines(Profile& profile);

// A boundary of the road's profile dragged as dragProfileBoundary does, the
// pinned boundary kept in place, the road marked. fieldStep as for the
// Inspector's fields; nothing without the road.
void dragRoadBoundary(Editor& editor, uint32_t road, int32_t b, float d, bool alone,
                      bool fieldStep);

// The undo step before an edit of a road's own profile; the draw template's
// profile is not part of the map and records none.
void recordProfileStep(Editor& editor, bool roadMode);

// The lane buttons under the selected lane and the profile's line buttons.
enum class ProfileButton : int32_t {
  AddLeft,
  AddRight,
  MoveLeft,
  MoveRight,
  Delete,
  ClearLines,
  AutoLines
};
// A button pressed, with its undo step in road mode. False, nothing done or
// recorded, when it cannot act: "<" on the first lane, ">" on the last, or
// "Delete" on the only one.
bool applyProfileButton(Editor& editor, Profile& profile, int32_t& lane, ProfileButton button,
                        bool roadMode);
// A lane's type, or the line on a boundary (0 the left edge), chosen from
// its list, with its undo step in road mode.
void chooseProfileLaneType(Editor& editor, Profile& profile, int32_t lane, int32_t type,
                           bool roadMode);
void chooseProfileLine(Editor& editor, Profile& profile, int32_t boundary, int32_t mark,
                       bool roadMode);

}  // namespace tarvane
