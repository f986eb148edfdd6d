#pragma once

namespace tarvane {

// The bold face the sign pictures are drawn with.
inline const char* const kFont = "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf";

}  // namespace tarvane
