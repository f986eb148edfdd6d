#include "app/image_commands.h"

#include "app/windowless.h"

namespace tarvane {

// Stub: the rasterisers, the sign atlas and model loading come later.
int imageCommand(int, char** argv) { return commandNotAvailable(argv[1]); }
int listAssetsCommand(int, char**) { return commandNotAvailable("--list-assets"); }

}  // namespace tarvane
