#pragma once

#include <string>

namespace tarvane {

struct ExportScene;

// Writes the scene as glTF 2.0: one GLB file with the images embedded, or a
// ".gltf" text with its ".bin" buffer and the "<stem>_textures" folder beside
// it. Every file goes through a temporary file, so a failure leaves old files
// whole. False with "cannot write <path>" (or the filesystem's reason) on
// failure.
bool writeGltf(const ExportScene& scene, const std::string& path, bool glb,
               std::string* error = nullptr);

}  // namespace tarvane
