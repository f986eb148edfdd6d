#pragma once

namespace tarvane {

// Makes appMain's windowed runs open the editor window.
void installWindowedApp();

}  // namespace tarvane
