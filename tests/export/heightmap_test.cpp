// The heightmap files: samples, range file, PNG layout, and the files as
// outside readers see them.
#include "export/heightmap.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "model/terrain.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Builds small and full-size terrains, exports them and checks the raw samples, the PNG and the
// JSON range file against each other. heightmapSamples is first tested on values worked out by
// hand and then serves as the reference for the files. The PNG is taken apart by the chunk reader
// here, inflated with zlib, decoded by stb_image and finally handed to outside tools. Heights are
// given row by row from the minimum Z, and an empty list leaves the terrain without samples. The
// fixed cell size and origin set here reappear in the expected range file.
Terrain terrainOf(int32_t resX, int32_t resZ, std::vector<float> heights) {
  Terrain t;
  t.resX = resX;
  t.resZ = resZ;
  t.cell = 2.0f;
  t.originX = -10.0f;
  t.originZ = -20.0f;
  if (!heights.empty()) {
    t.heights = SharedSamples::make(heights.size(), 0.0f);
    std::copy(heights.begin(), heights.end(), t.heights.mutableData());
  }
  return t;
}

// A 513 x 513 terrain with a slope, a bump and every sample distinct enough
// to catch swapped bytes or rows.
Terrain defaultTerrain() {
  // x runs fastest, so sample (x, z) lies at z * 513 + x, the order the files are checked in as
  // well.
  std::vector<float> h(513 * 513);
  for (int32_t z = 0; z < 513; ++z)
    for (int32_t x = 0; x < 513; ++x)
      h[size_t(z) * 513 + size_t(x)] =
          0.05f * float(x) - 0.03f * float(z) +
          8.0f * std::sin(float(x) * 0.02f) * std::cos(float(z) * 0.03f);
  return terrainOf(513, 513, h);
}

// Each char goes through uint8_t first: where char is signed, a byte such as 0x89 would otherwise
// spread its sign over the upper bits. The bytes 0, 0, 2, 1 give 513.
uint32_t bigEndian32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
         uint32_t(uint8_t(s[at + 2])) << 8 | uint32_t(uint8_t(s[at + 3]));
}

struct Chunk {
  std::string type;
  std::string data;
  bool crcOk = false;
};

// Stops at the first chunk that is cut short, so a damaged file shows up as a wrong number of
// chunks and never as a read past the end.
std::vector<Chunk> chunksOf(const std::string& png) {
  std::vector<Chunk> chunks;
  // The first chunk follows the 8-byte PNG signature.
  size_t at = 8;
  // A chunk has at least 12 bytes: 4 each for length, type and checksum, with the data between the
  // last two.
  while (at + 12 <= png.size()) {
    const uint32_t length = bigEndian32(png, at);
    if (at + 12 + length > png.size()) break;
    Chunk c;
    c.type = png.substr(at + 4, 4);
    c.data = png.substr(at + 8, length);
    // The checksum covers the type and the data but not the length field, hence the start at + 4
    // and the 4 added to the length.
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(png.data() + at + 4), uInt(4 + length));
    c.crcOk = uint32_t(crc) == bigEndian32(png, at + 8 + length);
    chunks.push_back(c);
    // The 13 data bytes of IHDR, for example, put the next chunk at 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  return chunks;
}

// Low byte first, the reverse of the order in the PNG: the bytes 0x00, 0x80 give 32768.
std::vector<uint16_t> r16Samples(const std::string& raw) {
  std::vector<uint16_t> s(raw.size() / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = uint16_t(uint8_t(raw[2 * i]) | uint8_t(raw[2 * i + 1]) << 8);
  return s;
}

}  // namespace

TEST(Heightmap, SamplesAndRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    std::vector<float> heights;  // 2 x 2
    // Expected is (height - min) / (max - min) * 65535, rounded. In the range case 0 lies half way
    // at 32767.5 and becomes 32768, while 5 gives 15 / 20 * 65535 = 49151.25 and becomes 49151.
    std::vector<uint16_t> samples;
    float min, max;
  } cases[] = {
      {"flat", {5.0f, 5.0f, 5.0f, 5.0f}, {0, 0, 0, 0}, 5.0f, 5.0f},
      {"no heights", {}, {0, 0, 0, 0}, 0.0f, 0.0f},
      {"range", {-10.0f, 0.0f, 10.0f, 5.0f}, {0, 32768, 65535, 49151}, -10.0f, 10.0f},
      // Within half a step of the maximum rounds up to it; beyond half a step does not.
      {"half step", {0.0f, 65534.5f, 65535.0f, 65534.4f}, {0, 65535, 65535, 65534}, 0.0f, 65535.0f},
      // Heights that are no numbers stay out of the range and give 0.
      {"not finite", {nan, 2.0f, inf, 4.0f}, {0, 0, 0, 65535}, 2.0f, 4.0f},
      {"nothing finite", {nan, -inf, inf, nan}, {0, 0, 0, 0}, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    // Equal minimum and maximum leave a span of 0 that cannot be divided by; such grids are
    // expected to give zeros only.
    const HeightmapSamples s = heightmapSamples(terrainOf(2, 2, c.heights));
    EXPECT_EQ(s.samples, c.samples) << c.name;
    // An exact comparison is right here, because the limits are heights of the grid itself and not
    // computed values.
    EXPECT_EQ(s.minHeight, c.min) << c.name;
    EXPECT_EQ(s.maxHeight, c.max) << c.name;
  }
}

TEST(Heightmap, ThreeFilesOfTheDefaultGrid) {
  TempFolder t;
  const Terrain terrain = defaultTerrain();
  const std::string path = t / "out/hm.png";  // out does not exist yet
  std::string error;
  ASSERT_TRUE(exportHeightmap(terrain, path, &error)) << error;

  const std::string raw = readBytes(t / "out/hm.r16");
  // 513 x 513 samples of 2 bytes, which leaves no room for a header.
  EXPECT_EQ(raw.size(), 526338u);
  const std::vector<uint16_t> samples = r16Samples(raw);
  EXPECT_EQ(samples, heightmapSamples(terrain).samples);

  const std::string png = readBytes(path);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const std::vector<Chunk> chunks = chunksOf(png);
  // Fatal on a mismatch, since the checks below index the three chunks.
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  // Width and height of 513 are 0x0201, followed by a bit depth of 16 and zeros for greyscale,
  // compression, filter method and no interlacing. The length 13 must be given, or the string
  // would end at its first zero byte.
  EXPECT_EQ(chunks[0].data, std::string("\0\0\x02\x01\0\0\x02\x01\x10\0\0\0\0", 13));
  EXPECT_EQ(chunks[1].type, "IDAT");  // the whole image in one chunk
  EXPECT_EQ(chunks[2].type, "IEND");
  EXPECT_EQ(chunks[2].data, "");
  for (const Chunk& c : chunks) EXPECT_TRUE(c.crcOk) << c.type;

  // Unfiltered rows: a zero filter byte, then each sample big-endian.
  std::vector<unsigned char> rows(526851);
  // On entry the room in rows, afterwards the number of bytes inflated. The room is exactly 513 *
  // (1 + 2 * 513), so a longer image makes uncompress fail and a shorter one is caught by the size
  // check.
  uLongf size = uLongf(rows.size());
  ASSERT_EQ(uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(chunks[1].data.data()),
                       uLong(chunks[1].data.size())),
            Z_OK);
  ASSERT_EQ(size, 526851u);
  for (size_t r = 0; r < 513; ++r) EXPECT_EQ(rows[r * 1027], 0) << r;
  EXPECT_EQ(rows[1] << 8 | rows[2], samples[0]);
  // Sample 514 is the second one of the second row. That row starts at byte 1027, and its filter
  // byte and first sample take up three bytes.
  EXPECT_EQ(rows[1027 + 3] << 8 | rows[1027 + 4], samples[514]);

  // stb_image reads what the raw file holds.
  int w = 0, h = 0, channels = 0;
  // The final 1 asks for one channel in the result, while channels receives the number stored in
  // the file; the latter proves the PNG to be greyscale.
  stbi_us* pixels = stbi_load_16_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                             int(png.size()), &w, &h, &channels, 1);
  ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
  EXPECT_EQ(w, 513);
  EXPECT_EQ(h, 513);
  EXPECT_EQ(channels, 1);
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), pixels));
  // stb_image allocated the pixels, so they have to go back through its own function.
  stbi_image_free(pixels);

  const nlohmann::json range = nlohmann::json::parse(readBytes(t / "out/hm.json"));
  const HeightmapSamples s = heightmapSamples(terrain);
  // The size spans the gaps between samples and not the samples: (513 - 1) * 2 = 1024 metres.
  const nlohmann::json expected = {
      {"cellSize", 2.0},
      {"encoding", "height = minHeight + value/65535 * (maxHeight - minHeight); row 0 = minimum Z"},
      {"format", "Tarvane heightmap"},
      {"maxHeight", double(s.maxHeight)},
      {"minHeight", double(s.minHeight)},
      {"origin", {-10.0, -20.0}},
      {"resolution", {513, 513}},
      {"sizeMeters", {1024.0, 1024.0}},
  };
  EXPECT_EQ(range, expected);
  // The parsed comparison shows which member differs; this one fixes the layout too. It can be
  // exact because nlohmann::json keeps object members sorted by name.
  EXPECT_EQ(readBytes(t / "out/hm.json"), expected.dump(2) + "\n");
}

TEST(Heightmap, RangeFileKeepsSinglePrecisionDigits) {
  TempFolder t;
  Terrain terrain = terrainOf(3, 2, {0.15f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
  // 0.3f has no exact binary form; widened to double it reads 0.30000001192092896. The file must
  // hold those digits for a reader to get the same float back.
  terrain.cell = 0.3f;
  ASSERT_TRUE(exportHeightmap(terrain, t / "hm.png"));
  // The digits are looked up in the text, which shows how the numbers were written.
  const std::string text = readBytes(t / "hm.json");
  EXPECT_NE(text.find("\"cellSize\": 0.30000001192092896"), std::string::npos) << text;
  EXPECT_NE(text.find("\"minHeight\": 0.15000000596046448"), std::string::npos) << text;
  EXPECT_NE(text.find("0.6000000238418579"), std::string::npos) << text;  // 2 x 0.3f
}

TEST(Heightmap, RawPathHoldsTheRawSamples) {
  TempFolder t;
  const Terrain terrain = terrainOf(3, 2, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f});
  // Given a path ending in .r16 the export writes the raw and the range file but no PNG.
  ASSERT_TRUE(exportHeightmap(terrain, t / "hm.r16"));
  EXPECT_EQ(r16Samples(readBytes(t / "hm.r16")), heightmapSamples(terrain).samples);
  EXPECT_TRUE(std::filesystem::exists(t / "hm.json"));
  EXPECT_FALSE(std::filesystem::exists(t / "hm.png"));
}

TEST(Heightmap, FailedWriteKeepsEveryOldFile) {
  TempFolder t;
  t.file("hm.png", "old png");
  t.file("hm.r16", "old raw");
  // The file inside makes hm.json a folder, so only the range file is blocked. The PNG and the raw
  // file could be written, yet must keep their old contents.
  t.file("hm.json/inside", "a folder where the range file goes");
  std::string error;
  EXPECT_FALSE(exportHeightmap(terrainOf(2, 2, {}), t / "hm.png", &error));
  // The message names the file that failed, not the path passed in.
  EXPECT_EQ(error, "cannot write " + (t / "hm.json"));
  EXPECT_EQ(readBytes(t / "hm.png"), "old png");
  EXPECT_EQ(readBytes(t / "hm.r16"), "old raw");
  int32_t files = 0;
  // Adds 1 for each regular file. The folder hm.json does not count, which leaves hm.png and
  // hm.r16.
  for (const auto& e : std::filesystem::directory_iterator(t.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 2);  // no temporary file left behind

  // A folder that cannot be made.
  t.file("blocker", "a file");
  // A regular file cannot contain anything, so creating the parent folder fails.
  EXPECT_FALSE(exportHeightmap(terrainOf(2, 2, {}), t / "blocker/hm.png", &error));
  EXPECT_EQ(error, "cannot write " + (t / "blocker/hm.png"));
}

TEST(Heightmap, EncoderRefusesWrongSizes) {
  std::string png;
  EXPECT_FALSE(encodePng16(0, 2, {}, png));
  EXPECT_FALSE(encodePng16(2, 2, {1, 2, 3}, png));
  // -1 times -1 is 1 and matches the single sample, so comparing the count with the product would
  // not be enough to refuse this.
  EXPECT_FALSE(encodePng16(-1, -1, {1}, png));
  TempFolder t;
  // Unlike exportHeightmap, writePng16 does not create missing folders.
  EXPECT_FALSE(writePng16(t / "no/such/folder/a.png", 1, 1, {7}));
  ASSERT_TRUE(writePng16(t / "a.png", 1, 1, {7}));
  EXPECT_TRUE(encodePng16(1, 1, {7}, png));
  EXPECT_EQ(readBytes(t / "a.png"), png);
}

// What Debian's PNG tools make of the default grid.
TEST(Heightmap, OutsideReaders) {
  TempFolder t;
  const Terrain terrain = defaultTerrain();
  const std::string path = t / "hm.png";
  ASSERT_TRUE(exportHeightmap(terrain, path));

  const ToolRun check = runTool({"pngcheck", "-v", path});
  // A missing tool makes the test fail instead of being passed over, so the check cannot drop out
  // unnoticed.
  ASSERT_NE(check.code, -1) << "pngcheck is missing (scripts/install-deps.sh)";
  EXPECT_EQ(check.code, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("16-bit grayscale"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("No errors detected"), std::string::npos) << check.out;
  // With -v pngcheck prints a line for every chunk, so counting them shows that nothing beyond the
  // three expected kinds was written.
  int32_t chunkLines = 0;
  std::istringstream lines(check.out);
  for (std::string line; std::getline(lines, line);)
    if (line.find("chunk ") != std::string::npos) {
      ++chunkLines;
      EXPECT_TRUE(line.find("chunk IHDR") != std::string::npos ||
                  line.find("chunk IDAT") != std::string::npos ||
                  line.find("chunk IEND") != std::string::npos)
          << line;
    }
  EXPECT_EQ(chunkLines, 3) << check.out;

  const ToolRun type = runTool({"file", "-b", path});
  ASSERT_NE(type.code, -1) << "file is missing (scripts/install-deps.sh)";
  // Only the start is compared, as file goes on with further details; -b keeps the path out of the
  // output.
  EXPECT_EQ(type.out.rfind("PNG image data, 513 x 513, 16-bit grayscale", 0), 0u) << type.out;

  // Pillow opens 16-bit greyscale as mode "I"; its samples must be the raw file's.
  const char* script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "raw = open(sys.argv[2], 'rb').read()\n"
      "want = [raw[i] | raw[i + 1] << 8 for i in range(0, len(raw), 2)]\n"
      "im.load()\n"
      "got = list(im.getdata())\n"
      "print(im.mode, im.size[0], im.size[1], 'same' if got == want else 'different')\n";
  // After -c and the script the two paths arrive as sys.argv[1] and sys.argv[2]. The script joins
  // the raw bytes low byte first, as r16Samples does.
  const ToolRun pil = runTool({"/usr/bin/python3", "-c", script, path, t / "hm.r16"});
  ASSERT_NE(pil.code, -1) << "/usr/bin/python3 is missing";
  EXPECT_EQ(pil.code, 0) << pil.err;
  EXPECT_EQ(pil.out, "I 513 513 same\n") << pil.err;
}
