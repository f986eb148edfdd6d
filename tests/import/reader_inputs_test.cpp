// Every reader of an import or underlay over inputs that are no readable
// file: refused at once with the cause, the target untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "import/heightmap_import.h"
#include "import/las_reader.h"
#include "import/odr_import.h"
#include "import/osm_import.h"
#include "import/underlay_raster.h"
#include "model/network.h"
#include "support/special_inputs.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// One reader: the extension it is given and the words before "<path>: ".
struct Reader {
  const char* name;
  const char* extension;
  std::string before;
  std::function<std::string(const std::string& path)> read;  // the error, or "read"
};

std::string rasterError(const std::string& path) {
  UnderlayRaster raster;
  std::string error;
  return readRaster(path, false, raster, &error) ? "read" : error;
}

}  // namespace

TEST(ReaderInputs, SpecialFilesAreRefusedAtOnceWithTheirCause) {
  const Reader readers[] = {
      {"OpenStreetMap", ".osm", "cannot open ",
       [](const std::string& path) {
         Network net;
         std::string error;
         return importOsm(net, path, {}, &error) ? "read" : error;
       }},
      {"OpenDRIVE", ".xodr", "could not read the OpenDRIVE file: cannot open ",
       [](const std::string& path) {
         Network net;
         std::string error;
         return importOpenDrive(net, path, &error) ? "read" : error;
       }},
      {"heightmap", ".png", "cannot read ",
       [](const std::string& path) {
         Network net;
         const float before = net.terrain.heightAt(0.0f, 0.0f);
         std::string error;
         if (importHeightmap(net, path, {}, &error)) return std::string("read");
         return net.terrain.heightAt(0.0f, 0.0f) == before ? error : error + " (terrain changed)";
       }},
      {"RAW heightmap", ".r16", "cannot read ",
       [](const std::string& path) {
         Network net;
         std::string error;
         return importHeightmap(net, path, {}, &error) ? "read" : error;
       }},
      {"TIFF underlay", ".tif", "cannot read ", rasterError},
      {"image underlay", ".png", "cannot read ", rasterError},
      {"LAS underlay", ".las", "cannot read ",
       [](const std::string& path) {
         PointCloud cloud;
         std::string error;
         return readLas(path, 2000000, cloud, &error) ? "read" : error;
       }},
  };
  for (const Reader& reader : readers) {
    TempFolder t;
    for (const SpecialInput& input : makeSpecialInputs(t, reader.extension)) {
      SCOPED_TRACE(std::string(reader.name) + ", " + input.name);
      const auto started = std::chrono::steady_clock::now();
      const std::optional<std::string> error = asOtherUser([&] { return reader.read(input.path); });
      ASSERT_TRUE(error) << "cannot run as another user";
      EXPECT_EQ(*error, reader.before + input.path + ": " + input.reason);
      EXPECT_LT(std::chrono::steady_clock::now() - started, kRefusalBound);
    }
  }
}

// A gigabyte of nothing: the document and heightmap readers refuse it by
// its size; the image readers find no image in it; the LAS reader no
// header. None holds it whole for long or ends the program.
TEST(ReaderInputs, AGigabyteSparseFileEndsAtOnce) {
  TempFolder t;
  const off_t size = off_t(1) << 30;
  Network net;
  std::string error;
  EXPECT_FALSE(importOsm(net, makeSparseFile(t, "big.osm", size), {}, &error));
  EXPECT_EQ(error, "cannot open " + t / "big.osm" + ": too large (1.1 GB; at most 1.0 GB)");
  EXPECT_FALSE(importOpenDrive(net, makeSparseFile(t, "big.xodr", size), &error));
  EXPECT_EQ(error, "could not read the OpenDRIVE file: cannot open " + t / "big.xodr" +
                       ": too large (1.1 GB; at most 1.0 GB)");
  EXPECT_FALSE(importHeightmap(net, makeSparseFile(t, "big.r16", size), {}, &error));
  EXPECT_EQ(error, "cannot read " + t / "big.r16" + ": too large (1.1 GB; at most 900.0 MB)");
  EXPECT_EQ(rasterError(makeSparseFile(t, "big.tif", size)), "not a TIFF file");
  EXPECT_EQ(rasterError(makeSparseFile(t, "big.png", size)),
            "cannot decode the image: unknown image type");
  PointCloud cloud;
  EXPECT_FALSE(readLas(makeSparseFile(t, "big.las", size), 2000000, cloud, &error));
  EXPECT_EQ(error, "not a LAS file");
}
