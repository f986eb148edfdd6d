#pragma once

#include <string>
#include <vector>

namespace tarvane {

struct ExportScene;
struct ExportMesh;
class ReplacingFile;

// Writes the scene as a USD text layer with preview-surface materials and
// the "<stem>_textures" folder beside it. Nodes with a matrix other than the
// identity become instanceable references to a prototype of their mesh.
// False with "cannot write <path>" on failure; the old file stays whole.
bool writeUsda(const ExportScene& scene, const std::string& path, std::string* error = nullptr);

// Appends one Mesh prim per primitive with at least one triangle, each line
// indented by the prefix; materialNames are the unique prim names of the scene's
// materials. With a file (out being its text), the text is passed on to it
// as it grows.
void writeUsdMeshPrims(std::string& out, const ExportMesh& mesh, const std::string& indent,
                       const std::vector<std::string>& materialNames,
                       ReplacingFile* file = nullptr);

// A valid prim name: sanitizeName, '-' to '_', and a leading '_' when empty
// or starting with a digit.
std::string usdIdentifier(const std::string& text);
// An asset path literal: @path@, or @@@path@@@ (with "@@@" written as
// "\@@@") when the path holds an "@", which would end the short form.
std::string usdAssetPath(const std::string& path);

}  // namespace tarvane
