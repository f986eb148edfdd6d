// Damaged fonts never reach the font reader; the signs go without texts.
#include "render/font_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/sign_atlas.h"
#include "render/sign_picture.h"
#include "render/test_fonts.h"
#include "support/font_fixtures.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A file that cannot be opened gives an empty vector, so the caller checks that the font exists
// first.
std::vector<uint8_t> readFont() {
  std::ifstream in(kFont, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The table's directory entry in a font's bytes; null when absent.
uint8_t* tableEntry(std::vector<uint8_t>& font, const char* tag) {
  // The table count is a big-endian 16-bit number at byte 4. Entries of 16 bytes follow from byte
  // 12, each starting with a four-letter tag that has no terminator, hence the explicit length.
  // The result points into the vector, so the vector must not grow while it is in use.
  const size_t tables = size_t(font[4]) << 8 | font[5];
  for (size_t i = 0; i < tables; ++i)
    if (std::string(reinterpret_cast<const char*>(&font[12 + 16 * i]), 4) == tag)
      return &font[12 + 16 * i];
  return nullptr;
}
// Each high byte is widened before its shift, as shifting a promoted int by 24 could reach the
// sign bit.
uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

TEST(FontCheck, DamagedFontsAreRefusedBeforeTheReader) {
  // The last case is twelve bytes that announce seven tables with no directory behind them. Its
  // length is given because the literal begins with a zero byte.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } handMade[] = {
      {"tables past the end", bytesOf(fontWithTablesPastItsEnd())},
      {"tables too short to read", bytesOf(fontDirectory(124, 4, 8))},
      {"directory cut short", bytesOf(fontWithTablesPastItsEnd().substr(0, 40))},
      {"header alone", bytesOf(std::string("\0\1\0\0\0\7", 6) + std::string(6, '\0'))},
  };
  TempFolder t;
  for (const auto& c : handMade) {
    EXPECT_FALSE(plausibleFont(c.bytes)) << c.name;
    SignFont font;
    EXPECT_FALSE(font.load(t.file("damaged.ttf", std::string(c.bytes.begin(), c.bytes.end()))))
        << c.name;
  }

  // Comes after the hand-made cases, so those run on machines without the font too.
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "fonts-open-sans is not installed";
  const std::vector<uint8_t> good = readFont();
  // The undamaged font has to pass, or the refusals below would prove nothing about the damage.
  ASSERT_TRUE(plausibleFont(good));
  std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
  std::vector<uint8_t> cff = good;
  // "OTTO" is the signature of fonts with CFF outlines.
  cff[0] = 'O', cff[1] = 'T', cff[2] = 'T', cff[3] = 'O';
  // More glyphs than the glyph index holds.
  std::vector<uint8_t> glyphs = good;
  // Byte 8 of a directory entry holds the table's offset in the file. The glyph count is at bytes
  // 4 and 5 of maxp, so it becomes 65535.
  uint8_t* maxp = glyphs.data() + be32(tableEntry(glyphs, "maxp") + 8);
  maxp[4] = maxp[5] = 0xff;
  // A glyph index entry far past the glyph table.
  std::vector<uint8_t> loca = good;
  uint8_t* index = loca.data() + be32(tableEntry(loca, "loca") + 8);
  // With 16-bit offsets these bytes are the second entry, with 32-bit ones the lower half of the
  // first.
  index[2] = index[3] = 0xff;
  for (const auto& [name, bytes] : {std::pair{"truncated", truncated}, std::pair{"CFF", cff},
                                    std::pair{"glyph count", glyphs}, std::pair{"loca", loca}})
    EXPECT_FALSE(plausibleFont(bytes)) << name;
}

TEST(FontCheck, SignsGoWithoutTextsAndOneLogLine) {
  TempFolder t;
  const std::string damaged = t.file("damaged.ttf", fontWithTablesPastItsEnd());
  testing::internal::CaptureStderr();
  const SignAtlas drawn = buildSignAtlas(damaged, 16);
  const std::string log = testing::internal::GetCapturedStderr();
  // The reference atlas is built after the capture has ended, so its own messages cannot mix with
  // the log compared below.
  EXPECT_EQ(drawn.pixels, buildSignAtlas(t / "missing.ttf", 16).pixels);
  EXPECT_EQ(log,
            "cannot use the sign font " + damaged + ": the signs are drawn without their texts\n");
}
