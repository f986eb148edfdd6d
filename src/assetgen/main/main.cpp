// Lays out the resource root beside the program at build time: the asset
// packs the program ships (drawn and modelled here), the fonts and the
// sample maps, and the notices of what it ships and links.
#include <cstdio>
#include <cstring>
#include <string>

#include "assetgen/resource_layout.h"

int main(int argc, char** argv) {
  tarvane::LayoutSources sources;
  std::string root;
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* key = argv[i];
    const char* value = argv[i + 1];
    if (std::strcmp(key, "--root") == 0)
      root = value;
    else if (std::strcmp(key, "--samples") == 0)
      sources.samples = value;
    else if (std::strcmp(key, "--fonts") == 0)
      sources.fonts = value;
    else if (std::strcmp(key, "--font-copyright") == 0)
      sources.fontCopyright = value;
    else if (std::strcmp(key, "--licences") == 0)
      sources.licences = value;
    else if (std::strcmp(key, "--package-docs") == 0)
      sources.packageDocs = value;
  }
  if (root.empty() || sources.samples.empty() || sources.fonts.empty() ||
      sources.fontCopyright.empty() || sources.licences.empty() || sources.packageDocs.empty() ||
      argc % 2 == 0) {
    std::fprintf(stderr,
                 "usage: tarvane_assets --root <folder> --samples <folder> --fonts <folder> "
                 "--font-copyright <file> --licences <folder> --package-docs <folder>\n");
    return 2;
  }
  std::string error;
  if (!tarvane::layOutResources(root, sources, &error)) {
    std::fprintf(stderr, "tarvane_assets: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
