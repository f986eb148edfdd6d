#pragma once

namespace tarvane {

// "--import-xodr <in.xodr> <out.json>", "--import-osm <in.osm> <out.json>" and
// "--import-heightmap <map.json> <heightmap> <out.json> [min max]": turn their
// input into a map file. Each returns the exit code.
int importOdrCommand(int argc, char** argv);
int importOsmCommand(int argc, char** argv);
int importHeightmapCommand(int argc, char** argv);

}  // namespace tarvane
