/*
 * Turns a scene into one USD text document of materials, triangle meshes and placed nodes, and
 * hands it over together with the texture files it refers to. Names come first, since the text
 * refers to prims by path: writeUsda fixes a unique name per material and per mesh before it
 * prints anything. Meshes used by a node with a non-identity matrix are written once as
 * prototypes, which such nodes reference as instances; a node with an identity matrix gets its
 * mesh written in place. Text is only ever appended to the output file's own buffer, which is
 * flushed along the way, so pieces must be produced in document order.
 */
#include "export/usda_writer.h"

#include <map>
#include <set>

#include "export/scene_files.h"
#include "export/scene_model.h"
#include "export/text_number.h"

namespace tarvane {

namespace {

// Unique prim names of one kind: the first use keeps the identifier, later
// ones get "_" and the number of earlier uses; a name taken by another
// entry already counts on.
class UniqueNames {
 public:
  // Reserved names count as taken from the start: with "Materials" reserved, the first node of
  // that name becomes "Materials_1".
  explicit UniqueNames(std::set<std::string> reserved = {}) : used_(std::move(reserved)) {}
  std::string take(const std::string& text) {
    const std::string id = usdIdentifier(text);
    int32_t& uses = uses_[id];
    // With "a_1" already taken, a second "a" tries "a_1", finds it used and becomes "a_2"; the
    // stored count then stands at 3, so the next "a" starts at "a_3".
    std::string name = uses == 0 ? id : id + "_" + std::to_string(uses);
    while (used_.count(name)) name = id + "_" + std::to_string(++uses);
    ++uses;
    used_.insert(name);
    return name;
  }

 private:
  std::map<std::string, int32_t> uses_;
  std::set<std::string> used_;
};

// A USD string between double quotes.
std::string usdString(const std::string& text) {
  // The characters escaped here are all ASCII, so the bytes of a UTF-8 sequence pass through
  // unchanged.
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// Reads count floats in a row from v, so callers pass the first component of a vector or matrix
// column. Precision counts significant digits, not decimals: with 5, 1234.56 is written as 1234.6.
void appendTuple(std::string& out, const float* v, int count, int precision) {
  out += '(';
  for (int i = 0; i < count; ++i) {
    if (i) out += ", ";
    appendGeneral(out, v[i], precision);
  }
  out += ')';
}

// The name must be the one meshes bind to, because the connections inside the material are
// absolute paths built from it. An empty texturePath selects the constant colour and leaves out
// the two texture shaders.
void appendMaterial(std::string& out, const ExportMaterial& m, const std::string& name,
                    const std::string& texturePath) {
  const std::string p = "/World/Materials/" + name;
  const bool textured = !texturePath.empty();
  out += "        def Material \"" + name + "\"\n        {\n";
  out += "            token outputs:surface.connect = <" + p + "/Surface.outputs:surface>\n";
  out += "            def Shader \"Surface\"\n            {\n";
  out += "                uniform token info:id = \"UsdPreviewSurface\"\n";
  if (textured) {
    out +=
        "                color3f inputs:diffuseColor.connect = <" + p + "/Texture.outputs:rgb>\n";
  } else {
    out += "                color3f inputs:diffuseColor = ";
    appendTuple(out, &m.baseColor.x, 3, 5);
    out += '\n';
  }
  // Blend is tested first, so a material with both flags set gets the constant opacity. A mask
  // needs the texture's alpha to cut by; without a texture no opacity is written.
  if (m.blend) {
    out += "                float inputs:opacity = ";
    appendGeneral(out, m.baseColor.a, 6);
    out += '\n';
  } else if (m.alphaMask && textured) {
    out += "                float inputs:opacity.connect = <" + p + "/Texture.outputs:a>\n";
    out += "                float inputs:opacityThreshold = 0.5\n";
  }
  out += "                float inputs:roughness = 0.8\n                token outputs:surface\n";
  out += "            }\n";
  if (textured) {
    out += "            def Shader \"Texture\"\n            {\n";
    out += "                uniform token info:id = \"UsdUVTexture\"\n";
    out += "                asset inputs:file = " + usdAssetPath(texturePath) + "\n";
    out += "                float2 inputs:st.connect = <" + p + "/St.outputs:result>\n";
    out += "                token inputs:wrapS = \"repeat\"\n";
    out += "                token inputs:wrapT = \"repeat\"\n";
    out += "                float3 outputs:rgb\n                float outputs:a\n            }\n";
    out += "            def Shader \"St\"\n            {\n";
    out += "                uniform token info:id = \"UsdPrimvarReader_float2\"\n";
    // Has to match the "primvars:st" array of writeUsdMeshPrims, named here without its prefix.
    out += "                string inputs:varname = \"st\"\n";
    out += "                float2 outputs:result\n            }\n";
  }
  out += "        }\n";
}

}  // namespace

// USD identifiers allow neither a hyphen nor a leading digit, and can't be empty, so an empty
// result becomes "_". Different texts can end up as the same identifier, which is why UniqueNames
// compares identifiers and not the texts.
std::string usdIdentifier(const std::string& text) {
  std::string id = sanitizeName(text);
  for (char& c : id)
    if (c == '-') c = '_';
  if (id.empty() || (id[0] >= '0' && id[0] <= '9')) id.insert(id.begin(), '_');
  return id;
}

std::string usdAssetPath(const std::string& path) {
  if (path.find('@') == std::string::npos) return "@" + path + "@";
  std::string out = "@@@";
  for (size_t at = 0; at < path.size();) {
    if (path.compare(at, 3, "@@@") == 0) {
      out += "\\@@@";
      at += 3;
    } else {
      out += path[at++];
    }
  }
  return out + "@@@";
}

// When file is given, out must be that file's text(), and earlier text must not be relied on after
// a flush; with a null file everything stays in out. Each primitive's material must be a valid
// index into materialNames.
void writeUsdMeshPrims(std::string& out, const ExportMesh& mesh, const std::string& indent,
                       const std::vector<std::string>& materialNames, ReplacingFile* file) {
  // A terrain's arrays alone run to hundreds of megabytes.
  auto flush = [file] {
    if (file) file->flush();
  };
  const std::string inner = indent + "    ";
  for (size_t k = 0; k < mesh.primitives.size(); ++k) {
    const ExportPrimitive& p = mesh.primitives[k];
    if (p.indices.size() < 3) continue;
    const std::string& material = materialNames[size_t(p.material)];
    // The primitive's index ends the name, so two primitives with one material still get different
    // sibling names. Skipped primitives leave gaps in the numbering.
    out += indent + "def Mesh \"" + material + "_" + std::to_string(k) + "\" (\n";
    out += inner + "prepend apiSchemas = [\"MaterialBindingAPI\"]\n";
    out += indent + ")\n" + indent + "{\n";
    // Starts inside out, so the first point replaces both corners.
    vec3 lo(1e30f), hi(-1e30f);
    for (const vec3& v : p.positions) {
      lo = glm::min(lo, v);
      hi = glm::max(hi, v);
    }
    out += inner + "float3[] extent = [";
    appendTuple(out, &lo.x, 3, 5);
    out += ", ";
    appendTuple(out, &hi.x, 3, 5);
    out += "]\n" + inner + "int[] faceVertexCounts = [";
    // One 3 per triangle; the index count is taken to be a multiple of three.
    for (size_t t = 0; t < p.indices.size() / 3; ++t) {
      out += t ? ", 3" : "3";
      flush();
    }
    out += "]\n" + inner + "int[] faceVertexIndices = [";
    for (size_t i = 0; i < p.indices.size(); ++i) {
      if (i) out += ", ";
      out += std::to_string(p.indices[i]);
      flush();
    }
    out += "]\n" + inner + "point3f[] points = [";
    for (size_t i = 0; i < p.positions.size(); ++i) {
      if (i) out += ", ";
      appendTuple(out, &p.positions[i].x, 3, 5);
      flush();
    }
    // Vertex interpolation means one value per point, so normals and uvs must be as long as
    // positions.
    const std::string vertexInterpolation =
        "] (\n" + inner + "    interpolation = \"vertex\"\n" + inner + ")\n";
    out += "]\n" + inner + "normal3f[] normals = [";
    for (size_t i = 0; i < p.normals.size(); ++i) {
      if (i) out += ", ";
      appendTuple(out, &p.normals[i].x, 3, 5);
      flush();
    }
    out += vertexInterpolation + inner + "texCoord2f[] primvars:st = [";
    for (size_t i = 0; i < p.uvs.size(); ++i) {
      if (i) out += ", ";
      // USD puts the texture origin at the lower left, so v is flipped: 0.25 is written as 0.75.
      const float st[2] = {p.uvs[i].x, 1.0f - p.uvs[i].y};
      appendTuple(out, st, 2, 5);
      flush();
    }
    out += vertexInterpolation;
    // The schema's default is Catmull-Clark subdivision, which would round the triangles off.
    out += inner + "uniform token subdivisionScheme = \"none\"\n";
    out += inner + "uniform bool doubleSided = 1\n";
    out += inner + "rel material:binding = </World/Materials/" + material + ">\n";
    out += indent + "}\n";
    flush();
  }
}

bool writeUsda(const ExportScene& scene, const std::string& path, std::string* error) {
  std::vector<FileText> textures;
  std::vector<std::string> relative;
  sceneTextureFiles(scene, path, TextureNaming::ByFile, relative, textures);

  // Parallel to scene.materials, so a primitive's material index finds its name here.
  std::vector<std::string> materialNames;
  UniqueNames materialIds;
  for (const ExportMaterial& m : scene.materials) materialNames.push_back(materialIds.take(m.name));

  SceneFileSet files({path});
  ReplacingFile& file = files[0];
  std::string& out = file.text();
  std::string doc = "Tarvane export";
  if (!scene.attribution.empty()) doc += " - " + scene.attribution;
  out += "#usda 1.0\n(\n    defaultPrim = \"World\"\n    metersPerUnit = 1\n    upAxis = \"Y\"\n";
  out += "    doc = " + usdString(doc) + "\n)\n\n";

  // Only zero or not matters below. A mesh used both moved and unmoved is written as a prototype
  // and in place as well.
  std::vector<int32_t> movedUses(scene.meshes.size(), 0);
  for (const ExportNode& n : scene.nodes)
    if (!isIdentityMatrix(n.matrix)) ++movedUses[size_t(n.mesh)];
  std::vector<std::string> meshNames;
  UniqueNames meshIds;
  for (const ExportMesh& mesh : scene.meshes) meshNames.push_back(meshIds.take(mesh.name));

  // A class prim is abstract: it isn't drawn itself and serves only as the target of references.
  out += "class \"_Prototypes\"\n{\n";
  for (size_t i = 0; i < scene.meshes.size(); ++i) {
    if (movedUses[i] == 0) continue;
    out += "    def Xform \"" + meshNames[i] + "\"\n    {\n";
    writeUsdMeshPrims(out, scene.meshes[i], "        ", materialNames, &file);
    out += "    }\n";
  }
  out += "}\n\n";

  out += "def Xform \"World\" (\n    kind = \"assembly\"\n)\n{\n";
  out += "    def Scope \"Materials\"\n    {\n";
  for (size_t i = 0; i < scene.materials.size(); ++i) {
    const ExportMaterial& m = scene.materials[i];
    // An index that is negative or past the list gives an empty path, and so an untextured
    // material.
    const std::string texturePath =
        m.texture >= 0 && size_t(m.texture) < relative.size() ? relative[size_t(m.texture)] : "";
    appendMaterial(out, m, materialNames[i], texturePath);
  }
  out += "    }\n";

  UniqueNames nodeIds({"Materials"});  // the materials' scope is the nodes' sibling
  for (const ExportNode& n : scene.nodes) {
    const std::string name = nodeIds.take(n.name);
    if (isIdentityMatrix(n.matrix)) {
      out += "    def Xform \"" + name + "\"\n    {\n";
      writeUsdMeshPrims(out, scene.meshes[size_t(n.mesh)], "        ", materialNames, &file);
      out += "    }\n";
      continue;
    }
    out += "    def Xform \"" + name + "\" (\n        instanceable = true\n";
    out += "        prepend references = </_Prototypes/" + meshNames[size_t(n.mesh)] + ">\n";
    out += "    )\n    {\n        matrix4d xformOp:transform = (";
    for (int c = 0; c < 4; ++c) {
      if (c) out += ", ";
      // glm stores columns and USD multiplies row vectors, so each glm column is written as a USD
      // row. A move by (5, 0, 2) ends up in the last tuple as (5, 0, 2, 1).
      appendTuple(out, &n.matrix[c][0], 4, 6);
    }
    out += ")\n        uniform token[] xformOpOrder = [\"xformOp:transform\"]\n    }\n";
    file.flush();
  }
  out += "}\n";

  return files.commit(textures, path, error);
}

}  // namespace tarvane
