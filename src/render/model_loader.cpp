/*
 * Reads a model file through assimp into one mesh per material, with the textures those materials
 * name. loadModel runs the import in two steps, then copies vertices, indices and bounds out of
 * the scene, which is gone once the importer is destroyed on return. Textures are taken from the
 * scene itself or searched for beside the model and then in a pack folder, whose image names are
 * indexed once per process under a lock. They are only located or copied here; compressed images
 * stay undecoded.
 */
#include "render/model_loader.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/stat.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <glm/common.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

#include "diag/input_file.h"
#include "render/lower_case.h"

namespace fs = std::filesystem;

namespace tarvane {

namespace {

// JoinIdenticalVertices, Triangulate, GenSmoothNormals, PreTransformVertices,
// ImproveCacheLocality, SortByPType, FlipUVs: 0x80894A.
constexpr unsigned kImportFlags = aiProcess_JoinIdenticalVertices | aiProcess_Triangulate |
                                  aiProcess_GenSmoothNormals | aiProcess_PreTransformVertices |
                                  aiProcess_ImproveCacheLocality | aiProcess_SortByPType |
                                  aiProcess_FlipUVs;
// Stops the build when the flag list changes without this value, so the processing cannot shift
// unnoticed.
static_assert(kImportFlags == 0x80894A);
// assimp 5.2 applies the FBX importer's conversion to metres only in its
// global scale step; other formats have a file scale of 1 and stay as read.
constexpr unsigned kScaleFlags = aiProcess_GlobalScale;

// Every file of a model (its buffers and material files too) is opened
// through the bounded opener and read whole: the importer's own opens would
// wait on a pipe, and its test for a file opens the file.
class BoundedFiles : public Assimp::DefaultIOSystem {
 public:
  // Asks the file system by name without opening anything. A folder also counts as existing.
  bool Exists(const char* file) const override {
    struct stat info {};
    return ::stat(file, &info) == 0;
  }
  Assimp::IOStream* Open(const char* file, const char* mode) override {
    // The importer only gets to read: a mode that could write is refused, without recording an
    // error.
    if (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+')) return nullptr;
    InputFile in;
    std::string why;
    // The size limit applies to each file separately. Only the first failure is kept, as later
    // ones often follow from it.
    if (!in.open(file, kDocumentMaxBytes, &why)) {
      if (error.empty()) error = why;
      return nullptr;
    }
    // A failed allocation returns null instead of throwing, so it can be reported like an
    // unreadable file.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(in.size()) + 1]);
    uint64_t got = 0;
    if (!bytes || !in.read(reinterpret_cast<char*>(bytes.get()), got, &why)) {
      if (error.empty()) error = bytes ? why : std::string(file) + ": not enough memory";
      return nullptr;
    }
    // The stream takes over the buffer: the last argument makes it free the bytes when Close
    // deletes it.
    return new Assimp::MemoryIOStream(bytes.release(), size_t(got), true);
  }
  void Close(Assimp::IOStream* stream) override { delete stream; }

  std::string error;  // the first file that could not be read, and why
};

// What the material helpers share during one loadModel call. The pointers are borrowed: the
// importer owns the scene and the caller owns the model.
struct LoadContext {
  const aiScene* scene = nullptr;
  std::string modelPath;
  std::string modelFolder;
  std::string packFolder;
  std::map<std::string, int> textureIndex;  // texture key -> index in model.textures
  LoadedModel* model = nullptr;
};

// A file system error, such as a folder that may not be entered, counts as not there instead of
// throwing.
bool entryExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Splits at either separator, because paths stored in models may come from Windows: "C:\tex\a.png"
// gives "a.png" on any platform.
std::string fileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The embedded texture a material path names: "*N", or by file name.
const aiTexture* embeddedTexture(const aiScene* scene, const std::string& path) {
  // The whole rest must be a number: "*2" picks texture 2, or null if the scene has fewer than
  // three, while "*2x" falls through to the name search.
  if (path.size() > 1 && path[0] == '*') {
    unsigned n = 0;
    const char* end = path.data() + path.size();
    const auto [ptr, ec] = std::from_chars(path.data() + 1, end, n);
    if (ec == std::errc() && ptr == end)
      return n < scene->mNumTextures ? scene->mTextures[n] : nullptr;
  }
  // Folders are ignored on both sides, but upper and lower case must match, unlike in the pack
  // search.
  const std::string name = fileNamePart(path);
  for (unsigned i = 0; i < scene->mNumTextures; ++i)
    if (scene->mTextures[i] && fileNamePart(scene->mTextures[i]->mFilename.C_Str()) == name)
      return scene->mTextures[i];
  return nullptr;
}

// Index of the material's texture in the model, added on first use; -1 for none.
int materialTextureIndex(LoadContext& context, const aiMaterial* material) {
  // Base colour is preferred and diffuse is the second choice; only the first texture of each kind
  // is looked at.
  aiString texturePath;
  if (material->GetTexture(aiTextureType_BASE_COLOR, 0, &texturePath) != AI_SUCCESS &&
      material->GetTexture(aiTextureType_DIFFUSE, 0, &texturePath) != AI_SUCCESS)
    return -1;
  const std::string path = texturePath.C_Str();
  if (path.empty()) return -1;

  ModelTexture texture;
  if (const aiTexture* embedded = embeddedTexture(context.scene, path)) {
    // The model path in the key keeps "*0" of one model apart from "*0" of another.
    texture.key = context.modelPath + "#" + path;
    // In assimp a height other than zero means raw texels, mWidth by mHeight. Zero means pcData
    // holds a compressed image file of mWidth bytes, which is copied as it is.
    if (embedded->mHeight != 0) {
      texture.width = static_cast<int32_t>(embedded->mWidth);
      texture.height = static_cast<int32_t>(embedded->mHeight);
      const size_t count = static_cast<size_t>(embedded->mWidth) * embedded->mHeight;
      texture.pixels.resize(count * 4);
      // aiTexel stores blue first, so the channels are copied by name into RGBA order rather than
      // as a block.
      for (size_t i = 0; i < count; ++i) {
        const aiTexel& t = embedded->pcData[i];
        texture.pixels[i * 4 + 0] = t.r;
        texture.pixels[i * 4 + 1] = t.g;
        texture.pixels[i * 4 + 2] = t.b;
        texture.pixels[i * 4 + 3] = t.a;
      }
    } else {
      const auto* data = reinterpret_cast<const uint8_t*>(embedded->pcData);
      texture.bytes.assign(data, data + embedded->mWidth);
      // The length is bounded by the array, so a hint that fills it needs no closing zero.
      texture.formatHint =
          std::string(embedded->achFormatHint, strnlen(embedded->achFormatHint, HINTMAXTEXTURELEN));
    }
  } else {
    texture.filePath = resolveTexturePath(path, context.modelFolder, context.packFolder);
    // A named image that cannot be found counts as no texture, so the mesh keeps its material
    // colour.
    if (texture.filePath.empty()) return -1;
    texture.key = texture.filePath;
  }

  // Materials that lead to the same key share one entry. The new index is the size before the
  // push, which is where the texture lands.
  auto hit = context.textureIndex.find(texture.key);
  if (hit != context.textureIndex.end()) return hit->second;
  const int index = static_cast<int>(context.model->textures.size());
  context.textureIndex.emplace(texture.key, index);
  context.model->textures.push_back(std::move(texture));
  return index;
}

// Starts an empty mesh with the material's name, colour and texture; loadModel adds the geometry.
// An index beyond the material list gives a mesh with a made-up name such as "material3" and
// default values.
ModelMesh newMesh(LoadContext& context, unsigned materialIndex) {
  ModelMesh mesh;
  const aiMaterial* material = materialIndex < context.scene->mNumMaterials
                                   ? context.scene->mMaterials[materialIndex]
                                   : nullptr;
  aiString name;
  if (material && material->Get(AI_MATKEY_NAME, name) == AI_SUCCESS && name.length > 0)
    mesh.name = name.C_Str();
  else
    mesh.name = "material" + std::to_string(materialIndex);
  if (!material) return mesh;
  aiColor4D colour;
  // Base colour comes before diffuse, as with textures; with neither, the mesh keeps its default
  // colour.
  if (aiGetMaterialColor(material, AI_MATKEY_BASE_COLOR, &colour) == AI_SUCCESS ||
      aiGetMaterialColor(material, AI_MATKEY_COLOR_DIFFUSE, &colour) == AI_SUCCESS)
    mesh.colour = {colour.r, colour.g, colour.b};
  mesh.texture = materialTextureIndex(context, material);
  // Vertex colours are later multiplied by this one, so pure black would wipe them out. Only an
  // exact zero on a textured mesh is replaced by white.
  if (mesh.texture >= 0 && mesh.colour == glm::vec3(0.0f)) mesh.colour = glm::vec3(1.0f);
  return mesh;
}

// With no texture found on any material: the one image beside the model whose
// name says it is a base colour, when there is exactly one.
void fallbackTexture(LoadedModel& model, const std::string& modelFolder) {
  std::vector<std::string> candidates;
  std::error_code ec;
  // A model path without a folder means the current one. If the folder cannot be read, the loop
  // does not run and no texture is added.
  fs::directory_iterator it(modelFolder.empty() ? fs::path(".") : fs::path(modelFolder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code statusError;
    if (!it->is_regular_file(statusError)) continue;
    const std::string ext = lowerCased(it->path().extension().string());
    if (ext != ".png" && ext != ".jpg" && ext != ".tga" && ext != ".dds") continue;
    const std::string name = lowerCased(it->path().filename().string());
    // Matches parts of the lower-cased name, so "Wall_Diffuse.png" and "wall_albedo.tga" both
    // count.
    if (name.find("diffus") != std::string::npos || name.find("albedo") != std::string::npos ||
        name.find("basecolor") != std::string::npos)
      candidates.push_back(modelFolder.empty() ? it->path().filename().string()
                                               : it->path().string());
  }
  // With two or more candidates there is no telling which belongs to the model, so none is used.
  if (candidates.size() != 1) return;
  ModelTexture texture;
  texture.key = texture.filePath = candidates[0];
  model.textures.push_back(std::move(texture));
  // The list was empty before, so the new texture is index 0 for each mesh. The vertices already
  // hold copies of the mesh colour and must be whitened as well.
  for (ModelMesh& mesh : model.meshes) {
    mesh.texture = 0;
    mesh.colour = glm::vec3(1.0f);
    for (ModelVertex& v : mesh.vertices) v.colour = glm::vec3(1.0f);
  }
}

}  // namespace

// Maps lower-cased file names to full paths for one pack folder, scanned on first use. The lock is
// held through the scan, so a second thread waits instead of seeing half an index. The returned
// reference stays valid because entries are neither moved nor erased, and it can be read without
// the lock because a built index does not change. Images added to the folder later are not
// noticed.
const std::unordered_map<std::string, std::string>& packImageIndex(const std::string& packFolder) {
  static std::mutex mutex;
  static std::map<std::string, std::unordered_map<std::string, std::string>> indexes;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = indexes.find(packFolder);
  if (found != indexes.end()) return found->second;
  std::unordered_map<std::string, std::string>& index = indexes[packFolder];
  std::error_code ec;
  fs::recursive_directory_iterator it(packFolder, fs::directory_options::skip_permission_denied,
                                      ec);
  // An error ends the scan early, and what was found until then is kept as the index.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code statusError;
    if (!it->is_regular_file(statusError)) continue;
    const std::string ext = lowerCased(it->path().extension().string());
    static const char* const kImageExtensions[] = {".png", ".jpg", ".jpeg", ".tga",
                                                   ".bmp", ".psd", ".dds"};
    if (std::none_of(std::begin(kImageExtensions), std::end(kImageExtensions),
                     [&](const char* e) { return ext == e; }))
      continue;
    // emplace keeps the first path for a name. When two subfolders hold the same file name, the
    // order of the directory walk decides.
    index.emplace(lowerCased(it->path().filename().string()), it->path().string());
  }
  return index;
}

// Tries the nearest place first: beside the model, then the path as given, then the pack by file
// name, then the pack by name with another extension. An empty result means not found.
std::string resolveTexturePath(const std::string& texturePath, const std::string& modelFolder,
                               const std::string& packFolder) {
  std::string path = texturePath;
  // Backslashes would be part of the name on systems that separate folders with a slash only.
  std::replace(path.begin(), path.end(), '\\', '/');
  // Joining with an absolute path yields that path alone, so such a path is tried as it stands.
  const fs::path beside = fs::path(modelFolder) / path;
  if (entryExists(beside)) return beside.string();
  if (entryExists(path)) return path;
  if (packFolder.empty()) return {};
  const std::unordered_map<std::string, std::string>& index = packImageIndex(packFolder);
  // "Textures/Wall.TGA" is looked up as "wall.tga"; the index keys are lower-cased the same way.
  const std::string name = lowerCased(fileNamePart(path));
  if (auto hit = index.find(name); hit != index.end()) return hit->second;
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  // Covers packs that ship an image in another format than the model names: for "wall.tga" the
  // order is wall.png, wall.jpg, wall.tga and so on, and the first hit wins.
  for (const char* ext : {".png", ".jpg", ".tga", ".jpeg", ".dds"})
    if (auto hit = index.find(stem + ext); hit != index.end()) return hit->second;
  return {};
}

// Returns true only if at least one mesh with triangles came out. On failure error, if given,
// receives the reason.
bool loadModel(const std::string& path, const std::string& packFolder, LoadedModel& model,
               std::string* error) {
  // Clears the caller's model first, so nothing of an earlier load is left behind when this one
  // fails.
  model = LoadedModel();
  Assimp::Importer importer;
  auto* files = new BoundedFiles;
  importer.SetIOHandler(files);  // the importer owns it
  importer.SetPropertyInteger(AI_CONFIG_FBX_CONVERT_TO_M, 1);
  // Makes the sort by primitive type drop points and lines, so they do not arrive as meshes of
  // their own.
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                              aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  // Where normals have to be generated, faces that meet at more than 60 degrees keep a hard edge.
  importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 60.0f);
  // Read first, post-process second: a readable file whose steps leave
  // nothing (only lines or points) says so in our words, not assimp's.
  const aiScene* scene = importer.ReadFile(path, 0);
  if (!scene || !scene->mRootNode) {
    // A file that could not be read is the likelier cause than whatever the importer reports after
    // it, so that text goes first.
    if (error) *error = files->error.empty() ? importer.GetErrorString() : files->error;
    return false;
  }
  scene = importer.ApplyPostProcessing(kImportFlags | kScaleFlags);
  if (!scene || !scene->mRootNode) {
    if (error) *error = "no triangle meshes in " + path;
    return false;
  }

  LoadContext context;
  context.scene = scene;
  context.modelPath = path;
  context.modelFolder = path;
  const size_t slash = context.modelFolder.find_last_of("/\\");
  // Gives the folder without a closing separator: "models/a.fbx" becomes "models" and "a.fbx"
  // becomes empty. For "/a.fbx" the cut leaves nothing, so the root is put back below.
  context.modelFolder.resize(slash == std::string::npos ? 0 : slash);
  while (!context.modelFolder.empty() &&
         (context.modelFolder.back() == '/' || context.modelFolder.back() == '\\'))
    context.modelFolder.pop_back();
  if (context.modelFolder.empty() && slash == 0) context.modelFolder = "/";
  context.packFolder = packFolder;
  context.model = &model;

  // Maps a material to its position in model.meshes, so source meshes with the same material are
  // merged into one.
  std::map<unsigned, size_t> meshOfMaterial;
  bool firstVertex = true;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* source = scene->mMeshes[m];
    if (!source || !(source->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || !source->mFaces ||
        source->mNumFaces == 0)
      continue;
    auto found = meshOfMaterial.find(source->mMaterialIndex);
    if (found == meshOfMaterial.end()) {
      found = meshOfMaterial.emplace(source->mMaterialIndex, model.meshes.size()).first;
      model.meshes.push_back(newMesh(context, source->mMaterialIndex));
    }
    // Looked up by position each time, since adding a mesh may move the others in memory.
    ModelMesh& mesh = model.meshes[found->second];
    // Indices of a source mesh start at 0, so they are shifted by the vertices already merged:
    // with 100 present, index 5 becomes 105.
    const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
    for (unsigned i = 0; i < source->mNumVertices; ++i) {
      ModelVertex v;
      const aiVector3D& p = source->mVertices[i];
      v.position = {p.x, p.y, p.z};
      if (source->mNormals)
        v.normal = {source->mNormals[i].x, source->mNormals[i].y, source->mNormals[i].z};
      if (source->mTextureCoords[0])
        v.uv = {source->mTextureCoords[0][i].x, source->mTextureCoords[0][i].y};
      // Mesh colour and vertex colour are multiplied into the vertex; without vertex colours the
      // mesh colour stands alone.
      v.colour = mesh.colour;
      if (source->mColors[0])
        v.colour *=
            glm::vec3(source->mColors[0][i].r, source->mColors[0][i].g, source->mColors[0][i].b);
      mesh.vertices.push_back(v);
      // The first vertex sets both corners, so the bounds do not take in the origin unless the
      // model does.
      if (firstVertex) {
        model.boundsMin = model.boundsMax = v.position;
        firstVertex = false;
      } else {
        model.boundsMin = glm::min(model.boundsMin, v.position);
        model.boundsMax = glm::max(model.boundsMax, v.position);
      }
    }
    for (unsigned f = 0; f < source->mNumFaces; ++f) {
      const aiFace& face = source->mFaces[f];
      // The index list holds plain triples, so a face of another size would shift the ones after
      // it.
      if (face.mNumIndices != 3) continue;
      for (unsigned k = 0; k < 3; ++k) mesh.indices.push_back(base + face.mIndices[k]);
    }
  }
  // Done after the loop because meshOfMaterial holds positions, which removing a mesh would shift.
  model.meshes.erase(std::remove_if(model.meshes.begin(), model.meshes.end(),
                                    [](const ModelMesh& mesh) { return mesh.indices.empty(); }),
                     model.meshes.end());
  // Only when no material led to a texture; one found image is enough to leave the others
  // untextured.
  if (model.textures.empty()) fallbackTexture(model, context.modelFolder);

  model.hasMeshes = !model.meshes.empty();
  if (!model.hasMeshes && error) *error = "no triangle meshes in " + path;
  return model.hasMeshes;
}

// Fills eight plan rectangles, one per eighth of the model's height, each covering the vertices
// from the bottom up to the top of that band. Both arrays must have room for eight entries, and
// they are overwritten.
void LoadedModel::heightBandFootprints(glm::vec2 lo[8], glm::vec2 hi[8]) const {
  for (int k = 0; k < 8; ++k) {
    // Starts inverted, so the first vertex sets both corners. A model without vertices leaves lo
    // above hi.
    lo[k] = glm::vec2(1e30f);
    hi[k] = glm::vec2(-1e30f);
  }
  // The floor keeps a flat model from dividing by zero; its vertices all fall into band 0.
  const float height = std::max(boundsMax.y - boundsMin.y, 1e-6f);
  for (const ModelMesh& mesh : meshes)
    for (const ModelVertex& v : mesh.vertices) {
      // In a model 16 high, a vertex 5 above the bottom gives 2.5 and so band 2. The topmost
      // vertex gives 8 and is held to 7.
      const int band =
          std::clamp(static_cast<int>((v.position.y - boundsMin.y) / height * 8.0f), 0, 7);
      const glm::vec2 plan(v.position.x, v.position.z);
      // Adding the vertex to its own band and those above makes the rectangles cumulative, so they
      // never shrink from one band to the next.
      for (int k = band; k < 8; ++k) {
        lo[k] = glm::min(lo[k], plan);
        hi[k] = glm::max(hi[k], plan);
      }
    }
}

}  // namespace tarvane
