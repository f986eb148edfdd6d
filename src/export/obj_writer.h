#pragma once

#include <string>

namespace tarvane {

struct ExportScene;

// Writes the scene as Wavefront OBJ with "<stem>.mtl" and the
// "<stem>_textures" folder beside it. OBJ has no instancing: every node
// writes its mesh anew, transformed by its matrix. False with
// "cannot write <path>" on failure; old files stay whole.
bool writeObj(const ExportScene& scene, const std::string& path, std::string* error = nullptr);

}  // namespace tarvane
