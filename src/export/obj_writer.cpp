/*
 * Turns an ExportScene into Wavefront OBJ text plus a material library and commits both together
 * with the texture files. writeObj resolves the textures first, because mtlText needs their
 * relative names, then produces the two texts and commits the whole set at the end. Material names
 * tie the texts together: usemtl in the geometry repeats what newmtl declared. Vertex numbers run
 * on through the whole OBJ, so writeObjText carries a base across nodes and primitives.
 */
#include "export/obj_writer.h"

#include <charconv>
#include <filesystem>
#include <glm/gtc/matrix_inverse.hpp>

#include "export/scene_files.h"
#include "export/scene_model.h"
#include "export/text_number.h"

namespace tarvane {

namespace {

void appendNumbers(std::string& out, const char* head, const float* v, int count, int precision) {
  out += head;
  for (int i = 0; i < count; ++i) {
    out += ' ';
    appendFixed(out, v[i], precision);
  }
  out += '\n';
}

// relative runs parallel to scene.images; an empty entry means the image gave no file, and the
// material then keeps its plain colour.
std::string mtlText(const ExportScene& scene, const std::vector<std::string>& relative) {
  std::string out = "# Tarvane export\n";
  for (const ExportMaterial& m : scene.materials) {
    out += "\nnewmtl " + m.name + "\nKa 0 0 0\nKd ";
    for (int i = 0; i < 3; ++i) {
      if (i) out += ' ';
      appendGeneral(out, m.baseColor[i], 6);
    }
    out += "\nKs 0.05 0.05 0.05\nNs 16\nillum 2\nd ";
    // Base alpha reaches the file for blended materials alone; the others are written fully
    // opaque.
    if (m.blend)
      appendGeneral(out, m.baseColor.a, 6);
    else
      out += '1';
    out += '\n';
    if (m.texture >= 0 && size_t(m.texture) < relative.size() &&
        !relative[size_t(m.texture)].empty()) {
      out += "map_Kd " + relative[size_t(m.texture)] + "\n";
      if (m.alphaMask) out += "map_d " + relative[size_t(m.texture)] + "\n";
    }
  }
  return out;
}

// Passed on to the file a line at a time: a large map's OBJ runs to
// gigabytes.
void writeObjText(const ExportScene& scene, const std::string& stem, ReplacingFile& file) {
  std::string& out = file.text();
  out += "# Tarvane export (Y up, metres)\nmtllib " + stem + ".mtl\n";
  size_t base = 1;
  for (const ExportNode& node : scene.nodes) {
    out += "\no " + node.name + "\n";
    const bool moved = !isIdentityMatrix(node.matrix);
    // The inverse transpose keeps normals perpendicular to their surface when the matrix scales
    // unevenly.
    const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(node.matrix));
    for (const ExportPrimitive& p : scene.meshes[size_t(node.mesh)].primitives) {
      out += "usemtl " + scene.materials[size_t(p.material)].name + "\n";
      for (const vec3& v : p.positions) {
        const vec3 w = moved ? vec3(node.matrix * glm::vec4(v, 1.0f)) : v;
        appendNumbers(out, "v", &w.x, 3, 4);
        file.flush();
      }
      for (const vec2& t : p.uvs) {
        // The vertical texture coordinate is flipped: 0.25 is written as 0.75.
        const float uv[2] = {t.x, 1.0f - t.y};
        appendNumbers(out, "vt", uv, 2, 5);
        file.flush();
      }
      for (const vec3& n : p.normals) {
        vec3 w = n;
        if (moved) {
          w = normalMatrix * n;
          const float length = glm::length(w);
          // A zero normal stays zero; dividing by its length would write NaN.
          if (length > 0.0f) w /= length;
        }
        appendNumbers(out, "vn", &w.x, 3, 4);
        file.flush();
      }
      // One number serves position, uv and normal, so a primitive needs as many uvs and normals as
      // positions. With base 1, indices 0, 1, 2 become "f 1/1/1 2/2/2 3/3/3". Leftover indices
      // short of a triangle are dropped.
      for (size_t i = 0; i + 2 < p.indices.size(); i += 3) {
        out += 'f';
        for (int k = 0; k < 3; ++k) {
          char number[24];
          const size_t length = size_t(
              std::to_chars(number, number + sizeof number, p.indices[i + size_t(k)] + base).ptr -
              number);
          out += ' ';
          out.append(number, length);
          out += '/';
          out.append(number, length);
          out += '/';
          out.append(number, length);
        }
        out += '\n';
        file.flush();
      }
      // After a first primitive of 4 positions the base is 5, the number of the next vertex
      // written.
      base += p.positions.size();
    }
  }
}

}  // namespace

bool writeObj(const ExportScene& scene, const std::string& path, std::string* error) {
  const std::string stem = std::filesystem::path(path).stem().string();
  std::vector<FileText> textures;
  std::vector<std::string> relative;
  sceneTextureFiles(scene, path, TextureNaming::ByFile, relative, textures);
  const std::string mtlPath = besideOutput(path, stem + ".mtl");
  SceneFileSet files({mtlPath, path});
  files[0].text() = mtlText(scene, relative);
  writeObjText(scene, stem, files[1]);
  std::string failure;
  if (!files.commit(textures, path, &failure)) {
    // The material library belongs to the output; textures are named as themselves.
    if (error) *error = failure == "cannot write " + mtlPath ? "cannot write " + path : failure;
    return false;
  }
  return true;
}

}  // namespace tarvane
