#pragma once

#include <string>

#include "import/heightmap_import.h"

namespace tarvane {

// The "Import heightmap" modal (import/ui/heightmap_import_modal.cpp). Not per
// document: the options keep the user's last values while the program runs,
// and a chosen file opens the modal on the next frame over whatever map is open.
struct HeightmapImportModal {
  HeightmapImportOptions options;
  std::string path;        // the file the dialog chose
  bool requested = false;  // opens the modal on the next frame
};

}  // namespace tarvane
