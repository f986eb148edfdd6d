#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "opendrive/odr_writer.h"
#include "validate/validator.h"

namespace tarvane {

namespace {

constexpr double kFitTolerance = 0.05;

// The system's folder for temporary files; empty when it names none.
std::string temporaryFolder() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::string() : dir.string();
}

void exportFailed(std::vector<Finding>& findings, const std::string& error) {
  addFinding(findings, 0, "odr-export", "OpenDRIVE export failed: " + error, 0, 0, vec3(0.0f));
}

}  // namespace

void checkOpenDriveRoundTrip(const Network& network, const GeoCache& cache,
                             std::vector<Finding>& findings) {
  // A file of its own, created exclusively: a fixed name in a shared folder
  // could be redirected by a planted link, and two runs would clash.
  const std::string dir = temporaryFolder();
  if (dir.empty()) {
    exportFailed(findings, "no folder for temporary files");
    return;
  }
  std::string path = dir + "/tarvane_validate_XXXXXX.xodr";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = mkstemps(name.data(), 5);
  if (fd < 0) {
    exportFailed(findings,
                 "cannot create a temporary file in " + dir + ": " + std::strerror(errno));
    return;
  }
  close(fd);
  path = name.data();

  OdrOptions options;
  options.revMinor = 6;
  OdrStats stats;
  std::string error;
  const bool written = exportOpenDrive(network, cache, path, &error, &stats, options);
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (!written) {
    exportFailed(findings, error);
    return;
  }
  if (stats.maxDeviation > kFitTolerance)
    addFinding(findings, 1, "odr-fit",
               formatMessage("OpenDRIVE: a reference line is up to %.0f cm off its road (curves "
                             "fitted as lines / arcs / spirals).",
                             stats.maxDeviation * 100.0),
               0, 0, vec3(0.0f));
  // Reading the file back needs an OpenDRIVE reader, which this build lacks.
}

}  // namespace tarvane
