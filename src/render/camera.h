#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>

namespace tarvane {

// The orbit camera. Picking and the screen projection of the editing tools
// use it without GL; the renderer builds the same matrices each frame.
struct Camera {
  glm::vec3 target{0.0f};             // point orbited and looked at, metres
  float yaw = glm::radians(35.0f);    // the eye lies towards +z at yaw 0
  float pitch = glm::radians(38.0f);  // above the horizon
  float distance = 90.0f;             // eye to target, metres
  float fov = glm::radians(50.0f);    // vertical field of view
  bool topView = false;               // plan view: orthographic, straight down
  float orthoHalfHeight = 120.0f;     // plan view: half the visible height, metres

  glm::vec3 eye() const;
  // Right-handed look-at; in plan view up is -z so that north is up on screen.
  glm::mat4 view() const;
  // OpenGL clip conventions (depth -1..1); aspect = width / height.
  glm::mat4 projection(float aspect) const;
  // Perspective near plane: 1 % of the distance, kept within 0.05..2 m.
  float nearPlane() const;
};

inline constexpr float kCameraFar = 6000.0f;
inline constexpr float kPlanEyeHeight = 3000.0f;

// What and how to draw; the Editor passes a completed copy each frame.
struct RenderSettings {
  bool shadows = true;
  bool grid = true;
  float gridSize = 1.0f;  // minor grid spacing, metres
  bool showProps = true;
  float sunAzimuth = 40.0f;    // degrees; 0 towards +z, 90 towards +x
  float sunElevation = 48.0f;  // degrees above the horizon
  float fog = 1.0f;            // haze strength
  float daylight = 1.0f;       // 0 night .. 1 day
  float overcast = 0.0f;       // 0 clear .. 1 overcast
  float scenarioFog = 0.0f;    // visibility in metres; above 0 it replaces the haze
  float time = 0.0f;           // seconds, drives the animated water
  bool linework = false;
  bool blueprintDark = false;
  bool semantic = false;
  bool clipOn = false;
  float clipY = 1e9f;
};

// Selected and hovered elements of one frame; 0 means none.
struct Highlight {
  uint32_t selectedRoad = 0;
  uint32_t selectedNode = 0;
  uint32_t selectedProp = 0;
  uint32_t hoveredRoad = 0;
  uint32_t hoveredNode = 0;
  uint32_t hoveredProp = 0;
};

}  // namespace tarvane
