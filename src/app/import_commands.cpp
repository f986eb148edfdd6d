#include "app/import_commands.h"

#include <cstdio>
#include <string>

#include "app/windowless.h"
#include "files/map_file.h"
#include "import/odr_import.h"
#include "model/network.h"

namespace tarvane {

int importOdrCommand(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tarvane --import-xodr <in.xodr> <out.json>\n");
    return 2;
  }
  Network net;
  OdrImportStats stats;
  std::string error;
  // The map saver writes through a temporary file: a failure leaves no output.
  if (!importOpenDrive(net, argv[2], &error, &stats) || !saveMapFile(net, argv[3], &error)) {
    std::fprintf(stderr, "import failed: %s\n", error.c_str());
    return 1;
  }
  std::printf("imported %d roads, %d junctions (%d skipped) -> %s\n", stats.roads, stats.junctions,
              stats.skipped, argv[3]);
  return 0;
}

// Stubs: these importers come later.
int importOsmCommand(int, char**) { return commandNotAvailable("--import-osm"); }
int importHeightmapCommand(int, char**) { return commandNotAvailable("--import-heightmap"); }

}  // namespace tarvane
