#include <cstdio>

#include "diag/log.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  // The windowed editor and the windowless commands are built in later steps.
  std::fprintf(stderr, "tarvane: the editor window is not available yet in this build\n");
  return 1;
}
