#include "app/import_commands.h"

#include "app/windowless.h"

namespace tarvane {

// Stub: the importers come with the import subsystem.
int importOdrCommand(int, char**) { return commandNotAvailable("--import-xodr"); }
int importOsmCommand(int, char**) { return commandNotAvailable("--import-osm"); }
int importHeightmapCommand(int, char**) { return commandNotAvailable("--import-heightmap"); }

}  // namespace tarvane
