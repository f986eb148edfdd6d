#include "app/import_commands.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/windowless.h"
#include "export/output_guard.h"
#include "files/map_file.h"
#include "import/heightmap_import.h"
#include "import/odr_import.h"
#include "import/osm_import.h"
#include "model/network.h"
#include "render/asset_catalog.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace {

// An import never writes over the file it reads: the output is checked
// (links and other spellings included) before anything is read or written.
bool outputSparesSource(const char* output, const char* source, const char* prefix) {
  if (!sameExistingFile(output, source)) return true;
  std::fprintf(stderr, "%scannot write %s: it is the file being imported\n", prefix, output);
  return false;
}

}  // namespace

int importOdrCommand(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tarvane --import-xodr <in.xodr> <out.json>\n");
    return 2;
  }
  if (!outputSparesSource(argv[3], argv[2], "import failed: ")) return 1;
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
  for (const std::string& note : stats.notes) std::printf("  note: %s\n", note.c_str());
  return 0;
}

int importOsmCommand(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tarvane --import-osm <in.osm> <out.json>\n");
    return 2;
  }
  if (!outputSparesSource(argv[3], argv[2], "import failed: ")) return 1;
  // No settings are read on this path, so packs without a verified licence stay out.
  AssetCatalog::scan(resourceRoot() + "/assets");
  Network net;
  const OsmImportOptions options;
  OsmImportStats stats;
  std::string error;
  if (!importOsm(net, argv[2], options, &error, &stats) || !saveMapFile(net, argv[3], &error)) {
    std::fprintf(stderr, "import failed: %s\n", error.c_str());
    return 1;
  }
  std::printf(
      "imported %d roads, %d junctions (%d signalised), %d roundabouts, %d speed signs; "
      "%.0f x %.0f m -> %s\n",
      stats.roads, stats.junctions, stats.signalised, stats.roundabouts, stats.speedSigns,
      stats.width, stats.depth, argv[3]);
  return 0;
}

int importHeightmapCommand(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: tarvane --import-heightmap <map.json> <heightmap.png|.r16> <out.json> "
                 "[minHeight maxHeight]\n");
    return 2;
  }
  // The map itself may be written over: that is an update of its ground.
  if (!outputSparesSource(argv[4], argv[3], "heightmap import failed: ")) return 1;
  HeightmapImportOptions options;
  // A lone minimum is ignored: both heights or neither.
  if (argc >= 7) {
    options.minHeight = float(std::atof(argv[5]));
    options.maxHeight = float(std::atof(argv[6]));
  }
  Network net;
  HeightmapImportRange range;
  std::string error;
  if (!loadMapFile(net, argv[2], &error) ||
      !importHeightmap(net, argv[3], options, &error, &range) ||
      !saveMapFile(net, argv[4], &error)) {
    std::fprintf(stderr, "heightmap import failed: %s\n", error.c_str());
    return 1;
  }
  // The written samples' own range: the terrain's range always holds 0.
  std::printf("terrain %.1f .. %.1f m -> %s\n", range.lowest, range.highest, argv[4]);
  return 0;
}

}  // namespace tarvane
