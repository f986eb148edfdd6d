#pragma once

#include "drive/drive_world.h"

namespace tarvane {

struct ModelCache;

// The drive world's model hooks answered from the renderer's loaded models.
ModelBoundsHook driveModelBounds(ModelCache& models);
// The band is ceil(8 h / height) - 1 within 0..7; false for a missing model,
// a flat one or an empty band.
ModelSliceHook driveModelSlice(ModelCache& models);

// Hides and captures the cursor (raw motion where there is any) and takes
// the mouse from the interface, or gives both back; a repeat does nothing.
void applyDriveCursor(bool captured);

}  // namespace tarvane
