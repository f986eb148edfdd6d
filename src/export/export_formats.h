#pragma once

#include <cstdint>

namespace tarvane {

// The export formats in menu order; the File menu and the command list show
// the same names.
inline constexpr int32_t kExportFormatCount = 12;

// The menu name of format 0 to 11 ("glTF binary (.glb)..."); "" beyond.
const char* exportFormatName(int32_t index);
// The title of the format in the Export popup's combo; "" beyond 0 to 11.
const char* exportFormatTitle(int32_t index);
// The extension the format's path ends in (".glb", ".semantics.json"); ""
// beyond 0 to 11.
const char* exportFormatExtension(int32_t index);
// The File menu starts a new group at this format.
bool exportGroupStartsAt(int32_t index);

}  // namespace tarvane
