// The files beside a scene export: what each scene image is stored as, and
// the texture folder's names.
#include "export/scene_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "export/scene_model.h"
#include "scene_fixtures.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Checks in which format scene images are stored and how the texture files beside a scene are
// named. The tests write small pictures to a temporary folder, pass them through sceneImageBytes
// and compare the result with the source, byte for byte where the file should be kept and by mean
// pixel error where it was encoded again. The later tests put such images into an ExportScene and
// check that sceneTextureFiles gives the expected names and contents, whether or not
// prepareSceneImages ran before it.
std::vector<uint8_t> fileBytes(const std::string& path) {
  const std::string text = readBytes(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

bool isJpeg(const std::vector<uint8_t>& bytes) {
  return bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// Key and path are the same string, which is also what ExportScene::addImageFile stores for an
// image file.
ModelTexture imageFile(const std::string& path) {
  ModelTexture texture;
  texture.key = texture.filePath = path;
  return texture;
}

}  // namespace

TEST(SceneImageBytes, OpaqueNoiseGoesAsJpegAndTheRestAsItCame) {
  TempFolder t;
  const RgbaImage noise = noiseImage(256);
  RgbaImage holed = noise;
  // Pixels are four bytes each, so index 3 is the alpha of the first texel. This smallest possible
  // step away from 255 must already rule out JPEG, which has no alpha.
  holed.pixels[3] = 254;  // one texel not quite opaque
  std::vector<uint8_t> jpegFile;
  ASSERT_TRUE(encodeJpeg(noise, 75, jpegFile));
  t.file("given.jpg", std::string(jpegFile.begin(), jpegFile.end()));
  ModelTexture raw;  // embedded pixels, no file image
  raw.key = "model.glb#0";
  raw.pixels = noise.pixels;
  raw.width = raw.height = 256;
  ASSERT_TRUE(noise.savePng(t / "noise.png"));
  ASSERT_TRUE(holed.savePng(t / "holed.png"));
  const struct {
    const char* name;
    ModelTexture image;
    const char* extension;
    bool unchanged;  // the bytes are the file's own
  } cases[] = {
      {"opaque noise", imageFile(t / "noise.png"), "jpg", false},
      {"embedded pixels", raw, "jpg", false},
      {"one texel of alpha 254", imageFile(t / "holed.png"), "png", true},
      {"a JPEG already", imageFile(t / "given.jpg"), "jpg", true},
      // Flat colour: its PNG is smaller than any JPEG header.
      {"small and flat", imageFile(writeTestPng(t / "flat.png")), "png", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes;
    std::string extension;
    ASSERT_TRUE(sceneImageBytes(c.image, bytes, extension));
    EXPECT_EQ(extension, c.extension);
    // The extension is checked against the leading bytes too, so a PNG under a jpg name would fail
    // here.
    EXPECT_EQ(isJpeg(bytes), extension == "jpg");
    // A kept file has to match byte for byte, which makes the pixel comparison below needless;
    // that part is for the images encoded anew.
    if (c.unchanged) {
      EXPECT_EQ(bytes, fileBytes(c.image.filePath));
      continue;
    }
    RgbaImage decoded;
    ASSERT_TRUE(decodeImage(bytes, decoded));
    ASSERT_EQ(decoded.width, 256);
    ASSERT_EQ(decoded.height, 256);
    // Quality enough that the picture stays: on average well within the
    // noise's own spread (0 to 47).
    int64_t error = 0;
    for (size_t i = 0; i < decoded.pixels.size(); ++i)
      error += std::abs(int32_t(decoded.pixels[i]) - int32_t(noise.pixels[i]));
    // The sum runs over four channels, 256 x 256 x 4 = 262144 values, so a mean error of 6 allows
    // a total just below 1572864.
    EXPECT_LT(error, int64_t(decoded.pixels.size()) * 6);
    // Below a quarter of the raw texels, where the PNG is most of them.
    EXPECT_LT(bytes.size() * 4, size_t(256 * 256 * 3));
  }
  std::vector<uint8_t> bytes;
  std::string extension;
  // A file that cannot be read is reported by the return value, not by an exception.
  EXPECT_FALSE(sceneImageBytes(imageFile(t / "missing.png"), bytes, extension));
}

// What an image became is kept for the next export by its bytes: the same
// bytes again give the same file image, a file rewritten at the same path
// its own.
TEST(SceneImageBytes, AFileRewrittenInPlaceIsWorkedOutAnew) {
  TempFolder t;
  const std::string path = t / "ground.png";
  RgbaImage holed = noiseImage(64);
  holed.pixels[3] = 0;
  RgbaImage darker = noiseImage(64);
  // Skipping 255 keeps the alpha opaque; halved to 127 it would force a PNG. No grey value is
  // skipped by this, since the noise reaches at most 64 + 126 + 47 = 237 at this size.
  for (uint8_t& v : darker.pixels)
    if (v != 255) v = uint8_t(v / 2);
  const struct {
    const char* name;
    RgbaImage image;
    const char* extension;
  } steps[] = {
      {"noise", noiseImage(64), "jpg"},
      {"the same noise again", noiseImage(64), "jpg"},
      {"now with a hole", holed, "png"},
      {"darker noise", darker, "jpg"},
  };
  // The steps share one path and run in this order on purpose: a result remembered by path alone
  // would hand the hole or the darker noise an earlier picture.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(step.image.savePng(path));
    std::vector<uint8_t> bytes;
    std::string extension;
    ASSERT_TRUE(sceneImageBytes(imageFile(path), bytes, extension));
    EXPECT_EQ(extension, step.extension);
    RgbaImage decoded;
    ASSERT_TRUE(decodeImage(bytes, decoded));
    int64_t error = 0;
    for (size_t i = 0; i < decoded.pixels.size(); ++i)
      error += std::abs(int32_t(decoded.pixels[i]) - int32_t(step.image.pixels[i]));
    // The extension cannot tell darker noise from the first noise, as both are jpg. The pixels
    // can: halving greys that average about 150 shifts the colour channels by some 75, far over
    // the limit of 6.
    EXPECT_LT(error, int64_t(decoded.pixels.size()) * 6);
  }
}

TEST(SceneTextureFiles, NamesFollowTheStoredFormat) {
  TempFolder t;
  t.folder("images");
  ASSERT_TRUE(noiseImage(128).savePng(t / "images/T_Noise.png"));
  ExportScene scene;
  scene.addImageFile(t / "images/T_Noise.png");
  // Alpha 0 makes this the image that has to stay a PNG, so the two entries cover both extensions.
  scene.addImageFile(writeTestPng(t / "images/T_Decals.png", 0));
  for (const auto naming : {TextureNaming::Indexed, TextureNaming::ByFile}) {
    std::vector<std::string> relative;
    std::vector<FileText> files;
    sceneTextureFiles(scene, t / "out/scene.obj", naming, relative, files);
    ASSERT_EQ(files.size(), 2u);
    const bool indexed = naming == TextureNaming::Indexed;
    EXPECT_EQ(relative[0],
              indexed ? "scene_textures/tex0_T_Noise.jpg" : "scene_textures/T_Noise.jpg");
    EXPECT_EQ(relative[1],
              indexed ? "scene_textures/tex1_T_Decals.png" : "scene_textures/T_Decals.png");
    // Relative names count from the folder of the scene file, here out/, and the file paths are
    // the same names with that folder in front.
    EXPECT_EQ(files[0].path, t / ("out/" + relative[0]));
    EXPECT_EQ(files[0].text.substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(files[1].text, readBytes(t / "images/T_Decals.png"));
  }
}

TEST(SceneImageFiles, PreparedOnThreadsTheyAreWhatEachImageGivesAlone) {
  TempFolder t;
  ASSERT_TRUE(noiseImage(128).savePng(t / "noise.png"));
  RgbaImage holed = noiseImage(96);
  holed.pixels[7] = 0;
  ASSERT_TRUE(holed.savePng(t / "holed.png"));
  writeTestPng(t / "flat.png");
  ExportScene scene;
  // The missing file sits between good ones, at index 1, so a failure that shifted or stopped the
  // images after it would show.
  for (const char* name : {"noise.png", "missing.png", "holed.png", "flat.png"})
    scene.addImageFile(t / name);
  // Copied before prepareSceneImages fills imageFiles, so this scene stays unprepared for the
  // comparison at the end.
  ExportScene alone = scene;
  // Four threads, and the calling thread alone.
  for (const int32_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    // The second round prepares the same scene again, so results must replace the earlier ones;
    // appending would break the size check below.
    prepareSceneImages(scene, threads);
    ASSERT_EQ(scene.imageFiles.size(), scene.images.size());
    for (size_t i = 0; i < scene.images.size(); ++i) {
      SCOPED_TRACE(scene.images[i].key);
      std::vector<uint8_t> bytes;
      std::string extension;
      // The expected values come from a direct call on this thread. For the missing image the two
      // results must agree as well, in failure, bytes and extension.
      const bool ok = sceneImageBytes(scene.images[i], bytes, extension);
      EXPECT_EQ(scene.imageFiles[i].ok, ok);
      EXPECT_EQ(scene.imageFiles[i].bytes, bytes);
      EXPECT_EQ(scene.imageFiles[i].extension, extension);
    }
    EXPECT_FALSE(scene.imageFiles[1].ok);
  }
  // The texture files are the same whether or not the images were prepared.
  std::vector<std::string> relative, relativeAlone;
  std::vector<FileText> files, filesAlone;
  sceneTextureFiles(scene, t / "out/scene.obj", TextureNaming::ByFile, relative, files);
  sceneTextureFiles(alone, t / "out/scene.obj", TextureNaming::ByFile, relativeAlone, filesAlone);
  EXPECT_EQ(relative, relativeAlone);
  // Four images give three files, because the missing one is left out.
  ASSERT_EQ(files.size(), 3u);
  ASSERT_EQ(files.size(), filesAlone.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].path, filesAlone[i].path);
    EXPECT_EQ(files[i].text, filesAlone[i].text);
  }
}
