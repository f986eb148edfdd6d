#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "drive/ui/drive_models.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "render/ui/renderer.h"

namespace tarvane {

namespace {

// Background of the Linework look's paper, and the sky shown where there is
// no renderer to draw the map.
constexpr float kLineworkPaper[3] = {0.96f, 0.95f, 0.91f};
constexpr float kSky[3] = {0.62f, 0.74f, 0.86f};

void clearTo(const float* colour, int32_t width, int32_t height) {
  glViewport(0, 0, width, height);
  glClearColor(colour[0], colour[1], colour[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace

// Draws the frame into the current framebuffer.
void Editor::render(int32_t width, int32_t height) {
  if (mode == ModeProject) {
    clearTo(kLineworkPaper, width, height);
    return;
  }
  const Highlight highlight = frameHighlight(*this);
  const RenderSettings settings = frameSettings(*this, glfwGetTime());
  applyDriveCursor(drive && driveCursorCaptured);
  if (!renderer) {
    clearTo(kSky, width, height);
    return;
  }
  renderer->waterPreview = waterTool.fillActive ? &waterTool.fill.mesh : nullptr;
  renderer->neighbourMeshes = neighbourMeshes.empty() ? nullptr : &neighbourMeshes;
  renderer->carInstances = drive ? &carInstances : nullptr;
  renderer->guideLines = drive ? &guideLines : nullptr;
  renderer->render(camera, width, height, network, geoCache, settings, highlight,
                   previewVisible ? &previewMesh : nullptr);
}

}  // namespace tarvane
