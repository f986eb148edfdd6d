#include "app/app_main.h"
#ifdef TARVANE_HAS_WINDOW
#include "app/ui/app_window.h"
#endif

int main(int argc, char** argv) {
  // A build without the windowed parts still runs every windowless command.
#ifdef TARVANE_HAS_WINDOW
  tarvane::installWindowedApp();
#endif
  return tarvane::appMain(argc, argv);
}
