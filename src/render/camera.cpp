/*
 * Derives the eye point and the matrices from the camera's fields on each call; view() and
 * projection() branch on the same topView flag and belong together.
 */
#include "render/camera.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace tarvane {

glm::vec3 Camera::eye() const {
  if (topView) return {target.x, target.y + kPlanEyeHeight, target.z};
  return target + distance * glm::vec3(std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                                       std::cos(yaw) * std::cos(pitch));
}

glm::mat4 Camera::view() const {
  // Looking straight down, +y would be parallel to the view direction and leave the look-at
  // without a sideways axis.
  const glm::vec3 up = topView ? glm::vec3(0.0f, 0.0f, -1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
  return glm::lookAtRH(eye(), target, up);
}

float Camera::nearPlane() const { return std::clamp(0.01f * distance, 0.05f, 2.0f); }

glm::mat4 Camera::projection(float aspect) const {
  if (topView) {
    const float h = orthoHalfHeight;
    return glm::orthoRH_NO(-h * aspect, h * aspect, -h, h, 1.0f, kCameraFar);
  }
  return glm::perspectiveRH_NO(fov, aspect, nearPlane(), kCameraFar);
}

}  // namespace tarvane
