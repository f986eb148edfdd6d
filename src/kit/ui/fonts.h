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

// The system fonts loadFonts looks for, first existing one taken. Tests
// replace the lists.
struct FontCandidates {
  std::vector<std::string> symbols;
  std::vector<std::string> cjk;
};
// The lists of the systems the program runs on.
FontCandidates systemFontCandidates();

// The fonts of one interface (interface_state.h): the faces, the system
// fonts looked for, and the CJK fallback file, read on the first load that
// finds one and kept: the atlas reads the merged faces from it.
struct InterfaceFonts {
  UiFonts faces;
  FontCandidates candidates = systemFontCandidates();
  std::vector<unsigned char> cjkBytes;
};

// Loads the faces from resourceRoot + "/resources/fonts/" into the current
// context's atlas at 15 px, each text face merged with the first symbol and
// CJK fonts found on the system. Missing faces fall back (see uiFonts); with
// nothing at all the built-in font serves. Never fails.
void loadFonts(const std::string& resourceRoot);
// The current context's faces, candidates and CJK bytes.
UiFonts& uiFonts();
FontCandidates& fontCandidates();
const std::vector<unsigned char>& cjkFontBytes();

}  // namespace tarvane
