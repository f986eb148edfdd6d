#pragma once

// Small OpenDRIVE documents written in the tests, and where the shared
// sample files lie.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/shared_files.h"

namespace tarvane {

inline std::string xodrDocument(const std::string& body, int revMinor = 6) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OpenDRIVE>\n<header revMajor=\"1\" "
         "revMinor=\"" +
         std::to_string(revMinor) + "\" name=\"test\"/>\n" + body + "</OpenDRIVE>\n";
}

// One 3.5 m lane either side of the centre lane.
inline const char* const kTwoLanes =
    "<lanes><laneSection s=\"0\">"
    "<left><lane id=\"1\" type=\"driving\" level=\"false\"><width sOffset=\"0\" a=\"3.5\" b=\"0\" "
    "c=\"0\" d=\"0\"/></lane></left>"
    "<center><lane id=\"0\" type=\"none\" level=\"false\"/></center>"
    "<right><lane id=\"-1\" type=\"driving\" level=\"false\"><width sOffset=\"0\" a=\"3.5\" "
    "b=\"0\" "
    "c=\"0\" d=\"0\"/></lane></right>"
    "</laneSection></lanes>";

// A road with the given planView content (geometry elements), and lanes.
inline std::string xodrRoad(const std::string& id, double length, const std::string& planView,
                            const std::string& lanes = kTwoLanes, const std::string& extra = "",
                            const std::string& attributes = "") {
  return "<road id=\"" + id + "\" length=\"" + std::to_string(length) + "\" junction=\"-1\"" +
         attributes + ">" + extra + "<planView>" + planView + "</planView>" + lanes + "</road>\n";
}

inline std::string xodrLine(double s, double x, double y, double hdg, double length) {
  return "<geometry s=\"" + std::to_string(s) + "\" x=\"" + std::to_string(x) + "\" y=\"" +
         std::to_string(y) + "\" hdg=\"" + std::to_string(hdg) + "\" length=\"" +
         std::to_string(length) + "\"><line/></geometry>";
}

// ../shared/corpus beside the checkout, or the corpus TARVANE_CORPUS names;
// empty when it is not there (a private clone).
inline std::filesystem::path sharedCorpus(const char* folder) {
  const std::filesystem::path p = besideCheckout("TARVANE_CORPUS", "corpus") / folder;
  std::error_code ec;
  return std::filesystem::is_directory(p, ec) ? p : std::filesystem::path();
}

// The corpus folder's files with the extension, sorted by path; none when
// the folder is not there.
inline std::vector<std::filesystem::path> sharedCorpusFiles(const char* folder,
                                                            const char* extension) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path corpus = sharedCorpus(folder);
  if (corpus.empty()) return files;
  for (const auto& entry : std::filesystem::directory_iterator(corpus))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace tarvane
