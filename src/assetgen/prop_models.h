#pragma once

#include <glm/vec3.hpp>
#include <string>
#include <vector>

namespace tarvane {

// A low-poly model built from simple solids, written as OBJ with an MTL of
// flat colours. Units are metres, y up, the foot at the origin.
struct PropModel {
  struct Material {
    std::string name;
    glm::vec3 colour;
  };
  struct Face {
    int material = 0;
    std::vector<int> corners;  // counter-clockwise seen from outside
  };
  std::vector<glm::vec3> vertices;
  std::vector<Material> materials;
  std::vector<Face> faces;

  int material(const std::string& name, glm::vec3 colour);
  // Axis-aligned box between two corners.
  void box(glm::vec3 lo, glm::vec3 hi, int material);
  // A prism along a -> b with the given end radii (0 ends in a point),
  // closed at both ends.
  void tube(glm::vec3 a, glm::vec3 b, float radiusA, float radiusB, int sides, int material);
  // A lumpy ball (a once-subdivided icosahedron), its corners pushed in or
  // out by up to a tenth, the same for the same seed.
  void blob(glm::vec3 centre, glm::vec3 radii, int material, unsigned seed);
  // A thin leaf strip, faced on both sides, from root along a curve of points, width w.
  void frond(const std::vector<glm::vec3>& spine, glm::vec3 across, float width, int material);

  std::string objText(const std::string& mtlFile) const;
  std::string mtlText() const;
};

struct NamedModel {
  std::string name;
  PropModel model;
};

// "light-square", "light-curved", "light-square-double", "light-curved-double"
// (arms towards -x, the road side) and "traffic-light" (lamps facing -x).
std::vector<NamedModel> streetPropModels();
// "tree_default" .. "plant_bushLarge".
std::vector<NamedModel> vegetationModels();

}  // namespace tarvane
