#pragma once

// Where the shared sample files and fault reproducers lie: ../shared beside
// the checkout, or the folders the environment names.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvane {

// ../shared/<kind> beside the checkout, or the folder the environment
// variable names (a checkout elsewhere).
inline std::filesystem::path besideCheckout(const char* variable, const char* kind) {
  const char* named = std::getenv(variable);
  return named && *named ? std::filesystem::path(named)
                         : std::filesystem::path(TARVANE_SOURCE).parent_path() / "shared" / kind;
}

// ../shared/corpus beside the checkout, or the corpus TARVANE_CORPUS names;
// empty when it is not there (a private clone).
inline std::filesystem::path sharedCorpus(const char* folder) {
  const std::filesystem::path p = besideCheckout("TARVANE_CORPUS", "corpus") / folder;
  std::error_code ec;
  return std::filesystem::is_directory(p, ec) ? p : std::filesystem::path();
}

// A file of ../shared/faults beside the checkout (or of TARVANE_FAULTS);
// empty when it is not there.
inline std::filesystem::path sharedFault(const char* file) {
  const std::filesystem::path p = besideCheckout("TARVANE_FAULTS", "faults") / file;
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) ? p : std::filesystem::path();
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
