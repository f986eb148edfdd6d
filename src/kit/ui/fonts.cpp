#include "kit/ui/fonts.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "diag/input_file.h"
#include "kit/ui/interface_state.h"
#include "render/font_check.h"

namespace tarvane {

namespace {

namespace fs = std::filesystem;

constexpr float kFontPixels = 15.0f;

// This Dear ImGui bakes only the glyphs it is asked for (Latin-1 by
// default), so faces and symbol fallbacks name the blocks they serve: Latin,
// Greek, Cyrillic, punctuation, currency, letterlike signs, arrows, maths,
// technical signs, shapes, symbols and dingbats. Glyphs a font lacks are
// left to the next merged font.
const ImWchar kTextRanges[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x20CF, 0x2100,
    0x218F, 0x2190, 0x23FF, 0x25A0, 0x27BF, 0xFFFD, 0xFFFD, 0,
};

// An existence check that never throws: a path that cannot be queried
// counts as missing.
bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

std::string firstExisting(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates)
    if (fileExists(path)) return path;
  return {};
}

bool readBytes(const std::string& path, std::vector<unsigned char>& bytes) {
  return readInputFile(path, kFontFileMaxBytes, bytes, nullptr) && !bytes.empty();
}

// Adds a font file to the atlas. The file is read here rather than by the
// atlas, which treats an unreadable file as a programming error.
ImFont* addFontFile(const std::string& path, bool merge) {
  std::vector<unsigned char> bytes;
  if (!readBytes(path, bytes)) return nullptr;
  void* data = ImGui::MemAlloc(bytes.size());
  std::copy(bytes.begin(), bytes.end(), static_cast<unsigned char*>(data));
  ImFontConfig config;
  config.MergeMode = merge;
  config.FontDataOwnedByAtlas = true;
  std::snprintf(config.Name, sizeof config.Name, "%s, %.0fpx",
                fs::path(path).filename().string().c_str(), kFontPixels);
  return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(data, int(bytes.size()), kFontPixels, &config,
                                                    kTextRanges);
}

void mergeCjk(const std::vector<unsigned char>& bytes) {
  if (bytes.empty()) return;
  ImFontConfig config;
  config.MergeMode = true;
  config.FontDataOwnedByAtlas = false;
  std::snprintf(config.Name, sizeof config.Name, "CJK fallback, %.0fpx", kFontPixels);
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()), int(bytes.size()),
                                 kFontPixels, &config,
                                 io.Fonts->GetGlyphRangesChineseSimplifiedCommon());
}

// One text face with its fallbacks merged in; the symbol font alone when the
// face cannot be loaded; null when neither can.
ImFont* loadFace(const std::string& root, const char* file, const std::string& symbolPath) {
  const std::string path = root + "/resources/fonts/" + file;
  if (fileExists(path)) {
    if (ImFont* face = addFontFile(path, false)) {
      if (!symbolPath.empty()) addFontFile(symbolPath, true);
      mergeCjk(cjkFontBytes());
      return face;
    }
  }
  if (!symbolPath.empty()) return addFontFile(symbolPath, false);
  return nullptr;
}

std::vector<unsigned char>& cjkBytes() { return interfaceState().fonts.cjkBytes; }

}  // namespace

FontCandidates systemFontCandidates() {
  return {
      {"/System/Library/Fonts/Supplemental/Arial Unicode.ttf", "/Library/Fonts/Arial Unicode.ttf",
       "/System/Library/Fonts/Helvetica.ttc", "C:/Windows/Fonts/segoeui.ttf",
       "C:/Windows/Fonts/arial.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"C:/Windows/Fonts/msyh.ttc", "C:/Windows/Fonts/YuGothM.ttc", "C:/Windows/Fonts/meiryo.ttc",
       "C:/Windows/Fonts/malgun.ttf", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"}};
}

UiFonts& uiFonts() { return interfaceState().fonts.faces; }

FontCandidates& fontCandidates() { return interfaceState().fonts.candidates; }

const std::vector<unsigned char>& cjkFontBytes() { return cjkBytes(); }

void loadFonts(const std::string& resourceRoot) {
  const FontCandidates& candidates = fontCandidates();
  const std::string symbolPath = firstExisting(candidates.symbols);
  std::vector<unsigned char>& cjk = cjkBytes();
  if (cjk.empty()) {
    const std::string cjkPath = firstExisting(candidates.cjk);
    if (!cjkPath.empty() && !readBytes(cjkPath, cjk)) cjk.clear();
  }

  UiFonts& fonts = uiFonts();
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  fonts.regular = loadFace(resourceRoot, "OpenSans-Regular.ttf", symbolPath);
  ImFont* semiBold = loadFace(resourceRoot, "OpenSans-SemiBold.ttf", symbolPath);
  ImFont* bold = loadFace(resourceRoot, "OpenSans-Bold.ttf", symbolPath);
  if (!fonts.regular) fonts.regular = atlas->AddFontDefault();
  fonts.semiBold = semiBold ? semiBold : fonts.regular;
  fonts.bold = bold ? bold : fonts.semiBold;

  const std::string displayPath = resourceRoot + "/resources/fonts/Domine-Bold.ttf";
  ImFont* display = fileExists(displayPath) ? addFontFile(displayPath, false) : nullptr;
  fonts.display = display ? display : fonts.bold;
  ImGui::GetIO().FontDefault = fonts.regular;
}

}  // namespace tarvane
