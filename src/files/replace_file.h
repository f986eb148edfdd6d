#pragma once

#include <string>
#include <vector>

namespace tarvane {

// Writes the text to a temporary file beside the target and renames it over
// the target, so a failure at any point leaves the old file whole and no
// temporary file behind. On failure the error gets "cannot open <path> for
// writing" or "cannot write <path>".
bool replaceFile(const std::string& path, const std::string& text, std::string* error = nullptr);

struct FileText {
  std::string path;
  std::string text;
};

// replaceFile for files that belong together: every text goes to a temporary
// file first, and the targets are replaced only when all of them were
// written, so a failure leaves every old file whole. A later text for the
// same path wins. On failure the error gets "cannot write <path>" of the
// file that failed.
bool replaceFiles(const std::vector<FileText>& files, std::string* error = nullptr);

}  // namespace tarvane
