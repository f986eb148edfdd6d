#pragma once

// An OpenDRIVE text imported as the file "t.xodr" would be.

#include <string>

#include "import/odr_import.h"
#include "import/xodr_map.h"
#include "model/network.h"

namespace tarvane {

struct Imported {
  bool ok = false;
  Network net;
  OdrImportStats stats;
  std::string error;
};

inline Imported importText(const std::string& text) {
  Imported r;
  r.ok = importOpenDrive(r.net, readXodrText(text), "t.xodr", &r.error, &r.stats);
  return r;
}

}  // namespace tarvane
