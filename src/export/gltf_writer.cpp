/*
 * Turns a scene into a glTF document and one binary buffer, then packs both into a GLB or writes
 * them as a ".gltf" beside its ".bin". GltfBuilder only records where each array lies in memory
 * and which offset it gets; the bytes are read when streamBuffer runs, so the scene and the loaded
 * images must stay unchanged until then. Images are added before materials, because a material
 * needs the final texture index. Meshes, materials and nodes keep the scene's order, so the
 * scene's own indices stay valid in the document. Padding and the removal of empty arrays come
 * before the document is turned into text.
 */
#include "export/gltf_writer.h"

#include <bit>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "export/scene_files.h"
#include "export/scene_model.h"

namespace tarvane {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the BIN chunk holds the arrays as they lie in memory");

using json = nlohmann::json;

constexpr int32_t kArrayBuffer = 34962;
constexpr int32_t kElementArrayBuffer = 34963;
constexpr int32_t kFloat = 5126;
constexpr int32_t kUnsignedInt = 5125;

// The document and the layout of the BIN buffer. The buffer's bytes are
// passed on to the file from the meshes, when the document is done: a
// scene of a large map holds hundreds of megabytes of arrays.
struct GltfBuilder {
  // The bytes are borrowed, not owned. Offsets count from the start of the BIN buffer and never
  // fall from one piece to the next, which streamBuffer relies on.
  struct Piece {
    const void* bytes;
    size_t length;
    size_t offset;
  };
  json doc;
  std::vector<Piece> pieces;
  size_t size = 0;  // of the BIN buffer so far

  // Rounds the size up to a multiple of four: 13 becomes 16, and 16 stays 16. Only the count moves
  // here; streamBuffer writes the matching zeros.
  void padBuffer4() { size = (size + 3) / 4 * 4; }

  // Starts every view on a four-byte boundary, as float and 32-bit index accessors need, and
  // returns the view's index. After a 13-byte image the next view begins at 16. A target of 0
  // leaves the member out, as for images, which are not vertex data.
  int32_t addBufferView(const void* bytes, size_t length, int32_t target) {
    padBuffer4();
    pieces.push_back({bytes, length, size});
    json view = {{"buffer", 0}, {"byteOffset", size}, {"byteLength", length}};
    size += length;
    if (target != 0) view["target"] = target;
    json& views = doc["bufferViews"];
    views.push_back(std::move(view));
    return int32_t(views.size() - 1);
  }

  // Passes the buffer's bytes on to the file, with zeros between pieces
  // and up to its padded size.
  void streamBuffer(ReplacingFile& file) const {
    size_t at = 0;
    for (const Piece& p : pieces) {
      // Skipping an empty piece leaves the position alone, so a gap before it is filled by the
      // next piece or by the final padding.
      if (p.length == 0) continue;
      // The gap that padBuffer4 left, 0 to 3 bytes.
      file.text().append(p.offset - at, '\0');
      file.appendStreamed(p.bytes, p.length);
      at = p.offset + p.length;
    }
    file.text().append(size - at, '\0');
    file.flush();
  }

  // The last argument carries further members, such as the bounds of the positions. Returns the
  // accessor's index.
  int32_t addAccessor(int32_t view, int32_t componentType, size_t count, const char* type,
                      json more = json::object()) {
    json accessor = std::move(more);
    accessor["bufferView"] = view;
    accessor["componentType"] = componentType;
    accessor["count"] = count;
    accessor["type"] = type;
    json& accessors = doc["accessors"];
    accessors.push_back(std::move(accessor));
    return int32_t(accessors.size() - 1);
  }
};

// RFC 3986: everything but the unreserved characters and the path's slashes
// is percent-encoded, so names with blanks or non-ASCII letters stay
// relative references.
std::string encodeUri(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (char ch : path) {
    // Unsigned, so that the shift below gives 0 to 15 for bytes above 0x7F too. A blank (0x20)
    // becomes "%20", and a two-byte UTF-8 letter becomes two escapes.
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Reads consecutive floats from the first one on; callers pass the first component of a vector or
// matrix and its full count.
json floats(const float* values, int32_t count) {
  json out = json::array();
  for (int32_t i = 0; i < count; ++i) out.push_back(double(values[i]));
  return out;
}

// Every primitive gets its own views and accessors. The number of positions sets how many bytes
// are read from the normals and uvs, so both must hold at least as many entries.
void addMesh(GltfBuilder& b, const ExportMesh& mesh) {
  json primitives = json::array();
  for (const ExportPrimitive& p : mesh.primitives) {
    // The bounds start inverted so that the first vertex sets both. glTF requires min and max on
    // the POSITION accessor.
    vec3 lo(1e30f), hi(-1e30f);
    for (const vec3& v : p.positions) {
      lo = glm::min(lo, v);
      hi = glm::max(hi, v);
    }
    const size_t n = p.positions.size();
    json attributes;
    const int32_t pv = b.addBufferView(p.positions.data(), n * sizeof(vec3), kArrayBuffer);
    attributes["POSITION"] = b.addAccessor(pv, kFloat, n, "VEC3",
                                           {{"min", floats(&lo.x, 3)}, {"max", floats(&hi.x, 3)}});
    const int32_t nv = b.addBufferView(p.normals.data(), n * sizeof(vec3), kArrayBuffer);
    attributes["NORMAL"] = b.addAccessor(nv, kFloat, n, "VEC3");
    const int32_t tv = b.addBufferView(p.uvs.data(), n * sizeof(vec2), kArrayBuffer);
    attributes["TEXCOORD_0"] = b.addAccessor(tv, kFloat, n, "VEC2");
    const int32_t iv =
        b.addBufferView(p.indices.data(), p.indices.size() * sizeof(uint32_t), kElementArrayBuffer);
    const int32_t indices = b.addAccessor(iv, kUnsignedInt, p.indices.size(), "SCALAR");
    // Ids are written only when there is exactly one per vertex, as all attributes of a primitive
    // must have the same count. The leading underscore is glTF's mark for an attribute of the
    // application's own.
    if (!p.entityIds.empty() && p.entityIds.size() == n) {
      const int32_t ev = b.addBufferView(p.entityIds.data(), n * sizeof(float), kArrayBuffer);
      attributes["_ENTITY_ID"] = b.addAccessor(ev, kFloat, n, "SCALAR");
    }
    primitives.push_back(
        {{"attributes", std::move(attributes)}, {"indices", indices}, {"material", p.material}});
  }
  b.doc["meshes"].push_back({{"name", mesh.name}, {"primitives", std::move(primitives)}});
}

json materialJson(const ExportMaterial& m, const std::vector<int32_t>& textureOfImage) {
  json pbr = {{"baseColorFactor", floats(&m.baseColor.x, 4)},
              {"metallicFactor", 0},
              {"roughnessFactor", m.blend ? 0.1 : 0.9}};
  // The material names a scene image, which is mapped to a texture here. With no image, or one
  // that could not be added, the base colour stands alone.
  if (m.texture >= 0 && size_t(m.texture) < textureOfImage.size() &&
      textureOfImage[size_t(m.texture)] >= 0)
    pbr["baseColorTexture"] = {{"index", textureOfImage[size_t(m.texture)]}};
  json out = {{"name", m.name}, {"pbrMetallicRoughness", std::move(pbr)}, {"doubleSided", true}};
  if (!m.extras.is_null()) out["extras"] = m.extras;
  // The mask wins when a material is both masked and blended. Texels with an alpha of 0.45 or more
  // are drawn opaque, the others not at all.
  if (m.alphaMask) {
    out["alphaMode"] = "MASK";
    out["alphaCutoff"] = 0.45;
  } else if (m.blend) {
    out["alphaMode"] = "BLEND";
  }
  return out;
}

// Low byte first, as GLB demands: 2 becomes 02 00 00 00.
void appendU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// The images as buffer views (GLB) or beside the file (.gltf), each with
// its texture; returns the texture of every scene image, -1 for none.
std::vector<int32_t> addImages(GltfBuilder& b, const ExportScene& scene, bool glb,
                               const std::vector<std::string>& relative,
                               std::vector<std::vector<uint8_t>>& imageBytes) {
  json& doc = b.doc;
  std::vector<int32_t> textureOfImage(scene.images.size(), -1);
  for (size_t i = 0; i < scene.images.size(); ++i) {
    json image;
    if (glb) {
      std::vector<uint8_t>& bytes = imageBytes[i];
      std::string ext;
      // The builder keeps a pointer into this image's vector, so the caller owns the vectors and
      // sizes the outer one beforehand. An image that gives no bytes is skipped and keeps its -1.
      if (!sceneImageBytes(scene, i, bytes, ext)) continue;
      image = {{"bufferView", b.addBufferView(bytes.data(), bytes.size(), 0)},
               {"mimeType", ext == "png" ? "image/png" : "image/jpeg"}};
    } else {
      if (relative[i].empty()) continue;
      image = {{"uri", encodeUri(relative[i])}};
    }
    doc["images"].push_back(std::move(image));
    // The source is the last image added, not i, because skipped images leave no gap: if the
    // second of three fails, the result is 0, -1, 1.
    doc["textures"].push_back({{"sampler", 0}, {"source", doc["images"].size() - 1}});
    textureOfImage[i] = int32_t(doc["textures"].size() - 1);
  }
  return textureOfImage;
}

// The GLB container: header, JSON chunk, binary chunk; false when it would
// pass the format's 4 GB.
bool writeGlb(const GltfBuilder& b, ReplacingFile& file) {
  // The chunk length must be a multiple of four, and a JSON chunk is padded with blanks so that it
  // still parses.
  std::string text = b.doc.dump();
  while (text.size() % 4 != 0) text += ' ';
  // The file header, the JSON chunk's header and text, then the BIN chunk if there is one. With
  // 104 bytes of text and a 20-byte buffer this is 12 + 8 + 104 + 8 + 20 = 152. The lengths are
  // 32-bit fields, so the check comes before anything is appended.
  const size_t total = 12 + 8 + text.size() + (b.size == 0 ? 0 : 8 + b.size);
  if (total > UINT32_MAX) return false;
  std::string& out = file.text();
  appendU32(out, 0x46546C67u);
  appendU32(out, 2);
  appendU32(out, uint32_t(total));
  appendU32(out, uint32_t(text.size()));
  appendU32(out, 0x4E4F534Au);
  file.appendStreamed(text.data(), text.size());
  if (b.size > 0) {
    appendU32(out, uint32_t(b.size));
    appendU32(out, 0x004E4942u);
    b.streamBuffer(file);
  }
  return true;
}

}  // namespace

bool writeGltf(const ExportScene& scene, const std::string& path, bool glb, std::string* error) {
  GltfBuilder b;
  json& doc = b.doc;
  doc["asset"] = {{"version", "2.0"}, {"generator", "Tarvane"}};
  if (!scene.attribution.empty()) doc["asset"]["copyright"] = scene.attribution;
  doc["scene"] = 0;
  doc["scenes"] = json::array({{{"name", "Tarvane scene"}}});
  for (const char* key : {"materials", "bufferViews", "accessors", "meshes", "nodes"})
    doc[key] = json::array();
  doc["samplers"] =
      json::array({{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}}});
  doc["textures"] = json::array();
  doc["images"] = json::array();

  std::vector<FileText> textures;
  std::vector<std::string> relative;
  std::vector<std::vector<uint8_t>> imageBytes(scene.images.size());  // GLB: until copied
  if (!glb) sceneTextureFiles(scene, path, TextureNaming::Indexed, relative, textures);
  const std::vector<int32_t> textureOfImage = addImages(b, scene, glb, relative, imageBytes);
  for (const ExportMaterial& m : scene.materials)
    doc["materials"].push_back(materialJson(m, textureOfImage));
  for (const ExportMesh& mesh : scene.meshes) addMesh(b, mesh);
  json sceneNodes = json::array();
  for (size_t i = 0; i < scene.nodes.size(); ++i) {
    const ExportNode& n = scene.nodes[i];
    json node = {{"name", n.name}, {"mesh", n.mesh}};
    if (!n.extras.is_null()) node["extras"] = n.extras;
    // Sixteen floats column by column, the order glTF expects. The identity is the default and is
    // left out.
    if (!isIdentityMatrix(n.matrix)) node["matrix"] = floats(&n.matrix[0][0], 16);
    doc["nodes"].push_back(std::move(node));
    sceneNodes.push_back(i);
  }
  if (!sceneNodes.empty()) doc["scenes"][0]["nodes"] = std::move(sceneNodes);
  // Must come before the size is written as byteLength and before the GLB chunk length is taken
  // from it.
  b.padBuffer4();

  // Empty arrays and a buffer of no bytes are invalid glTF: an empty scene
  // leaves them out.
  for (const char* key :
       {"images", "textures", "materials", "bufferViews", "accessors", "meshes", "nodes"})
    if (doc[key].empty()) doc.erase(key);

  const std::string stem = std::filesystem::path(path).stem().string();
  if (b.size > 0) {
    json buffer = {{"byteLength", b.size}};
    // In a GLB the buffer has no uri, which ties it to the BIN chunk.
    if (!glb) buffer["uri"] = encodeUri(stem + ".bin");
    doc["buffers"] = json::array({std::move(buffer)});
  }

  std::string failure;
  if (glb) {
    SceneFileSet files({path});
    if (!writeGlb(b, files[0])) {
      if (error) *error = "cannot write " + path + ": the scene is too large for GLB";
      return false;
    }
    if (!files.commit(textures, path, &failure)) {
      if (error) *error = failure;
      return false;
    }
    return true;
  }
  // The buffer goes first, then the document that names it.
  const std::string binPath = besideOutput(path, stem + ".bin");
  SceneFileSet files(b.size > 0 ? std::vector<std::string>{binPath, path}
                                : std::vector<std::string>{path});
  // Without a buffer the document is the only file of the set, at index 0.
  ReplacingFile& text = files[b.size > 0 ? 1 : 0];
  if (b.size > 0) b.streamBuffer(files[0]);
  text.text() = doc.dump(1);
  if (!files.commit(textures, path, &failure)) {
    // The buffer belongs to the output; textures are named as themselves.
    if (error) *error = failure == "cannot write " + binPath ? "cannot write " + path : failure;
    return false;
  }
  return true;
}

}  // namespace tarvane
