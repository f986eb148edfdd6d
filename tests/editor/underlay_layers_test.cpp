/*
 * Checks how background files (pictures, elevation models and point clouds) are added to a map,
 * kept in step with it and prepared for drawing. Three lists run side by side by index: the
 * underlays stored in the map, the files read for them and the records of their GPU objects.
 * Adding reads a file, while choosing a rebuild brings the lists in line and says whether to keep
 * everything, renew the meshes or renew all; only then is an upload prepared. The fixture counts
 * file reads by wrapping the readers, so tests can show that undo, swaps and unchanged frames do
 * not go back to the disk needlessly.
 */
#include "editor/underlay_layers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "editor/document_fixture.h"
#include "import/geo_projection.h"
#include "import/las_reader.h"
#include "import/underlay_fixtures.h"
#include "import/underlay_place.h"
#include "import/underlay_raster.h"
#include "render/rgba_image.h"

using namespace tarvane;

namespace {

// A windowless Editor on a UTM zone 32 map whose file reads are counted.
struct UnderlayLayersTest : DocumentTest {
  std::vector<std::pair<std::string, bool>> rasterReads;  // path, elevation mode
  std::vector<std::string> lasReads;

  UnderlayLayersTest() {
    editor.network.geoOrigin.valid = true;
    editor.network.geoOrigin.crs = 1;
    editor.network.geoOrigin.lat = 48.1;
    // 9 degrees east is the central meridian of UTM zone 32, where grid north and true north
    // agree, so a file in that grid lands on the map without being turned.
    editor.network.geoOrigin.lon = 9.0;
    // The wrappers note the call and then do the real reading, so the tests work with real file
    // contents and real error messages.
    editor.underlayLayers.underlayReaders.raster = [this](const std::string& path, bool elevation,
                                                          UnderlayRaster& out, std::string* error) {
      rasterReads.emplace_back(path, elevation);
      return readRaster(path, elevation, out, error);
    };
    editor.underlayLayers.underlayReaders.las = [this](const std::string& path, uint64_t limit,
                                                       PointCloud& out, std::string* error) {
      lasReads.push_back(path);
      return readLas(path, limit, out, error);
    };
  }
  // Tests compare this sum before and after a step, which catches a read of either sort.
  size_t reads() const { return rasterReads.size() + lasReads.size(); }

  // A single-band GeoTIFF of 40 x 30 pixels of 2 m in EPSG:25832 around the
  // map's origin: 16-bit heights rising to the east, or 8-bit grey.
  std::string geoTiff(const std::string& name, uint32_t bits) {
    const GeoProjection projection(editor.network);
    std::vector<uint8_t> samples;
    for (int row = 0; row < 30; ++row)
      for (int col = 0; col < 40; ++col) {
        // The 16-bit samples run from 100 to 139 and the 8-bit ones from 0 to 39 x 6 = 234, which
        // still fits a byte.
        if (bits == 16)
          tiffPutSample(samples, uint16_t(100 + col), false);
        else
          samples.push_back(uint8_t(col * 6));
      }
    TiffBuild tiff = tiffImage(40, 30, bits, 1, samples);
    // The tie point puts pixel (0, 0) 40 m west and 30 m north of the origin. With 2 m pixels the
    // 40 x 30 image covers 80 x 60 m, so the origin lies at its centre.
    tiff.set(33922, 12, {0, 0, 0, projection.originEasting - 40, projection.originNorthing + 30, 0})
        .set(33550, 12, {2, 2, 0})
        .set(34735, 3, {1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0, 1, 25832});
    // The name may contain a folder, which the caller has to create first, as the test of the
    // moved map does.
    const std::string path = home / name;
    writeUnderlayBytes(path, tiff.bytes());
    return path;
  }
  std::string png(const std::string& name) {
    const std::string path = home / name;
    EXPECT_TRUE(RgbaImage::filled(8, 6, 200, 100, 50).savePng(path));
    return path;
  }
  // Three points; with colours unless format 1.
  std::string las(const std::string& name, uint8_t format = 3) {
    LasBuild build;
    build.format = format;
    // Format 3 has the 28 bytes of format 1 and three 16-bit colour values of 2 bytes each, hence
    // 34.
    build.recordLength = format == 1 ? 28 : 34;
    // The last three numbers are red, green and blue on a 16-bit scale, so the points are pure
    // red, green and blue in that order.
    build.points = {{0, 0, 100, 10, 2, 65535, 0, 0},
                    {1000, 500, 300, 20, 6, 0, 65535, 0},
                    {-1000, 200, 200, 30, 11, 0, 0, 65535}};
    const std::string path = home / name;
    writeUnderlayBytes(path, build.bytes());
    return path;
  }
  // Drops the list of released GPU records, which is fine for tests without real GPU objects;
  // those that check the list call chooseUnderlayRebuild() themselves.
  UnderlayRebuild rebuild(bool buttonDown = false) {
    std::vector<GpuUnderlay> released;
    return chooseUnderlayRebuild(editor, buttonDown, released);
  }
};

}  // namespace

TEST_F(UnderlayLayersTest, AddingReadsTheFileByItsKind) {
  // The 16-bit file is read twice: once as a picture, then again as heights when it turns out to
  // be an elevation model. The 8-bit one stays a picture and is read once. A cloud is coloured by
  // its own colours (3) if it has them and otherwise by 0. The .LAS case shows that the
  // extension's case does not matter.
  struct Case {
    std::string path;
    int32_t kind;
    std::vector<std::pair<std::string, bool>> rasterReads;
    size_t lasReads;
    int32_t colourBy;
    float opacity;
  } cases[] = {
      {geoTiff("dem.tif", 16),
       1,
       {{home / "dem.tif", false}, {home / "dem.tif", true}},
       0,
       0,
       0.7f},
      {geoTiff("grey.tif", 8), 0, {{home / "grey.tif", false}}, 0, 0, 0.7f},
      {las("cloud.las"), 2, {}, 1, 3, 1.0f},
      {las("plain.LAS", 1), 2, {}, 1, 0, 1.0f},
  };
  // The underlays pile up in one map over the cases, so the count grows while the lists of reads
  // are cleared each round.
  size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    rasterReads.clear();
    lasReads.clear();
    const size_t steps = editor.undoStepCount();
    // Both flags are lowered so that each case shows addUnderlay() raising them, not a value left
    // from the case before.
    editor.dirty = false;
    editor.georeferenceOpen = false;
    editor.addUnderlay(c.path);
    ASSERT_EQ(editor.network.underlays.size(), ++count) << editor.statusText;
    // Valid only until the next addUnderlay(), which may move the vector's elements.
    const Underlay& u = editor.network.underlays.back();
    EXPECT_EQ(u.kind, c.kind);
    EXPECT_EQ(u.name, std::filesystem::path(c.path).filename().string());
    EXPECT_EQ(u.path, c.path);
    EXPECT_EQ(u.colourBy, c.colourBy);
    EXPECT_FLOAT_EQ(u.opacity, c.opacity);
    EXPECT_EQ(rasterReads, c.rasterReads);
    EXPECT_EQ(lasReads.size(), c.lasReads);
    EXPECT_EQ(editor.undoStepCount(), steps + 1);
    EXPECT_TRUE(editor.dirty);
    EXPECT_TRUE(editor.georeferenceOpen);
    EXPECT_TRUE(editor.underlayLayers.underlaysChanged);
    ASSERT_EQ(editor.underlayLayers.underlayFiles.size(), count);
    EXPECT_EQ(editor.underlayLayers.underlayFiles.back().path, c.path);
    EXPECT_FLOAT_EQ(editor.statusSeconds, 6.0f);
  }
  // The elevation model lies where its georeference says: 80 x 60 m around the origin.
  const std::array<double, 6>& a = editor.network.underlays[0].affine;
  // The first pixel's corner is at (-40, -30): 30 m north is negative here. a[1] is the pixel size
  // in metres.
  EXPECT_NEAR(a[0], -40.0, 0.05);
  EXPECT_NEAR(a[3], -30.0, 0.05);
  EXPECT_NEAR(a[1], 2.0, 0.01);
  EXPECT_EQ(editor.statusText, "plain.LAS added") << "a cloud is placed when it is drawn";
  // Heights are kept only for the file read as an elevation model.
  EXPECT_FALSE(editor.underlayLayers.underlayFiles[0].raster.heights.empty());
  EXPECT_TRUE(editor.underlayLayers.underlayFiles[1].raster.heights.empty());
  // Everything read: a sync reads nothing more.
  const size_t before = reads();
  editor.syncUnderlayFiles();
  EXPECT_EQ(reads(), before);
}

TEST_F(UnderlayLayersTest, APngWithoutWorldFileIsCentredOnTheMap) {
  // With neither a georeference inside nor a world file beside it, the image gets a default place,
  // and the status text tells the user so.
  editor.addUnderlay(png("site.png"));
  EXPECT_EQ(editor.statusText,
            "site.png added: no georeference in the file: centred on the map at 1 m per pixel; "
            "move and scale it in the list");
  ASSERT_EQ(editor.network.underlays.size(), 1u);
  EXPECT_EQ(editor.network.underlays[0].kind, 0);
}

TEST_F(UnderlayLayersTest, AFailedReadAddsNothing) {
  // A LAS file whose point format says compressed, under a LAS name.
  LasBuild build;
  build.format = 3 | 0x80;
  build.points = {{0, 0, 0}};
  writeUnderlayBytes(home / "x.las", build.bytes());
  writeUnderlayBytes(home / "broken.png", {1, 2, 3, 4});
  struct Case {
    std::string path;
    std::string status;
  } cases[] = {
      {home / "x.las",
       "Cannot add x.las: LAZ (compressed) is not supported: decompress it to .las"},
      {home / "missing.tif", "Cannot add missing.tif: cannot read " + home / "missing.tif" +
                                 ": No such file or directory"},
      {home / "broken.png", "Cannot add broken.png: cannot decode the image: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    editor.addUnderlay(c.path);
    // Only the beginning is compared, because the image decoder adds its own words after the last
    // prefix.
    EXPECT_EQ(editor.statusText.substr(0, c.status.size()), c.status);
    EXPECT_FLOAT_EQ(editor.statusSeconds, 6.0f);
  }
  // A failure leaves no trace but the status text: no underlay, no file entry, no undo step and no
  // dirty map.
  EXPECT_TRUE(editor.network.underlays.empty());
  EXPECT_TRUE(editor.underlayLayers.underlayFiles.empty());
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_FALSE(editor.dirty);
  EXPECT_FALSE(editor.georeferenceOpen);
  EXPECT_FALSE(editor.underlayLayers.underlaysChanged);
}

TEST_F(UnderlayLayersTest, AnUnchangedMapReadsNoFileAndRebuildsNothing) {
  editor.addUnderlay(geoTiff("dem.tif", 16));
  editor.addUnderlay(png("site.png"));
  // The first call sees the new underlays, asks for everything and lowers underlaysChanged; the
  // frames after it have nothing to do.
  EXPECT_EQ(rebuild(), UnderlayAll);
  const size_t before = reads();
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(rebuild(), UnderlayKeep);
  EXPECT_EQ(reads(), before);
  EXPECT_FALSE(editor.underlayLayers.underlaysChanged);
}

TEST_F(UnderlayLayersTest, AnUndoThatSwapsTwoUnderlaysReadsNothingAndRebuildsAll) {
  editor.addUnderlay(geoTiff("dem.tif", 16));
  editor.addUnderlay(png("site.png"));
  rebuild();
  // The undo step is taken before the swap, so undo() brings back the first order.
  editor.pushUndo();
  std::swap(editor.network.underlays[0], editor.network.underlays[1]);
  const size_t before = reads();
  std::vector<GpuUnderlay> released;
  EXPECT_EQ(chooseUnderlayRebuild(editor, false, released), UnderlayAll);
  // The former records are handed over, one per underlay, because their GPU objects are the
  // caller's to delete.
  EXPECT_EQ(released.size(), 2u);
  // File entries follow their underlay by path, not by position. If they stayed put, the picture
  // would be drawn with the elevation model's placement.
  EXPECT_EQ(editor.underlayLayers.underlayFiles[0].path, home / "site.png");
  editor.undo();
  EXPECT_EQ(chooseUnderlayRebuild(editor, false, released), UnderlayAll);
  EXPECT_EQ(editor.underlayLayers.underlayFiles[0].path, home / "dem.tif");
  EXPECT_EQ(editor.underlayLayers.underlayFiles[1].path, home / "site.png");
  EXPECT_EQ(reads(), before);
}

TEST_F(UnderlayLayersTest, RemovalIsOneUndoStepAndUndoReadsTheFileAgain) {
  editor.addUnderlay(geoTiff("dem.tif", 16));
  editor.addUnderlay(png("site.png"));
  rebuild();
  const size_t steps = editor.undoStepCount();
  editor.dirty = false;
  removeUnderlay(editor, 0);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_TRUE(editor.dirty);
  ASSERT_EQ(editor.network.underlays.size(), 1u);
  EXPECT_EQ(editor.network.underlays[0].name, "site.png");
  EXPECT_EQ(rebuild(), UnderlayAll);
  ASSERT_EQ(editor.underlayLayers.underlayFiles.size(), 1u);
  EXPECT_EQ(editor.underlayLayers.underlayFiles[0].path, home / "site.png");
  EXPECT_EQ(editor.underlayLayers.gpuUnderlays.size(), 1u);
  // From here only the reads caused by the undo are counted.
  rasterReads.clear();
  editor.undo();
  EXPECT_EQ(rebuild(), UnderlayAll);
  // One read, straight in elevation mode: the restored underlay already knows its kind, so the
  // trial read as a picture made when adding is not repeated.
  EXPECT_EQ(rasterReads, (std::vector<std::pair<std::string, bool>>{{home / "dem.tif", true}}));
  EXPECT_FALSE(editor.underlayLayers.underlayFiles[0].failed);
}

TEST_F(UnderlayLayersTest, AMapMovedWithItsFilesFindsThemBesideIt) {
  const std::string folder = home.folder("site");
  const std::string dem = geoTiff("site/dem.tif", 16);
  // The path is stored in full, so after the rename it points to a folder that no longer exists.
  editor.addUnderlay(dem);
  editor.saveMap(folder + "/map.json");
  ASSERT_FALSE(editor.dirty) << editor.lastError;
  std::filesystem::rename(folder, home / "moved");
  ASSERT_TRUE(editor.openMap(home / "moved/map.json")) << editor.lastError;
  ASSERT_EQ(editor.network.underlays.size(), 1u);
  const Underlay& u = editor.network.underlays[0];
  EXPECT_EQ(u.path, dem) << "the map keeps the path it stored";
  // The stored path fails, so the file of the same name beside the map is used. It is looked up on
  // demand and not written back into the map.
  EXPECT_EQ(editor.resolveUnderlayPath(u), home / "moved/dem.tif");
  rasterReads.clear();
  // The old entry belongs to the same path: a fresh editor state reads it anew.
  editor.underlayLayers.underlayFiles.clear();
  editor.syncUnderlayFiles();
  ASSERT_EQ(editor.underlayLayers.underlayFiles.size(), 1u);
  EXPECT_FALSE(editor.underlayLayers.underlayFiles[0].failed)
      << editor.underlayLayers.underlayFiles[0].message;
  EXPECT_EQ(rasterReads,
            (std::vector<std::pair<std::string, bool>>{{home / "moved/dem.tif", true}}));
  // The entry is filed under the stored path, not the one it was read from; that is what matches
  // it to its underlay at the next sync.
  EXPECT_EQ(editor.underlayLayers.underlayFiles[0].path, dem);
}

TEST_F(UnderlayLayersTest, AFileGoneShowsAWarningAndDrawsNothing) {
  const std::string dem = geoTiff("dem.tif", 16);
  editor.addUnderlay(dem);
  editor.addUnderlay(png("site.png"));
  // Forgets what was read, as if the map had just been opened, so that the rebuild has to go to
  // the disk.
  editor.underlayLayers.underlayFiles.clear();
  std::filesystem::remove(dem);
  rebuild();
  ASSERT_EQ(editor.underlayLayers.underlayFiles.size(), 2u);
  EXPECT_TRUE(editor.underlayLayers.underlayFiles[0].failed);
  EXPECT_EQ(editor.underlayLayers.underlayFiles[0].message,
            "not found or unreadable: cannot read " + dem + ": No such file or directory");
  // The failed file keeps its place in each list, hidden and without a texture. Leaving it out
  // would shift the indices, and the picture behind it would take the wrong record.
  ASSERT_EQ(editor.underlayLayers.gpuUnderlays.size(), 2u);
  EXPECT_FALSE(editor.underlayLayers.gpuUnderlays[0].visible);
  EXPECT_EQ(editor.underlayLayers.gpuUnderlays[0].texture, 0u);
  EXPECT_FLOAT_EQ(editor.underlayLayers.gpuUnderlays[0].opacity, 0.7f);
  // Kind -1 means there is nothing to upload for this underlay.
  EXPECT_EQ(underlayUpload(editor, 0, true).kind, -1);
  EXPECT_TRUE(editor.underlayLayers.gpuUnderlays[1].visible);
  EXPECT_EQ(underlayUpload(editor, 1, true).kind, 0);
  EXPECT_EQ(editor.network.underlays.size(), 2u) << "the underlay stays in the map";
}

TEST_F(UnderlayLayersTest, OnlyWhatTheDrawingIsBuiltFromRebuildsIt) {
  editor.addUnderlay(geoTiff("dem.tif", 16));
  editor.addUnderlay(las("cloud.las"));
  ASSERT_EQ(rebuild(), UnderlayAll);
  // As if uploaded: the records hold GPU objects.
  editor.underlayLayers.gpuUnderlays[0].texture = 7;
  editor.underlayLayers.gpuUnderlays[1].vbo = 9;
  // Stays valid for the whole test because no underlay is added or removed below.
  Underlay& cloud = editor.network.underlays[1];

  // Dragging the opacity, point size or visibility touches no GPU object.
  cloud.opacity = 0.3f;
  cloud.pointSize = 5.0f;
  editor.network.underlays[0].visible = false;
  // The new values still reach the records although nothing is rebuilt: they are copied on a call
  // that returns UnderlayKeep too.
  EXPECT_EQ(rebuild(), UnderlayKeep);
  EXPECT_EQ(editor.underlayLayers.gpuUnderlays[0].texture, 7u);
  EXPECT_FALSE(editor.underlayLayers.gpuUnderlays[0].visible);
  EXPECT_FLOAT_EQ(editor.underlayLayers.gpuUnderlays[1].opacity, 0.3f);
  EXPECT_FLOAT_EQ(editor.underlayLayers.gpuUnderlays[1].pointSize, 5.0f);
  cloud.name = "renamed";
  EXPECT_EQ(rebuild(), UnderlayKeep);

  // The terrain seen only through the edit counter: meshes, once the button is up.
  editor.editCounter += 1;
  // While the button is down the change is only put off: the next call with it up returns
  // UnderlayMeshes once, and the one after that has nothing left to do.
  EXPECT_EQ(rebuild(true), UnderlayKeep);
  EXPECT_EQ(rebuild(false), UnderlayMeshes);
  EXPECT_EQ(rebuild(false), UnderlayKeep);
  const UnderlayUpload meshOnly = underlayUpload(editor, 0, false);
  EXPECT_EQ(meshOnly.kind, 0);
  EXPECT_EQ(meshOnly.picture(), nullptr) << "the texture stays";
  EXPECT_EQ(underlayUpload(editor, 1, false).kind, -1) << "the points stay";

  // Colouring, placement, height offset and a new heights array rebuild all.
  std::vector<GpuUnderlay> released;
  cloud.colourBy = 2;
  EXPECT_EQ(chooseUnderlayRebuild(editor, false, released), UnderlayAll);
  // The old records come out with their numbers, 7 among them, and the new ones start at 0, so no
  // object is lost or deleted twice.
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0].texture, 7u);
  EXPECT_EQ(editor.underlayLayers.gpuUnderlays[0].texture, 0u);
  editor.network.underlays[0].affine[0] += 1.0;
  EXPECT_EQ(rebuild(), UnderlayAll);
  editor.network.underlays[0].heightOffset = 3.0f;
  EXPECT_EQ(rebuild(), UnderlayAll);
  // This copy has to stay alive: while the array is shared, mutableHeights() must make a new one
  // instead of writing in place. The new array is what triggers the rebuild, as the edit counter
  // is not touched here.
  Network kept = editor.network;  // shares the heights, as an undo step does
  editor.network.terrain.mutableHeights()[0] = 1.0f;
  EXPECT_EQ(rebuild(), UnderlayAll);
}

TEST_F(UnderlayLayersTest, WhatARebuildHandsTheRenderer) {
  editor.addUnderlay(png("site.png"));
  editor.addUnderlay(geoTiff("dem.tif", 16));
  editor.addUnderlay(las("cloud.las"));
  editor.network.underlays[2].heightOffset = 10.0f;
  rebuild();
  const UnderlayUpload image = underlayUpload(editor, 0, true);
  EXPECT_EQ(image.kind, 0);
  // The same address, not just equal bytes: the upload points into the file entry and must be used
  // before that entry changes or goes away.
  EXPECT_EQ(image.picture(), editor.underlayLayers.underlayFiles[0].raster.pixels.data())
      << "not copied";
  EXPECT_EQ(image.width, 8);
  // 81 positions are 9 x 9 corners, the grid of 8 x 8 cells laid over the picture.
  EXPECT_EQ(image.grid.positions.size(), 81u);

  const UnderlayUpload dem = underlayUpload(editor, 1, true);
  ASSERT_NE(dem.picture(), nullptr);
  EXPECT_EQ(dem.width, 40);
  EXPECT_EQ(dem.height, 30);
  // Heights have no picture of their own, so one is made at one pixel per sample, with four bytes
  // each: 40 x 30 x 4 = 4800. Byte 3 is the first pixel's alpha, fully opaque.
  EXPECT_EQ(dem.ownPixels.size(), 40u * 30u * 4u);
  EXPECT_EQ(dem.ownPixels[3], 255) << "a hillshade";
  EXPECT_EQ(dem.grid.cols, 8);

  const UnderlayUpload points = underlayUpload(editor, 2, true);
  EXPECT_EQ(points.kind, 1);
  ASSERT_EQ(points.points.size(), 3u);
  EXPECT_EQ(points.colours.size(), 9u);
  // Three bytes a point; the first point's red of 65535 is brought down to 255.
  EXPECT_EQ(std::vector<uint8_t>(points.colours.begin(), points.colours.begin() + 3),
            (std::vector<uint8_t>{255, 0, 0}))
      << "its own colours";
  std::vector<vec3> placed;
  placeUnderlayPoints(editor.network, editor.underlayLayers.underlayFiles[2].cloud, placed);
  // placeUnderlayPoints() leaves the height offset out, so the upload lies exactly 10 m above what
  // it returns.
  EXPECT_FLOAT_EQ(points.points[1].y, placed[1].y + 10.0f);
}
