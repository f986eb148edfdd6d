/*
 * Builds the GL resources the renderer starts with: shader programs, surface and decal textures,
 * sign atlas, white texture, shadow map and mesh hooks. init sets picture decoding going on other
 * threads while the calling thread compiles the shaders, then collects the pixels and uploads them
 * itself, since the GL context belongs to that thread. The shader builders collect their messages
 * in one text and answer 0 on failure, which init checks before it makes any texture. The texture
 * loaders and anisotropy functions share the same decode and upload helpers and also serve callers
 * without a renderer.
 */
#include "render/ui/renderer.h"

#include <glad/gl.h>
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "diag/log.h"
#include "render/anisotropy.h"
#include "render/asset_catalog.h"
#include "render/model_texture.h"
#include "render/sign_atlas.h"
#include "render/ui/shaders.h"

namespace tarvane {

namespace {

// Longest info log kept, terminator included; GL cuts a longer one to fit.
constexpr int32_t kLogBytes = 4096;
constexpr int32_t kSignCellSize = 128;

// Pixels come from the decoder's allocator, so its own free function has to release them.
struct StbPixels {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};
using DecodedImage = std::unique_ptr<stbi_uc, StbPixels>;

// Null when the file is unreadable, empty or not decodable. The final 4 asks for RGBA whatever the
// file holds, which is the layout the uploads declare.
DecodedImage decodeRgba(const std::string& path, int& width, int& height) {
  // Read through the bounded opener: the decoder's own open waits on a pipe.
  const std::vector<uint8_t> bytes = readFileBytes(path);
  // The decoder takes the length as an int, so a larger file is refused before the cast.
  if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return nullptr;
  int channels = 0;
  return DecodedImage(
      stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4));
}

// Null pixels mean the decode failed; the sizes count only when pixels are set.
struct Decoded {
  DecodedImage pixels;
  int width = 0;
  int height = 0;
};
using DecodedFiles = std::map<std::string, Decoded>;

// Decodes each named file once, every file on a thread of its own: the
// large surface pictures are most of the renderer's start-up.
DecodedFiles decodeConcurrently(const std::vector<std::string>& paths) {
  DecodedFiles files;
  // Every entry is made before a thread starts, and map nodes stay put, so the references handed
  // to the threads hold. A path named twice gets one entry: init's seven paths name six files,
  // hence six threads.
  for (const std::string& path : paths) files[path];
  std::vector<std::thread> threads;
  for (auto& [path, file] : files)
    threads.emplace_back(
        [&path = path, &file = file] { file.pixels = decodeRgba(path, file.width, file.height); });
  // Each thread writes only its own entry, so no lock is needed, but all must end before the map
  // is handed on.
  for (std::thread& t : threads) t.join();
  return files;
}

// Without one of these extensions the anisotropy enums are invalid to GL, so the query and the
// setter ask here first.
bool anisotropicFiltering() {
  return GLAD_GL_ARB_texture_filter_anisotropic || GLAD_GL_EXT_texture_filter_anisotropic;
}

// Works on the texture bound to target and derives the smaller levels from level 0, so call it
// after the pixels are in place.
void setMipmappedFilters(GLenum target, GLint wrap) {
  glGenerateMipmap(target);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
}

std::string infoLog(GLuint object, bool program) {
  std::string log(kLogBytes, '\0');
  GLsizei length = 0;
  if (program)
    glGetProgramInfoLog(object, kLogBytes, &length, log.data());
  else
    glGetShaderInfoLog(object, kLogBytes, &length, log.data());
  // The reported length leaves out the terminator: a 57 character message shrinks the 4096 byte
  // buffer to 57.
  log.resize(std::clamp<GLsizei>(length, 0, kLogBytes));
  return log;
}

using ShaderTexts = std::array<const char*, kShaderCount>;

// An entry's text: the override where one is set, else the built-in one.
const char* shaderText(const ShaderTexts& overrides, std::size_t entry) {
  return overrides[entry] ? overrides[entry] : shaderSource(entry);
}

// GLSL wants the version line ahead of all other code, so it is added here and neither prelude nor
// body may carry one.
std::string litFragment(const char* prelude, const char* body) {
  return std::string("#version 410 core\n") + prelude + body;
}

GLuint buildFromTable(const ShaderTexts& overrides, std::size_t vertex, std::size_t fragment,
                      bool lit, std::string* error) {
  const char* vertexText = shaderText(overrides, vertex);
  const char* fragmentText = shaderText(overrides, fragment);
  // Only the fragment stage gets the prelude, so overriding that entry reaches every lit program.
  // The joined string is a temporary that lives until buildProgram returns, long enough because GL
  // copies the source.
  if (lit)
    return buildProgram(vertexText,
                        litFragment(shaderText(overrides, kPrelude), fragmentText).c_str(), error);
  return buildProgram(vertexText, fragmentText, error);
}

}  // namespace

uint32_t compileShader(uint32_t stage, const char* source, std::string* error) {
  const GLuint shader = glCreateShader(stage);
  // A null length array tells GL that the source ends at its terminator.
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  const std::string log = infoLog(shader, false);
  if (error) *error += "shader compile error: " + log + "\n";
  glDeleteShader(shader);
  return 0;
}

uint32_t buildProgram(const char* vertexSource, const char* fragmentSource, std::string* error) {
  const GLuint vs = compileShader(GL_VERTEX_SHADER, vertexSource, error);
  // Compiled even when the vertex stage failed, so one run reports the errors of both.
  const GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentSource, error);
  if (vs == 0 || fs == 0) {
    // The one that did compile is not needed any more.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // An attached shader is only marked here; GL frees it when the program goes.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok == GL_TRUE) return program;
  // Read before the program is deleted, as the log goes with it.
  const std::string log = infoLog(program, true);
  if (error) *error += "link error: " + log + "\n";
  glDeleteProgram(program);
  return 0;
}

std::string fragmentSource(const char* body) { return litFragment(shaderSource(kPrelude), body); }

int32_t Renderer::uniformLocation(uint32_t program, const char* name) {
  // The program goes in the top 16 bits over the address, so program 3 contributes
  // 0x0003000000000000. The same text at two addresses merely takes two entries. Entries last as
  // long as the renderer, so a program must not be relinked after its first lookup.
  const uint64_t key = (uint64_t(program) << 48) ^ uint64_t(reinterpret_cast<uintptr_t>(name));
  const auto it = uniformLocations_.find(key);
  if (it != uniformLocations_.end()) return it->second;
  const int32_t location = glGetUniformLocation(program, name);
  uniformLocations_.emplace(key, location);
  return location;
}

namespace {

// Leaves the new texture bound, which init uses to change the decal's wrap mode. An sRGB format
// makes the sampler return linear colour, so it is for colour pictures and not for normals.
uint32_t uploadTexture(const std::string& path, const Decoded& file, bool srgb, float anisotropy) {
  if (!file.pixels) {
    std::fprintf(stderr, "failed to load texture %s\n", path.c_str());
    return 0;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, file.width, file.height, 0,
               GL_RGBA, GL_UNSIGNED_BYTE, file.pixels.get());
  setMipmappedFilters(GL_TEXTURE_2D, GL_REPEAT);
  setAnisotropy(GL_TEXTURE_2D, anisotropy);
  return texture;
}

// A path's position is its layer number, so the order of the list matters to the shaders that
// index it. Every path must be a key of files, or at() throws; a repeated path fills several
// layers from one decoded picture.
uint32_t uploadTextureArray(const std::vector<std::string>& paths, const DecodedFiles& files,
                            bool srgb, int32_t edge, float anisotropy) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
  // Null pixels reserve all layers at once; the loop fills them one by one.
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, edge, edge,
               GLsizei(paths.size()), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  std::vector<uint8_t> flat;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Decoded& file = files.at(paths[i]);
    const void* layer = file.pixels.get();
    if (!layer || file.width != edge || file.height != edge) {
      std::fprintf(stderr, "texture layer %s missing or wrong size, using flat fill\n",
                   paths[i].c_str());
      // Built at the first bad layer and shared by later ones; at edge 2048 it takes 16 MiB.
      if (flat.empty()) {
        // As a normal, 128 maps to about 0 and 255 to 1 (2 * 128 / 255 - 1 = 0.004), so the fill
        // points straight out of the surface.
        const uint8_t texel[4] = {uint8_t(srgb ? 110 : 128), uint8_t(srgb ? 110 : 128),
                                  uint8_t(srgb ? 110 : 255), 255};
        flat.resize(std::size_t(edge) * std::size_t(edge) * 4);
        for (std::size_t p = 0; p < flat.size(); p += 4) std::copy(texel, texel + 4, &flat[p]);
      }
      layer = flat.data();
    }
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, GLint(i), edge, edge, 1, GL_RGBA,
                    GL_UNSIGNED_BYTE, layer);
  }
  setMipmappedFilters(GL_TEXTURE_2D_ARRAY, GL_REPEAT);
  setAnisotropy(GL_TEXTURE_2D_ARRAY, anisotropy);
  return texture;
}

}  // namespace

namespace {

std::string glRendererName() {
  const GLubyte* name = glGetString(GL_RENDERER);
  // GL answers null when the query fails, and a string cannot be built from null.
  return name ? reinterpret_cast<const char*>(name) : "";
}

AnisotropyChoice anisotropyForThisDriver() {
  // Stays 1, meaning no anisotropy, when the driver has neither extension.
  GLfloat driverMax = 1.0f;
  if (anisotropicFiltering()) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &driverMax);
  return chooseAnisotropy(glRendererName(), std::getenv("TARVANE_ANISOTROPY"), driverMax);
}

}  // namespace

float decideAnisotropy() {
  const AnisotropyChoice choice = anisotropyForThisDriver();
  const std::string renderer = glRendererName();
  if (choice.softwareCapped)
    logMessage(
        "anisotropic filtering at 1 on the software renderer %s; TARVANE_ANISOTROPY sets "
        "another level",
        renderer.c_str());
  return choice.level;
}

float driverAnisotropy() { return anisotropyForThisDriver().level; }

// Applies to the texture bound to target and does nothing where the driver lacks the extension.
void setAnisotropy(uint32_t target, float level) {
  if (!anisotropicFiltering()) return;
  glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY, level);
}

uint32_t loadTexture(const std::string& path, bool srgb, float anisotropy) {
  Decoded file;
  file.pixels = decodeRgba(path, file.width, file.height);
  return uploadTexture(path, file, srgb, anisotropy);
}

uint32_t loadTextureArray(const std::vector<std::string>& paths, bool srgb, int32_t edge,
                          float anisotropy) {
  // The decoded files are a temporary that lives until the upload returns, so all pictures are in
  // memory together.
  return uploadTextureArray(paths, decodeConcurrently(paths), srgb, edge, anisotropy);
}

// Needs the current GL context. The steps run from programs to textures, shadow map and hooks, and
// a missing required program returns before any texture, buffer or hook exists.
bool Renderer::init(const std::string& assetsFolder, std::string* error) {
  anisotropy = decideAnisotropy();
  models.anisotropy = anisotropy;
  // The surface pictures decode while the shaders compile.
  const std::string textures = assetsFolder + "/" + streetKitTexturesFolder();
  const std::vector<std::string> albedo = {textures + "T_Concrete_Asphalt_BaseColor.png",
                                           textures + "T_Concrete_BaseColor.png",
                                           textures + "T_Dirt_BaseColor.png"};
  // Layers pair up with albedo by position: asphalt and concrete share one normal map, so the file
  // is listed twice to keep dirt at layer 2 in both arrays.
  const std::vector<std::string> normal = {textures + "T_Concrete_Normal.png",
                                           textures + "T_Concrete_Normal.png",
                                           textures + "T_Dirt_Normal.png"};
  const std::string decals = textures + "T_Street_Decals.png";
  std::vector<std::string> files = albedo;
  files.insert(files.end(), normal.begin(), normal.end());
  files.push_back(decals);
  // The task uses files by reference and touches no GL. A future from std::async waits in its
  // destructor, and decoding is declared after files, so the early return below also waits for the
  // threads before files goes.
  std::future<DecodedFiles> decoding =
      std::async(std::launch::async, [&files] { return decodeConcurrently(files); });

  // Built in this order; every one is tried so that the text lists every
  // failing shader.
  std::string log;
  solidProgram = buildFromTable(shaderOverrides, kSolidVert, kSolidFrag, true, &log);
  decalProgram = buildFromTable(shaderOverrides, kDecalVert, kDecalFrag, true, &log);
  modelProgram = buildFromTable(shaderOverrides, kModelVert, kModelFrag, true, &log);
  depthProgram = buildFromTable(shaderOverrides, kDepthVert, kDepthFrag, false, &log);
  modelDepthProgram =
      buildFromTable(shaderOverrides, kModelDepthVert, kModelDepthFrag, false, &log);
  waterProgram = buildFromTable(shaderOverrides, kWaterVert, kWaterFrag, true, &log);
  gbufSolidProgram = buildFromTable(shaderOverrides, kSolidVert, kGbufSolidFrag, false, &log);
  gbufDecalProgram = buildFromTable(shaderOverrides, kDecalVert, kGbufDecalFrag, false, &log);
  gbufModelProgram = buildFromTable(shaderOverrides, kModelVert, kGbufModelFrag, false, &log);
  gbufWaterProgram = buildFromTable(shaderOverrides, kWaterVert, kGbufWaterFrag, false, &log);
  compositeProgram = buildFromTable(shaderOverrides, kCompositeVert, kCompositeFrag, false, &log);
  linesProgram = buildFromTable(shaderOverrides, kLinesVert, kLinesFrag, false, &log);
  skyProgram = buildFromTable(shaderOverrides, kSkyVert, kSkyFrag, false, &log);
  underlayImageProgram =
      buildFromTable(shaderOverrides, kUnderlayImageVert, kUnderlayImageFrag, false, &log);
  underlayPointProgram =
      buildFromTable(shaderOverrides, kUnderlayPointVert, kUnderlayPointFrag, false, &log);

  // Without guide lines the editor still works; without any other program not.
  const uint32_t required[] = {solidProgram,         decalProgram,        modelProgram,
                               depthProgram,         modelDepthProgram,   waterProgram,
                               gbufSolidProgram,     gbufDecalProgram,    gbufModelProgram,
                               gbufWaterProgram,     compositeProgram,    skyProgram,
                               underlayImageProgram, underlayPointProgram};
  // A failed build is 0, so one search finds any missing program.
  if (std::find(std::begin(required), std::end(required), 0u) != std::end(required)) {
    if (error) *error = log;
    return false;
  }

  // Waits for the last picture; from here on the work needs the GL context again.
  DecodedFiles decoded = decoding.get();
  albedoArray = uploadTextureArray(albedo, decoded, true, 2048, anisotropy);
  normalArray = uploadTextureArray(normal, decoded, false, 2048, anisotropy);
  decalTexture = uploadTexture(decals, decoded.at(decals), true, anisotropy);
  // Frees the decoded pixels now that GL has its copies; a 2048 x 2048 picture takes 16 MiB.
  decoded.clear();
  // uploadTexture left the decals bound with repeat; clamping keeps filtering at one edge from
  // mixing in texels of the opposite edge. With 0 no decal texture is bound, so there is nothing
  // to set.
  if (decalTexture) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  const SignAtlas atlas =
      buildSignAtlas(assetsFolder + "/../resources/fonts/OpenSans-Bold.ttf", kSignCellSize);
  glGenTextures(1, &signAtlasTexture);
  glBindTexture(GL_TEXTURE_2D, signAtlasTexture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // An atlas without pixels passes null, which reserves the storage and leaves its contents
  // undefined.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas.width, atlas.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               atlas.pixels.empty() ? nullptr : atlas.pixels.data());
  // Unpack alignment belongs to the context, not the texture, so GL's default of 4 goes back for
  // later uploads.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  setMipmappedFilters(GL_TEXTURE_2D, GL_CLAMP_TO_EDGE);

  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &models.whiteTexture);
  glBindTexture(GL_TEXTURE_2D, models.whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // GL's default minifying filter expects mipmaps; this texture has one level and would count as
  // incomplete without this.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  models.assetRoot = assetsFolder;
  // Only the name is made here; batchProps gives the buffer its storage.
  glGenBuffers(1, &models.instanceBuffer);

  glGenTextures(1, &shadowDepth);
  glBindTexture(GL_TEXTURE_2D, shadowDepth);
  // Storage only, filled by the shadow pass: 4096 x 4096 texels of 4 bytes are 64 MiB.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, shadowSize, shadowSize, 0,
               GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A shadow sampler now returns the result of a comparison instead of the depth: 1 where the
  // reference is at most the stored depth. With linear filtering the driver can blend neighbouring
  // results, which softens the edge.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &shadowFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowDepth, 0);
  // There is no colour attachment to draw to or read from. Both settings belong to the bound
  // framebuffer, so the default one keeps its own.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  // The core profile needs a vertex array bound for every draw, even one without attributes.
  glGenVertexArrays(1, &emptyVao);

  // Installed last, so a failed init leaves the hooks as they were.
  setGpuMeshHooks({uploadMeshGl, uploadDecalsGl, releaseMeshGl});
  return true;
}

// Call it while the context is current. The meshes go first because their GL objects are released
// through the hooks that the last line removes.
void Renderer::shutdown() {
  ground.release();
  previewSolid.release();
  previewPaint.release();
  previewOverlay.release();
  setGpuMeshHooks({});
}

}  // namespace tarvane
