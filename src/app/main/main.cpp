#include "app/app_main.h"
#include "app/ui/app_window.h"

int main(int argc, char** argv) {
  tarvane::installWindowedApp();
  return tarvane::appMain(argc, argv);
}
