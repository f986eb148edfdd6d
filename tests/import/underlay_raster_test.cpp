/*
 * Feeds small rasters to readRaster and compares the pixels or heights, geotransform and EPSG code
 * it fills in, or the message it gives on refusal. The raster tests write their inputs into a
 * TempFolder first, side files included, because readRaster is given only the image's path and
 * must find the rest beside it. The last test touches no disk: it hands WKT strings straight to
 * wktEpsg and prjEpsg. One UTM 32 text serves both ways, as a .prj beside a TIFF and as the first
 * string case.
 */
#include "import/underlay_raster.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <string>
#include <vector>

#include "import/underlay_fixtures.h"
#include "import/underlay_wkt.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Six nested AUTHORITY codes come before the last one, and only that last one, 25832, belongs to
// the PROJCS itself. A search that stopped at the first code would give 7019.
const char* const kEtrs89Utm32 =
    "PROJCS[\"ETRS89 / UTM zone 32N\",GEOGCS[\"ETRS89\",DATUM[\"European_Terrestrial_Reference_"
    "System_1989\",SPHEROID[\"GRS 1980\",6378137,298.257222101,AUTHORITY[\"EPSG\",\"7019\"]],"
    "TOWGS84[0,0,0,0,0,0,0],AUTHORITY[\"EPSG\",\"6258\"]],PRIMEM[\"Greenwich\",0,AUTHORITY["
    "\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],"
    "AUTHORITY[\"EPSG\",\"4258\"]],PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_"
    "origin\",0],UNIT[\"metre\",1,AUTHORITY[\"EPSG\",\"9001\"]],AXIS[\"Easting\",EAST],AUTHORITY["
    "\"EPSG\",\"25832\"]]";

// A 3 x 2 RGBA PNG written by stb.
std::string writeUnderlayPng(const TempFolder& t, const std::string& name) {
  // The last pixel alone has an alpha other than 255, so a lost or forced alpha shows up in the
  // turned.png check.
  const uint8_t pixels[24] = {1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255,
                              10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 128};
  const std::string path = t / name;
  // The stride is 12 bytes: 3 pixels of 4 channels, with no padding between rows.
  stbi_write_png(path.c_str(), 3, 2, 4, pixels, 12);
  return path;
}

}  // namespace

TEST(UnderlayRaster, WorldFilesBesideImages) {
  const struct {
    const char* image;
    std::vector<std::pair<std::string, std::string>> files;  // name, text
    bool georeferenced;
    double g0;  // 100 - (2 + 0) / 2 when the six numbers below win
  } cases[] = {
      {"site.PNG", {{"site.pgw", "2 0 0 -2 100 200"}}, true, 99},
      {"site.png", {{"site.PGW", "2 0 0 -2 100 200"}}, false, 0},
      {"photo.jpeg", {{"photo.jgw", "2 0 0 -2 100 200"}}, true, 99},
      {"photo.jpeg", {{"photo.jpegw", "2 0 0 -2 100 200"}}, true, 99},
      {"scan", {{"scan.xxw", "2 0 0 -2 100 200"}}, true, 99},
      {"scan", {{"scan.xw", "2 0 0 -2 100 200"}}, true, 99},
      {"plan.png", {{"plan.wld", "2 0 0 -2 100 200"}, {"plan.pgw", "4 0 0 -4 0 0"}}, true, 99},
      {"plan.png", {{"plan.wld", "2 0 0 -2 100"}, {"plan.pgw", "2 0 0 -2 100 200"}}, true, 99},
      {"plan.png", {{"plan.pgw", "2 0 0 -2 100 x"}}, false, 0},
  };
  // The folder is new for each case because image names repeat: a plan.wld left from one case
  // would decide the next. The bytes are PNG whatever the name says, which works for photo.jpeg
  // and scan since stb goes by content. A broken world file, such as one with five numbers or an
  // x, costs only the georeference or passes the turn to the next file; the read still succeeds.
  for (const auto& c : cases) {
    TempFolder t;
    const std::string image = writeUnderlayPng(t, c.image);
    for (const auto& [name, text] : c.files) t.file(name, text);
    UnderlayRaster r;
    std::string error;
    ASSERT_TRUE(readRaster(image, false, r, &error)) << c.image << ": " << error;
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.georeferenced, c.georeferenced) << c.image << " " << c.files[0].first;
    EXPECT_FALSE(r.elevationCandidate);
    if (!c.georeferenced) continue;
    // World files give the centre of the first pixel, the geotransform its outer corner. Hence g3
    // is 200 - (0 - 2) / 2 = 201.
    EXPECT_EQ(r.geoTransform, (std::array<double, 6>{c.g0, 2, 0, 201, 0, -2})) << c.image;
  }
  // Rotation terms: w2 and w3 go to g4 and g2, and move the corner too.
  TempFolder t;
  const std::string image = writeUnderlayPng(t, "turned.png");
  t.file("turned.pgw", "2 0.5 0.25 -2 100 200");
  UnderlayRaster r;
  ASSERT_TRUE(readRaster(image, false, r));
  // Half a pixel back along both axes: 100 - (2 + 0.25) / 2 = 98.875 and 200 - (0.5 - 2) / 2 =
  // 200.75.
  EXPECT_EQ(r.geoTransform, (std::array<double, 6>{98.875, 2, 0.25, 200.75, 0.5, -2}));
  EXPECT_EQ(std::vector<uint8_t>(r.pixels.end() - 4, r.pixels.end()),
            (std::vector<uint8_t>{16, 17, 18, 128}));
}

TEST(UnderlayRaster, TiffGeoreferenceBeforeWorldAndProjectionFiles) {
  TempFolder t;
  TiffBuild tied = tiffImage(2, 2, 8, 1, {1, 2, 3, 4});
  tied.set(33922, 12, {0, 0, 0, 500000, 5400000, 0}).set(33550, 12, {10, 10, 0});
  writeUnderlayBytes(t / "tied.tif", tied.bytes());
  t.file("tied.tfw", "1 0 0 -1 0 0");
  t.file("tied.prj", kEtrs89Utm32);
  writeUnderlayBytes(t / "plain.tif", tiffImage(2, 2, 8, 1, {1, 2, 3, 4}).bytes());
  t.file("plain.tfw", "1 0 0 -1 0.5 10.5");
  UnderlayRaster r;
  ASSERT_TRUE(readRaster(t / "tied.tif", false, r));
  // The .tfw says 1 and the tags in the TIFF say 10, so 10 shows that the tags win.
  EXPECT_EQ(r.geoTransform[1], 10.0);
  EXPECT_EQ(r.epsg, 25832);  // georeferenced, no GeoKeys: the .prj names it
  // The same r is read into again, so the epsg of 0 below also shows that 25832 from the tied file
  // does not linger.
  ASSERT_TRUE(readRaster(t / "plain.tif", true, r));
  EXPECT_TRUE(r.georeferenced);
  EXPECT_EQ(r.geoTransform, (std::array<double, 6>{0, 1, 0, 11, 0, -1}));
  EXPECT_EQ(r.epsg, 0);
  EXPECT_EQ(r.heights, (std::vector<float>{1, 2, 3, 4}));
}

TEST(UnderlayRaster, ImagesThroughStb) {
  TempFolder t;
  const std::string png = writeUnderlayPng(t, "grey.png");
  UnderlayRaster r;
  ASSERT_TRUE(readRaster(png, true, r));
  // One height per pixel, 3 x 2, though the PNG has four channels.
  ASSERT_EQ(r.heights.size(), 6u);
  EXPECT_FALSE(r.elevationCandidate);
  EXPECT_EQ(r.epsg, 0);
  // An 8-bit image widened to 16 bits, values unchanged otherwise.
  for (float h : r.heights) EXPECT_EQ(std::fmod(h, 257.0f), 0.0f);

  // A grey PNG header declaring 20,001 x 20,000 pixels (stb itself takes up to 2^30 bytes).
  std::vector<uint8_t> huge = {0x89, 'P',  'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0,    0, 0,
                               13,   'I',  'H', 'D', 'R',  0,    0,    0x4e, 0x21, 0, 0,
                               0x4e, 0x20, 8,   0,   0,    0,    0,    0,    0,    0, 0};
  // Only the signature and header are written, so the size has to be refused from the declared
  // dimensions: 20,001 x 20,000 is 400,020,000 pixels, just over the limit.
  writeUnderlayBytes(t / "huge.png", huge);
  const struct {
    std::string path;
    std::string message;  // a prefix when it ends in ": "
  } failures[] = {
      {t / "gone.png", "cannot read " + (t / "gone.png") + ": No such file or directory"},
      {t.file("empty.png", ""), "cannot read " + (t / "empty.png")},
      {t.file("text.png", "not an image"), "cannot decode the image: "},
      {t / "huge.png", "image too large (over 400 megapixels)"},
      {t.file("text.TIF", "not an image"), "not a TIFF file"},
  };
  for (const auto& f : failures) {
    // Both modes must refuse with the same text.
    for (bool elevation : {false, true}) {
      std::string error;
      EXPECT_FALSE(readRaster(f.path, elevation, r, &error)) << f.path;
      if (f.message.ends_with(": "))
        EXPECT_TRUE(error.starts_with(f.message) && error.size() > f.message.size()) << error;
      else
        EXPECT_EQ(error, f.message);
    }
  }
}

// wktEpsg accepts only an explicit code of the outermost system; prjEpsg also falls back on a UTM
// zone in the name, 32600 plus the zone for north and 32700 for south, so 33S gives 32733. Codes
// of an inner GEOGCS or a unit must not stand in for a missing one.
TEST(UnderlayWkt, CodesOfTheOutermostSystem) {
  const std::string utm32 = kEtrs89Utm32;
  const std::string digits(30000, '7');
  const struct {
    const char* name;
    std::string text;
    int32_t wkt, prj;
  } cases[] = {
      {"ETRS89 / UTM 32N", utm32, 25832, 25832},
      {"compound with a vertical system last",
       "COMPD_CS[\"c\"," + utm32 +
           ",VERT_CS[\"v\",VERT_DATUM[\"d\",2005],UNIT[\"foot\",0.3048,"
           "AUTHORITY[\"EPSG\",\"9002\"]],AUTHORITY[\"EPSG\",\"6360\"]]]",
       25832, 25832},
      {"geographic",
       "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",AUTHORITY[\"EPSG\",\"6326\"]],"
       "AUTHORITY[\"EPSG\",4326]]",
       4326, 4326},
      {"projected without its own code",
       "PROJCS[\"p\",GEOGCS[\"g\",AUTHORITY[\"EPSG\",\"4269\"]],UNIT[\"foot\",0.3048,AUTHORITY["
       "\"EPSG\",\"9002\"]]]",
       0, 0},
      {"name only", "PROJCS[\"WGS_1984_UTM_Zone_33S\",GEOGCS[\"GCS_WGS_1984\"]]", 0, 32733},
      {"name with spaces, any case", "utm ZONE 7n", 0, 32607},
      {"zone past 60", "UTM_Zone_99N", 0, 0},
      {"user-defined code", "PROJCS[\"p\",AUTHORITY[\"EPSG\",\"32767\"]]", 0, 0},
      {"code over 32 bits", "PROJCS[\"p\",AUTHORITY[\"EPSG\",\"4294967296\"]]", 0, 0},
      {"30,000 digits", "PROJCS[\"p\",AUTHORITY[\"EPSG\",\"" + digits + "\"]]", 0, 0},
      {"30,000 digits of a zone", "UTM_zone_" + digits + "N", 0, 0},
      {"deep brackets", std::string(30000, '[') + "PROJCS[" + std::string(30000, ']'), 0, 0},
      {"deep systems",
       [] {
         std::string s;
         for (int i = 0; i < 10000; ++i) s += "GEOGCS[";
         // The code sits in the innermost of 10,000 systems, none of them closed, so the outermost
         // has none and the answer is 0.
         return s + "AUTHORITY[\"EPSG\",\"4326\"]";
       }(),
       0, 0},
      {"other authority", "PROJCS[\"p\",AUTHORITY[\"ESRI\",\"102100\"]]", 0, 0},
      {"unclosed text", "PROJCS[\"p,AUTHORITY[\"EPSG\",\"25832\"]]", 0, 0},
      {"nothing", "", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wktEpsg(c.text), c.wkt) << c.name;
    EXPECT_EQ(prjEpsg(c.text), c.prj) << c.name;
  }
}
