#pragma once

#include <string>
#include <vector>

struct ImFont;

namespace tarvane {

// The interface's four faces; the font atlas owns them. Null until loadFonts.
struct UiFonts {
  ImFont* regular = nullptr;  // also the default font
  ImFont* semiBold = nullptr;
  ImFont* bold = nullptr;
  ImFont* display = nullptr;  // titles
};

// Loads the faces from resourceRoot + "/resources/fonts/" into the current
// context's atlas at 15 px, each text face merged with the first symbol and
// CJK fonts found on the system. Missing faces fall back (see uiFonts); with
// nothing at all the built-in font serves. Never fails.
void loadFonts(const std::string& resourceRoot);
UiFonts& uiFonts();

// The system fonts loadFonts looks for, first existing one taken. Tests
// replace the lists.
struct FontCandidates {
  std::vector<std::string> symbols;
  std::vector<std::string> cjk;
};
FontCandidates& fontCandidates();
// The CJK fallback file, read on the first call that finds one and kept
// for the run: the atlas reads the merged faces from it.
const std::vector<unsigned char>& cjkFontBytes();

}  // namespace tarvane
