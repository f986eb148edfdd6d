#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/text_number.h"
#include "files/replace_file.h"

namespace tarvane {

struct ExportScene;
struct ModelTexture;
struct SceneImageFile;

// The pieces the scene writers share for the files beside their output.

// "<stem>_textures": the texture folder's name, beside the output.
std::string textureFolderName(const std::string& outputPath);

// How the texture files are named: "tex<i>_<stem of the image's name>" (glTF
// text), or the stem of the image's file path ("embedded<i>" without one),
// numbered "_2", "_3" ... on repeats (OBJ, USDA).
enum class TextureNaming { Indexed, ByFile };

// The file image a scene writer stores for a scene image, and its extension
// ("png" or "jpg"): an image with no transparent texel goes as JPEG when
// that is the smaller, since ground textures of noise hardly compress as
// PNG; anything else as ModelTexture::imageBytes gives it. False when the
// image yields no bytes.
bool sceneImageBytes(const ModelTexture& image, std::vector<uint8_t>& bytes,
                     std::string& extension);

// sceneImageBytes of the scene's image at that index, from
// ExportScene::imageFiles when prepared.
bool sceneImageBytes(const ExportScene& scene, size_t image, std::vector<uint8_t>& bytes,
                     std::string& extension);

// sceneImageBytes of images handed over one by one, worked out in turn on
// a thread of its own while the caller goes on (with a thread setting of
// 1, at once on the calling thread): decoding and encoding large textures
// is most of a small scene's export. The destructor waits for the thread.
class SceneImageFiles {
 public:
  explicit SceneImageFiles(int32_t threads);
  ~SceneImageFiles();
  SceneImageFiles(const SceneImageFiles&) = delete;
  SceneImageFiles& operator=(const SceneImageFiles&) = delete;
  void add(const ModelTexture& image);
  // The files of the images added, in their order, once all are worked
  // out; what a thread threw is thrown here.
  std::vector<SceneImageFile> take();

 private:
  struct Work;
  std::unique_ptr<Work> work_;
};

// Fills ExportScene::imageFiles through SceneImageFiles.
void prepareSceneImages(ExportScene& scene, int32_t threads);

// The texture files of the scene's images that yield PNG or JPEG bytes,
// appended to files, and per image its path relative to the output's folder
// (empty for an image without bytes). Nothing is written here.
void sceneTextureFiles(const ExportScene& scene, const std::string& outputPath,
                       TextureNaming naming, std::vector<std::string>& relative,
                       std::vector<FileText>& files);

// The writer's own files of a scene export, streamed: each is opened at
// once and written a buffer at a time (ReplacingFile). commit() adds the
// texture files, given whole, and puts every file in place only when all
// were written, so a failure leaves every old file whole; the texture
// folder is made only when a texture goes there, and a failed write
// removes it again with any folder made for it. Errors: "cannot create
// <folder>: <reason>", or commitFiles' own.
class SceneFileSet {
 public:
  explicit SceneFileSet(const std::vector<std::string>& paths);
  ReplacingFile& operator[](size_t i) { return *files_[i]; }
  // The textures are written first, then the files in the order given.
  bool commit(const std::vector<FileText>& textures, const std::string& outputPath,
              std::string* error);

 private:
  std::vector<std::unique_ptr<ReplacingFile>> files_;
};

// The path of a file beside the output: its folder joined with the name.
std::string besideOutput(const std::string& outputPath, const std::string& name);

}  // namespace tarvane
