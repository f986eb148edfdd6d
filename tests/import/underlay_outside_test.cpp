// The TIFF reader against GDAL's own tools: files written by gdal_translate
// in every layout the reader takes, read back through gdal_translate -of
// XYZ, gdalinfo -json and listgeo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "import/las_reader.h"
#include "import/underlay_raster.h"
#include "import/xodr_fixtures.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// 37 by 23 is a multiple of neither block size used below: 16-pixel tiles leave a last column of
// tiles with 5 used pixels and a last row with 7, and strips of 5 rows leave a last strip of 3.
// The padded and short blocks are therefore always part of the test.
constexpr int kGridW = 37;
// GDAL's Python bindings are Debian's, for Debian's interpreter.
constexpr const char* kSystemPython = "/usr/bin/python3";
constexpr int kGridH = 23;

bool underlayHaveGdal() {
  return !findTool("gdal_translate").empty() && !findTool("gdalinfo").empty() &&
         !findTool("listgeo").empty();
}

// An ASCII grid of 37 x 23 cells with fractions and one no-data cell.
std::string underlayAsciiGrid() {
  std::ostringstream s;
  s << "ncols " << kGridW << "\nnrows " << kGridH
    << "\nxllcorner 500000\nyllcorner 5400000\ncellsize 2.5\nNODATA_value -9999\n";
  for (int r = 0; r < kGridH; ++r) {
    for (int c = 0; c < kGridW; ++c) {
      // Cell (5, 7) is index 5 x 37 + 7 = 192 in the flat list of pixels. The other values stay
      // below 250, so they fit even a Byte file, and the column adds 0, 0.125 or 0.25, so float
      // files carry fractions: cell (0, 2) is 14.25.
      if (r == 5 && c == 7)
        s << "-9999";
      else
        s << ((r * kGridW + c) * 7) % 250 + 0.125 * (c % 3);
      s << (c + 1 < kGridW ? " " : "\n");
    }
  }
  return s.str();
}

// The third column of gdal_translate -of XYZ: one value a pixel, top row first.
std::vector<double> gdalValues(const std::string& tif, const std::string& folder, int band = 1) {
  const std::string xyz = folder + "/values.xyz";
  // The same file name serves each call within a folder. Without the removal, a failed
  // gdal_translate would leave the values of an earlier image to be read as if they belonged to
  // this one; now the result is empty instead.
  std::filesystem::remove(xyz);
  EXPECT_TRUE(
      toolSucceeds({"gdal_translate", "-q", "-b", std::to_string(band), "-of", "XYZ", tif, xyz}));
  std::ifstream in(xyz);
  std::vector<double> values;
  double x, y, z;
  while (in >> x >> y >> z) values.push_back(z);
  return values;
}

// With stats, gdalinfo also reports each band's minimum and maximum, which the elevation test
// reads.
nlohmann::json gdalInfo(const std::string& tif, bool stats = false) {
  std::string out;
  std::vector<std::string> args = {"gdalinfo", "-json"};
  if (stats) args.push_back("-stats");
  args.push_back(tif);
  EXPECT_TRUE(toolSucceeds(args, &out)) << tif;
  // Exceptions are switched off in the parser, so output that is not JSON gives a discarded value
  // rather than ending the test with a throw.
  return nlohmann::json::parse(out, nullptr, false);
}

// Finds the key by name in listgeo's text and reads the digits after the next "Code-", whose 5
// characters are skipped. The projected key is looked for first, because a projected file can name
// its geographic system as well. 0 means that no code was found.
int32_t listgeoEpsg(const std::string& tif) {
  std::string out;
  EXPECT_TRUE(toolSucceeds({"listgeo", tif}, &out));
  for (const char* key : {"ProjectedCSTypeGeoKey", "GeographicTypeGeoKey"}) {
    const size_t at = out.find(key);
    if (at == std::string::npos) continue;
    const size_t code = out.find("Code-", at);
    if (code != std::string::npos) return std::atoi(out.c_str() + code + 5);
  }
  return 0;
}

// gdalinfo prints 13 decimals.
void expectTransformAsGdal(const UnderlayRaster& r, const nlohmann::json& info,
                           const std::string& what) {
  // The tolerance grows with the number: a northing of 5400057.5 may differ by about 5.4e-6, while
  // a value of size 1 or less may differ by 1e-12 at most.
  for (int k = 0; k < 6; ++k) {
    const double g = info["geoTransform"][k].get<double>();
    EXPECT_NEAR(r.geoTransform[k], g, 1e-12 * std::max(1.0, std::abs(g))) << what << " g" << k;
  }
}

// Our heights equal GDAL's values, with GDAL's no-data value as NaN.
void expectHeightsAsGdal(const UnderlayRaster& r, const std::vector<double>& values, double noData,
                         const std::string& what) {
  // A fatal assertion in a helper leaves only the helper. It keeps the loop from indexing past the
  // shorter list, but the calling test goes on.
  ASSERT_EQ(r.heights.size(), values.size()) << what;
  int wrong = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    // NaN equals nothing, so a caller that passes NaN for a file without a no-data value has each
    // pixel compared as a number.
    const bool none = values[i] == noData;
    // GDAL's value is narrowed to float before the exact comparison, because the heights are
    // floats; a Float64 sample could otherwise differ by the rounding alone.
    const bool ok = none ? std::isnan(r.heights[i]) : r.heights[i] == float(values[i]);
    // Only the first three wrong pixels are reported. A wrong layout can spoil all 851, and a
    // single failure already fails the test.
    if (!ok && ++wrong <= 3)
      ADD_FAILURE() << what << ": pixel " << i << " is " << r.heights[i] << ", GDAL has "
                    << values[i];
  }
}

// Gives each test its own temporary folder with the ASCII grid in it, and turns that grid into
// TIFF files on request. A skip in SetUp keeps the test body from running when the tools are
// absent.
struct UnderlayGdalFolder : ::testing::Test {
  TempFolder t;
  std::string grid;

  void SetUp() override {
    if (!underlayHaveGdal()) GTEST_SKIP() << "gdal-bin and geotiff-bin are not installed";
    grid = t.file("grid.asc", underlayAsciiGrid());
  }
  // The result is the path of the new file, or an empty string when GDAL refuses the options, so
  // callers check it before they read. An empty input stands for the ASCII grid.
  std::string make(const std::string& name, std::vector<std::string> options,
                   const std::string& input = {}) {
    const std::string out = t / name;
    std::vector<std::string> args = {"gdal_translate", "-q", "-a_srs", "EPSG:25832"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(input.empty() ? grid : input);
    args.push_back(out);
    return toolSucceeds(args) ? out : std::string();
  }
};

// Every file of the list written by one GDAL process (the script beside
// these tests), with the same options as make; the names of the files GDAL
// wrote, in the list's order.
struct UnderlayBatch : UnderlayGdalFolder {
  struct File {
    std::string name;
    std::vector<std::string> options;
  };
  // Each line of the list holds the output path, the input path and then the options, separated by
  // tabs, so no name or option may contain a tab or a line break. One process for the whole list
  // spares starting GDAL some two hundred times.
  std::vector<std::string> makeAll(const std::vector<File>& files) {
    std::string listing;
    for (const File& f : files) {
      listing += t / f.name + "\t" + grid + "\t-a_srs\tEPSG:25832";
      for (const std::string& o : f.options) listing += "\t" + o;
      listing += "\n";
    }
    std::string out;
    EXPECT_TRUE(toolSucceeds(
        {kSystemPython, std::string(TARVANE_SOURCE) + "/tests/import/gdal_translate_many.py",
         t.file("list.tsv", listing)},
        &out))
        << out;
    std::vector<std::string> made;
    std::istringstream lines(out);
    // Only lines that begin with "made " name a written file, and the 5 characters of that word
    // and its space are cut off. Anything else the script prints is passed over.
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("made ", 0) == 0) made.push_back(line.substr(5));
    return made;
  }
};

using UnderlayOutside = UnderlayBatch;

}  // namespace

TEST_F(UnderlayOutside, TiffMatrixReadsAsGdal) {
  const char* const types[] = {"Byte", "UInt16", "Int16", "Float32", "Float64"};
  std::vector<File> files;
  for (const char* type : types) {
    // The reference has the type but no layout options. GDAL reads it once per type, and the other
    // layouts of that type must give the same heights, so rounding to integers affects both sides
    // alike.
    files.push_back({std::string("ref_") + type + ".tif", {"-ot", type}});
    for (const char* compress : {"NONE", "LZW", "DEFLATE", "PACKBITS"})
      for (const char* predictor : {"1", "2", "3"})
        for (bool tiled : {false, true})
          for (const char* order : {"LITTLE", "BIG"}) {
            // GDAL 3.6 misreads its own big-endian predictor-3 files, so it
            // is no reference there; the unit tests decode such a twin.
            if (std::string(predictor) == "3" && std::string(order) == "BIG") continue;
            // The name starts with the type, as in Byte_LZW_2_tiles_BIG.tif, and the second half
            // of the test picks its files by that start.
            File f{
                std::string(type) + "_" + compress + "_" + predictor +
                    (tiled ? "_tiles_" : "_strips_") + order + ".tif",
                {"-ot", type, "-co", std::string("COMPRESS=") + compress, "-co",
                 std::string("PREDICTOR=") + predictor, "-co", std::string("ENDIANNESS=") + order}};
            // TIFF tiles must measure a multiple of 16 pixels each way, so 16 is the smallest tile
            // and gives a 3 by 2 arrangement here. Strips of 5 rows give five strips.
            if (tiled)
              f.options.insert(f.options.end(), {"-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co",
                                                 "BLOCKYSIZE=16"});
            else
              f.options.insert(f.options.end(), {"-co", "BLOCKYSIZE=5"});
            files.push_back(f);
          }
  }
  const std::vector<std::string> made = makeAll(files);
  int checked = 0;
  for (const char* type : types) {
    const std::string reference = t / (std::string("ref_") + type + ".tif");
    ASSERT_NE(std::find(made.begin(), made.end(), reference), made.end()) << type;
    const std::vector<double> values = gdalValues(reference, t.str());
    const nlohmann::json info = gdalInfo(reference);
    const double noData = info["bands"][0].value("noDataValue", std::nan(""));
    UnderlayRaster r;
    std::string error;
    ASSERT_TRUE(readRaster(reference, true, r, &error)) << type << ": " << error;
    expectTransformAsGdal(r, info, type);
    EXPECT_TRUE(r.georeferenced);
    EXPECT_EQ(r.epsg, listgeoEpsg(reference));
    EXPECT_EQ(r.epsg, 25832);

    // A combination GDAL refuses (predictor 3 on integers) is not made.
    const std::string prefix = t / (std::string(type) + "_");
    for (const std::string& file : made) {
      // The match is anchored at the start of the full path, so the prefix for Int16 does not pick
      // up the UInt16 files, and the ref_ files fall outside it too.
      if (file.rfind(prefix, 0) != 0) continue;
      const std::string name = std::filesystem::path(file).stem().string();
      // The same raster is filled again for each file, so a read must also replace the heights
      // left by the previous one.
      ASSERT_TRUE(readRaster(file, true, r, &error)) << name << ": " << error;
      expectHeightsAsGdal(r, values, noData, name);
      ++checked;
    }
  }
  // The loops ask for 5 x 4 x 3 x 2 x 2 = 240 layouts less the 40 big-endian ones with predictor
  // 3, which makes 200. Files that GDAL did not make are passed over in silence, so this floor
  // catches a run that compared too few.
  EXPECT_GE(checked, 150);
}

TEST_F(UnderlayOutside, ColourImagesReadAsGdal) {
  // The one grey band is written three times, so red, green and blue of a pixel must all equal the
  // single value GDAL reports for it.
  const std::string rgb = make("rgb.tif", {"-ot", "Byte", "-b", "1", "-b", "1", "-b", "1", "-co",
                                           "PHOTOMETRIC=RGB", "-co", "COMPRESS=LZW"});
  ASSERT_FALSE(rgb.empty());
  const std::vector<double> grey = gdalValues(rgb, t.str());
  UnderlayRaster r;
  std::string error;
  ASSERT_TRUE(readRaster(rgb, false, r, &error)) << error;
  // An image is read into 4 bytes a pixel although the file holds three samples, hence the step of
  // 4 in the loops below.
  ASSERT_EQ(r.pixels.size(), grey.size() * 4);
  for (size_t i = 0; i < grey.size(); ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(r.pixels[i * 4 + c], uint8_t(grey[i])) << i;
  EXPECT_FALSE(r.elevationCandidate);

  // A palette image through a VRT whose colour table names each index.
  std::ostringstream vrt;
  vrt << "<VRTDataset rasterXSize=\"" << kGridW << "\" rasterYSize=\"" << kGridH << "\">"
      << "<VRTRasterBand dataType=\"Byte\" "
         "band=\"1\"><ColorInterp>Palette</ColorInterp><ColorTable>";
  // The three colours follow different rules, so a swapped channel or a shifted index shows up:
  // index 100 gives 100, 255 - 100 = 155 and 300 % 256 = 44.
  for (int i = 0; i < 256; ++i)
    vrt << "<Entry c1=\"" << i << "\" c2=\"" << (255 - i) << "\" c3=\"" << (i * 3) % 256
        << "\" c4=\"255\"/>";
  vrt << "</ColorTable><SimpleSource><SourceFilename relativeToVRT=\"0\">" << rgb
      << "</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>";
  const std::string palette =
      make("palette.tif", {"-co", "COMPRESS=DEFLATE"}, t.file("p.vrt", vrt.str()));
  ASSERT_FALSE(palette.empty());
  // For a palette file GDAL's XYZ output holds the index and not the colour, so the expected
  // colour is worked out from it by the rules of the table above.
  const std::vector<double> index = gdalValues(palette, t.str());
  ASSERT_TRUE(readRaster(palette, false, r, &error)) << error;
  EXPECT_FALSE(r.elevationCandidate);
  for (size_t i = 0; i < index.size(); ++i) {
    const int k = int(index[i]);
    ASSERT_EQ(r.pixels[i * 4], k);
    ASSERT_EQ(r.pixels[i * 4 + 1], 255 - k);
    ASSERT_EQ(r.pixels[i * 4 + 2], (k * 3) % 256);
  }
}

TEST_F(UnderlayOutside, RefusalsOfWhatGdalWrites) {
  // GDAL must manage to write each of these, and the reader must then refuse it with exactly this
  // message. The band case needs three bands, since one band has no interleaving to tell apart,
  // and the 4-bit case scales 0 to 250 down to the 0 to 15 that fit.
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {"bigtiff",
       {"-co", "BIGTIFF=YES"},
       "BigTIFF is not supported: save it as a classic GeoTIFF (gdal_translate -co BIGTIFF=NO)"},
      {"jpeg",
       {"-ot", "Byte", "-co", "COMPRESS=JPEG"},
       "JPEG-compressed TIFF is not supported: use -co COMPRESS=DEFLATE or LZW"},
      {"band",
       {"-ot", "Byte", "-b", "1", "-b", "1", "-b", "1", "-co", "INTERLEAVE=BAND"},
       "planar TIFF layout is not supported (use -co INTERLEAVE=PIXEL)"},
      {"nbits4",
       {"-ot", "Byte", "-scale", "0", "250", "0", "15", "-co", "NBITS=4"},
       "unsupported sample size (4 bits)"},
      {"half", {"-ot", "Float32", "-co", "NBITS=16"}, "unsupported sample size (16 bits)"},
  };
  for (const auto& c : cases) {
    const std::string file = make(std::string(c.name) + ".tif", c.options);
    ASSERT_FALSE(file.empty()) << c.name;
    UnderlayRaster r;
    std::string error;
    EXPECT_FALSE(readRaster(file, true, r, &error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
  UnderlayRaster r;
  std::string error;
  EXPECT_FALSE(readRaster(t.file("notes.tif", "just some text, no image\n"), false, r, &error));
  EXPECT_EQ(error, "not a TIFF file");
}

TEST_F(UnderlayOutside, RealElevationModels) {
  const std::filesystem::path folder = "/usr/share/doc/python-osmnx-doc/examples/tests/input_data";
  if (!std::filesystem::exists(folder / "elevation1.tif"))
    GTEST_SKIP() << "python-osmnx-doc is not installed";
  for (const char* name : {"elevation1.tif", "elevation2.tif"}) {
    // A copy: gdalinfo -stats writes its statistics beside the file.
    const std::string file = t / name;
    std::filesystem::copy_file(folder / name, file);
    UnderlayRaster r;
    std::string error;
    ASSERT_TRUE(readRaster(file, true, r, &error)) << name << ": " << error;
    const nlohmann::json info = gdalInfo(file, true);
    EXPECT_EQ(r.width, info["size"][0].get<int>());
    EXPECT_EQ(r.height, info["size"][1].get<int>());
    EXPECT_EQ(r.epsg, 4326) << name;
    EXPECT_TRUE(r.elevationCandidate);
    expectTransformAsGdal(r, info, name);
    float lo = INFINITY, hi = -INFINITY;
    int none = 0;
    for (float h : r.heights) {
      // No-data pixels are counted and kept out of the range, as GDAL keeps them out of its
      // statistics.
      if (std::isnan(h)) {
        ++none;
        continue;
      }
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
    EXPECT_EQ(lo, info["bands"][0]["minimum"].get<double>()) << name;
    EXPECT_EQ(hi, info["bands"][0]["maximum"].get<double>()) << name;
    // Fixed numbers for one file hold the reader to a known result as well as to GDAL's answer.
    if (std::string(name) == "elevation1.tif") {
      EXPECT_EQ(none, 96);
      EXPECT_EQ(lo, 10.0f);
      EXPECT_EQ(hi, 98.0f);
    }
    expectHeightsAsGdal(r, gdalValues(file, t.str()), info["bands"][0]["noDataValue"].get<double>(),
                        name);
  }
}

TEST_F(UnderlayOutside, TiffCorpusReadsAsGdalOrSaysWhy) {
  const std::filesystem::path corpus = sharedCorpus("tiff");
  if (corpus.empty()) GTEST_SKIP() << "../shared/corpus/tiff is not beside the checkout";
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".tif") continue;
    const std::string file = t / entry.path().filename().string();
    std::filesystem::copy_file(entry.path(), file);
    // Each file is read both as heights and as an image. Both count as read, but only the heights
    // are compared with GDAL; a refusal in either mode must give a reason.
    for (bool elevation : {true, false}) {
      UnderlayRaster r;
      std::string error;
      if (!readRaster(file, elevation, r, &error)) {
        EXPECT_FALSE(error.empty()) << file;
        continue;
      }
      ++read;
      if (!elevation) continue;
      const nlohmann::json info = gdalInfo(file);
      const double noData = info["bands"][0].value("noDataValue", std::nan(""));
      // Samples below -100000 are no data to the reader whatever the file says.
      std::vector<double> values = gdalValues(file, t.str());
      for (double& v : values)
        if (v < -100000.0) v = noData;
      expectHeightsAsGdal(r, values, noData, file);
    }
  }
  // A reader that refused the whole corpus with good messages would pass the loop, so at least one
  // read has to succeed.
  EXPECT_GT(read, 0);
}

TEST_F(UnderlayOutside, ProjectionFilesWrittenByGdal) {
  // A projection file beside an image without GeoTIFF tags names its system.
  const struct {
    const char* format;
    int32_t epsg;
  } cases[] = {
      {"wkt1", 25832}, {"wkt_esri", 32632},  // no AUTHORITY: the UTM zone in its name, on WGS 84
  };
  const std::string image = make("plain.tif", {"-ot", "Byte"});
  ASSERT_FALSE(image.empty());
  for (const auto& c : cases) {
    std::string wkt;
    ASSERT_TRUE(toolSucceeds({"gdalsrsinfo", "-o", c.format, "EPSG:25832"}, &wkt)) << c.format;
    // Only the tags of the image itself: the GeoKeys name no system here.
    const std::string copy = t / (std::string("bare_") + c.format + ".tif");
    // The BASELINE profile leaves the GeoTIFF tags out of the copy, so the code that is read back
    // can only come from the projection file.
    ASSERT_TRUE(toolSucceeds({"gdal_translate", "-q", "-co", "PROFILE=BASELINE", image, copy}));
    // The projection file shares the image's name up to the extension and has to be there before
    // the image is read.
    t.file(std::string("bare_") + c.format + ".prj", wkt);
    UnderlayRaster r;
    std::string error;
    ASSERT_TRUE(readRaster(copy, true, r, &error)) << error;
    EXPECT_EQ(r.epsg, c.epsg) << c.format << "\n" << wkt;
  }
}
