#include "assetgen/car_models.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <set>

using namespace tarvane;

// Each part is a closed solid whose faces turn outward: every face has
// distinct corners, and the volume the faces enclose is the parts' volume,
// which a face turned inward would lessen.
TEST(CarModels, FacesAreWholeAndTurnOutward) {
  for (const NamedModel& m : carModels()) {
    SCOPED_TRACE(m.name);
    float volume = 0.0f;
    for (const PropModel::Face& f : m.model.faces) {
      ASSERT_GE(f.corners.size(), 3u);
      EXPECT_EQ(std::set<int>(f.corners.begin(), f.corners.end()).size(), f.corners.size());
      const glm::vec3 a = m.model.vertices[size_t(f.corners[0])];
      for (size_t i = 1; i + 1 < f.corners.size(); ++i) {
        const glm::vec3 b = m.model.vertices[size_t(f.corners[i])];
        const glm::vec3 c = m.model.vertices[size_t(f.corners[i + 1])];
        volume += glm::dot(a, glm::cross(b, c)) / 6.0f;
      }
    }
    // The body's lower part alone is over 3 m³; the tyre about 0.11 m³.
    EXPECT_GT(volume, m.name == "car-body" ? 3.0f : 0.1f);
  }
}
