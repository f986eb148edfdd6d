/*
 * Models street lights, a traffic light, trees and a bush from a few primitives, and writes such
 * models as OBJ and MTL text. The shape methods append vertices and faces to a PropModel, taking
 * material indices that material() handed out, and offset their local corner numbers by the vertex
 * count found on entry, so shapes can be added in sequence. Box, tube and blob wind their faces
 * counter-clockwise seen from outside. Irregular shapes come from hashed seeds, so repeated runs
 * place the same vertices.
 */
#include "assetgen/prop_models.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <map>
#include <utility>

namespace tarvane {

namespace {

constexpr float kTau = 6.2831853f;

void appendNumber(std::string& out, float v) {
  // The buffer has room for a sign, 26 integer digits, the point and four decimals.
  char buf[32];
  // Fixed notation, no locale: the files are the same on every machine.
  const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
  out.append(buf, result.ptr);
}

// Writes one line such as "v 0.5000 1.0000 0.0000"; the same form serves vertices and the colours
// of mtlText.
void appendVec(std::string& out, const char* tag, glm::vec3 v) {
  out += tag;
  for (int i = 0; i < 3; ++i) {
    out += ' ';
    appendNumber(out, v[i]);
  }
  out += '\n';
}

// Scrambles the bits so that the consecutive inputs blob feeds in give unrelated bumps.
unsigned mix(unsigned x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

}  // namespace

// Finds or adds a material by name. A name already present returns its old index and the new
// colour is ignored, which lets squareArm and curvedArm ask for "pole" again and get the pole's
// own material.
int PropModel::material(const std::string& name, glm::vec3 colour) {
  for (size_t i = 0; i < materials.size(); ++i)
    if (materials[i].name == name) return static_cast<int>(i);
  materials.push_back({name, colour});
  return static_cast<int>(materials.size()) - 1;
}

void PropModel::box(glm::vec3 lo, glm::vec3 hi, int mat) {
  // Sorting the corners lets mirrored callers pass them in either order; without it a swapped axis
  // would turn the faces inside out.
  const glm::vec3 a = glm::min(lo, hi), b = glm::max(lo, hi);
  const int base = static_cast<int>(vertices.size());
  // Bit 0 of the corner number selects the high x, bit 1 the high y and bit 2 the high z, so
  // corner 5 is (high x, low y, high z). The quads below rely on this numbering.
  for (int i = 0; i < 8; ++i)
    vertices.push_back({(i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z});
  const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (const auto& q : quads)
    faces.push_back({mat, {base + q[0], base + q[1], base + q[2], base + q[3]}});
}

// A cylinder, cone or frustum from a to b, which must differ for the axis to be normalised. Two
// rings of points are joined by one face per side, and each end with a positive radius is closed
// by a single polygon.
void PropModel::tube(glm::vec3 a, glm::vec3 b, float radiusA, float radiusB, int sides, int mat) {
  const glm::vec3 d = glm::normalize(b - a);
  // The helper direction must not run along the axis, or the cross product would vanish;
  // near-vertical tubes, such as upright poles, use x instead of y.
  const glm::vec3 ref = std::fabs(d.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  const glm::vec3 u = glm::normalize(glm::cross(ref, d));
  const glm::vec3 v = glm::cross(d, u);  // u x v = d: rings run counter-clockwise about d
  auto ring = [&](glm::vec3 centre, float radius) {
    // A tip needs one vertex. Repeating its index for each side lets the loop below address both
    // rings alike, and the tip's faces become triangles rather than quads with two equal corners.
    if (radius <= 0.0f) {
      vertices.push_back(centre);
      return std::vector<int>(sides, static_cast<int>(vertices.size()) - 1);
    }
    std::vector<int> ids;
    for (int k = 0; k < sides; ++k) {
      const float t = kTau * k / sides;
      ids.push_back(static_cast<int>(vertices.size()));
      vertices.push_back(centre + radius * (std::cos(t) * u + std::sin(t) * v));
    }
    return ids;
  };
  const std::vector<int> ra = ring(a, radiusA), rb = ring(b, radiusB);
  for (int k = 0; k < sides; ++k) {
    const int k1 = (k + 1) % sides;
    if (radiusA <= 0.0f)
      faces.push_back({mat, {ra[k], rb[k1], rb[k]}});
    else if (radiusB <= 0.0f)
      faces.push_back({mat, {ra[k], ra[k1], rb[k]}});
    else
      faces.push_back({mat, {ra[k], ra[k1], rb[k1], rb[k]}});
  }
  // The ring runs counter-clockwise about the axis from a to b, so the cap at a, facing the other
  // way, takes it reversed.
  if (radiusA > 0.0f) faces.push_back({mat, std::vector<int>(ra.rbegin(), ra.rend())});
  if (radiusB > 0.0f) faces.push_back({mat, rb});
}

// A lumpy ellipsoid: an icosahedron whose 20 triangles are each split into four, with points
// pushed out to the radii and varied by the seed. It adds 42 vertices (12 corners and 30 edge
// midpoints) and 80 triangles.
void PropModel::blob(glm::vec3 centre, glm::vec3 radii, int mat, unsigned seed) {
  const float t = 1.6180340f;
  std::vector<glm::vec3> dirs = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                 {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                 {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  for (glm::vec3& d : dirs) d = glm::normalize(d);
  const int ico[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                          {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                          {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                          {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  std::map<std::pair<int, int>, int> middle;
  auto mid = [&](int i, int j) {
    // Two triangles meet at each edge and name it in opposite directions, so the key is ordered.
    // Without the shared midpoint each would add its own vertex, bumped differently, and the
    // surface would tear open.
    const auto key = std::minmax(i, j);
    auto it = middle.find(key);
    if (it != middle.end()) return it->second;
    dirs.push_back(glm::normalize(dirs[i] + dirs[j]));
    return middle[key] = static_cast<int>(dirs.size()) - 1;
  };
  std::vector<std::array<int, 3>> tris;
  for (const auto& f : ico) {
    const int a = mid(f[0], f[1]), b = mid(f[1], f[2]), c = mid(f[2], f[0]);
    // The corner triangles and the middle one keep the winding of the parent, so they still face
    // outward.
    tris.push_back({f[0], a, c});
    tris.push_back({f[1], b, a});
    tris.push_back({f[2], c, b});
    tris.push_back({a, b, c});
  }
  const int base = static_cast<int>(vertices.size());
  for (size_t i = 0; i < dirs.size(); ++i) {
    // The low ten bits give a fraction from 0 to 1, hence a factor between 0.9 and 1.1.
    // Multiplying the seed by 977 keeps the 42 inputs of neighbouring seeds from overlapping.
    const float bump =
        1.0f +
        0.2f * (static_cast<float>(mix(seed * 977u + static_cast<unsigned>(i)) & 1023u) / 1023.0f -
                0.5f);
    vertices.push_back(centre + dirs[i] * radii * bump);
  }
  for (const auto& tri : tris)
    faces.push_back({mat, {base + tri[0], base + tri[1], base + tri[2]}});
}

// A flat leaf along the spine, narrowing towards its tip. The spine needs at least two points,
// because the taper divides by n - 1, and across must not be zero.
void PropModel::frond(const std::vector<glm::vec3>& spine, glm::vec3 across, float width, int mat) {
  const glm::vec3 side = glm::normalize(across);
  const int base = static_cast<int>(vertices.size());
  const size_t n = spine.size();
  for (size_t i = 0; i < n; ++i) {
    // The width falls linearly to 15 percent: a frond 0.8 wide at its base ends 0.12 wide.
    const float taper = 1.0f - 0.85f * static_cast<float>(i) / static_cast<float>(n - 1);
    vertices.push_back(spine[i] - side * (width * 0.5f * taper));
    vertices.push_back(spine[i] + side * (width * 0.5f * taper));
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    const int a = base + static_cast<int>(2 * i);
    faces.push_back({mat, {a, a + 2, a + 3, a + 1}});
    faces.push_back({mat, {a, a + 1, a + 3, a + 2}});  // the other side
  }
}

// Writes the vertices first, then the faces grouped by material, so each usemtl line covers one
// run of faces. The names match the newmtl entries of mtlText, and mtlFile has to name the file
// holding that text.
std::string PropModel::objText(const std::string& mtlFile) const {
  std::string out =
      "# Tarvane asset packs, CC0 1.0; units are metres, y up\nmtllib " + mtlFile + "\n";
  for (const glm::vec3& v : vertices) appendVec(out, "v", v);
  for (size_t m = 0; m < materials.size(); ++m) {
    out += "usemtl " + materials[m].name + "\n";
    for (const Face& f : faces) {
      if (f.material != static_cast<int>(m)) continue;
      out += 'f';
      // OBJ counts vertices from 1, the corner lists from 0.
      for (int c : f.corners) out += ' ' + std::to_string(c + 1);
      out += '\n';
    }
  }
  return out;
}

std::string PropModel::mtlText() const {
  std::string out;
  for (const Material& m : materials) {
    out += "newmtl " + m.name + "\n";
    appendVec(out, "Kd", m.colour);
    out += "Ks 0.0000 0.0000 0.0000\nd 1.0000\nillum 1\n\n";
  }
  return out;
}

namespace {

const glm::vec3 kMetal(0.46f, 0.48f, 0.50f), kDarkMetal(0.30f, 0.31f, 0.33f),
    kHousing(0.17f, 0.18f, 0.19f), kLens(1.0f, 0.95f, 0.78f);

// One square-arm lamp towards side s (-1: -x, the road).
void squareArm(PropModel& m, float s) {
  const int metal = m.material("pole", kMetal), housing = m.material("housing", kHousing),
            lens = m.material("lens", kLens);
  // The arm starts at x = 0, inside the pole, so the joint is closed. It ends at 2.3, inside the
  // housing that spans 1.9 to 2.9.
  m.box({0.0f, 7.36f, -0.05f}, {s * 2.3f, 7.48f, 0.05f}, metal);
  m.box({s * 1.9f, 7.22f, -0.2f}, {s * 2.9f, 7.42f, 0.2f}, housing);
  m.box({s * 2.0f, 7.19f, -0.15f}, {s * 2.8f, 7.22f, 0.15f}, lens);
}

PropModel squareLight(bool twoArms) {
  PropModel m;
  const int metal = m.material("pole", kMetal), base = m.material("base", kDarkMetal);
  m.box({-0.16f, 0.0f, -0.16f}, {0.16f, 0.6f, 0.16f}, base);
  m.box({-0.08f, 0.0f, -0.08f}, {0.08f, 7.6f, 0.08f}, metal);
  squareArm(m, -1.0f);
  if (twoArms) squareArm(m, 1.0f);
  return m;
}

// A quarter circle up from the pole top, then straight out to the lamp.
void curvedArm(PropModel& m, float s) {
  const int metal = m.material("pole", kMetal), housing = m.material("housing", kHousing),
            lens = m.material("lens", kLens);
  const int steps = 6;
  glm::vec3 prev(0.0f, 7.0f, 0.0f);
  for (int i = 1; i <= steps; ++i) {
    const float a = 1.5707963f * i / steps;
    // The arc has radius 1 about (s, 7): it leaves the pole top vertically, passes (0.29s, 7.71)
    // halfway and ends level at (s, 8), where the straight tube takes over.
    const glm::vec3 next(s * (1.0f - std::cos(a)), 7.0f + std::sin(a), 0.0f);
    m.tube(prev, next, 0.07f, 0.07f, 8, metal);
    prev = next;
  }
  m.tube(prev, {s * 2.2f, 8.0f, 0.0f}, 0.065f, 0.06f, 8, metal);
  m.box({s * 2.0f, 7.84f, -0.18f}, {s * 2.9f, 8.04f, 0.18f}, housing);
  m.box({s * 2.1f, 7.81f, -0.13f}, {s * 2.8f, 7.84f, 0.13f}, lens);
}

PropModel curvedLight(bool twoArms) {
  PropModel m;
  const int metal = m.material("pole", kMetal), base = m.material("base", kDarkMetal);
  m.tube({0, 0, 0}, {0, 0.5f, 0}, 0.17f, 0.15f, 10, base);
  m.tube({0, 0, 0}, {0, 7.0f, 0}, 0.11f, 0.075f, 10, metal);
  curvedArm(m, -1.0f);
  if (twoArms) curvedArm(m, 1.0f);
  return m;
}

PropModel trafficLight() {
  PropModel m;
  const int pole = m.material("pole", glm::vec3(0.35f, 0.37f, 0.38f)),
            housing = m.material("housing", glm::vec3(0.08f, 0.09f, 0.08f));
  // Braced initialisers run left to right, so red, amber and green are registered in that order,
  // matching heights from top to bottom.
  const int lamps[3] = {m.material("red", glm::vec3(0.85f, 0.08f, 0.06f)),
                        m.material("amber", glm::vec3(0.95f, 0.62f, 0.05f)),
                        m.material("green", glm::vec3(0.10f, 0.75f, 0.35f))};
  m.tube({0, 0, 0}, {0, 2.9f, 0}, 0.075f, 0.07f, 10, pole);
  m.box({-0.16f, 2.85f, -0.19f}, {0.12f, 3.95f, 0.19f}, housing);
  m.box({0.12f, 2.8f, -0.3f}, {0.14f, 4.0f, 0.3f}, housing);  // back plate
  const float heights[3] = {3.68f, 3.40f, 3.12f};
  for (int i = 0; i < 3; ++i) {
    // The tube runs towards -x, so its end cap forms the lamp's face, 0.03 in front of the
    // housing. The hood above starts 0.12 over the centre and clears the radius of 0.11.
    m.tube({-0.16f, heights[i], 0}, {-0.19f, heights[i], 0}, 0.11f, 0.11f, 12, lamps[i]);
    m.box({-0.34f, heights[i] + 0.12f, -0.13f}, {-0.16f, heights[i] + 0.14f, 0.13f}, housing);
  }
  return m;
}

const glm::vec3 kBark(0.40f, 0.27f, 0.16f);

PropModel treeDefault() {
  PropModel m;
  m.tube({0, 0, 0}, {0, 2.8f, 0}, 0.18f, 0.12f, 7, m.material("bark", kBark));
  // The crown's lowest point lies between 2.1 and 2.5 depending on the bump, below the trunk top
  // at 2.8, so trunk and leaves overlap. The seeds of the blobs run from 1 to 13 without repeats,
  // which gives each its own lumps.
  m.blob({0, 4.3f, 0}, {1.9f, 2.0f, 1.9f}, m.material("leaves", glm::vec3(0.27f, 0.52f, 0.20f)), 1);
  return m;
}

PropModel treeOak() {
  PropModel m;
  const int leaves = m.material("leaves", glm::vec3(0.22f, 0.45f, 0.16f));
  m.tube({0, 0, 0}, {0, 3.2f, 0}, 0.3f, 0.2f, 8, m.material("bark", kBark));
  m.blob({0, 5.0f, 0}, {2.6f, 2.1f, 2.6f}, leaves, 2);
  m.blob({1.3f, 4.4f, 0.6f}, {1.7f, 1.5f, 1.7f}, leaves, 3);
  m.blob({-1.2f, 4.6f, -0.8f}, {1.8f, 1.5f, 1.8f}, leaves, 4);
  return m;
}

PropModel treeDetailed() {
  PropModel m;
  const int bark = m.material("bark", kBark);
  const int leaves = m.material("leaves", glm::vec3(0.30f, 0.55f, 0.22f));
  m.tube({0, 0, 0}, {0, 5.6f, 0}, 0.2f, 0.1f, 8, bark);
  const glm::vec3 crowns[4][2] = {{{0, 6.6f, 0}, {1.5f, 1.4f, 1.5f}},
                                  {{1.3f, 5.2f, 0.3f}, {1.2f, 1.1f, 1.2f}},
                                  {{-1.1f, 5.0f, 0.8f}, {1.2f, 1.1f, 1.2f}},
                                  {{0.2f, 4.5f, -1.3f}, {1.1f, 1.0f, 1.1f}}};
  for (int i = 0; i < 4; ++i) {
    // Crown 0 sits on the trunk and needs no branch. The others get one that starts on the trunk
    // 1.4 below the crown's centre: for crown 1 from y = 3.8 up to 5.2.
    if (i > 0) m.tube({0, crowns[i][0].y - 1.4f, 0}, crowns[i][0], 0.08f, 0.05f, 5, bark);
    m.blob(crowns[i][0], crowns[i][1], leaves, 5 + i);
  }
  return m;
}

PropModel treeCone() {
  PropModel m;
  m.tube({0, 0, 0}, {0, 1.3f, 0}, 0.16f, 0.14f, 7, m.material("bark", kBark));
  // The zero end radius closes the cone in a point; its base at 1.0 hides the trunk top at 1.3.
  m.tube({0, 1.0f, 0}, {0, 7.5f, 0}, 1.6f, 0.0f, 9,
         m.material("needles", glm::vec3(0.18f, 0.42f, 0.20f)));
  return m;
}

PropModel treeFat() {
  PropModel m;
  m.tube({0, 0, 0}, {0, 2.0f, 0}, 0.32f, 0.26f, 8, m.material("bark", kBark));
  m.blob({0, 4.2f, 0}, {2.8f, 2.6f, 2.8f}, m.material("leaves", glm::vec3(0.33f, 0.56f, 0.20f)), 9);
  return m;
}

PropModel treePalmTall() {
  PropModel m;
  const int bark = m.material("bark", glm::vec3(0.48f, 0.38f, 0.26f));
  const int leaves = m.material("leaves", glm::vec3(0.30f, 0.58f, 0.18f));
  const int segments = 6;
  glm::vec3 prev(0.0f);
  for (int i = 1; i <= segments; ++i) {
    const float f = static_cast<float>(i) / segments;
    // Squaring f bends the trunk gently: halfway up it has moved 0.125 sideways, at the top 0.5.
    const glm::vec3 next(0.5f * f * f, 9.4f * f, 0.0f);
    // Each segment starts with the radius the last one ended with, so the trunk narrows evenly
    // from 0.24 to 0.15.
    m.tube(prev, next, 0.24f - 0.09f * (f - 1.0f / segments), 0.24f - 0.09f * f, 8, bark);
    prev = next;
  }
  // After the loop prev is the trunk's top, (0.5, 9.4, 0); the husk and the fronds are placed
  // around it.
  m.blob(prev, {0.45f, 0.35f, 0.45f}, m.material("husk", glm::vec3(0.36f, 0.30f, 0.16f)), 10);
  const int fronds = 7;
  for (int k = 0; k < fronds; ++k) {
    const float a = kTau * k / fronds;
    const glm::vec3 dir(std::cos(a), 0.0f, std::sin(a));
    std::vector<glm::vec3> spine;
    // Six points arch outward by 3.0 in total: the height rises to 0.23 at the second, is back
    // near zero at the fourth and drops to -1.25 at the tip.
    for (int i = 0; i <= 5; ++i)
      spine.push_back(prev + dir * (0.6f * i) + glm::vec3(0.0f, 0.35f * i - 0.12f * i * i, 0.0f));
    // The horizontal direction at right angles to dir, so the blade lies flat across its spine.
    m.frond(spine, {-dir.z, 0.0f, dir.x}, 0.8f, leaves);
  }
  return m;
}

PropModel treePineRound() {
  PropModel m;
  const int needles = m.material("needles", glm::vec3(0.16f, 0.38f, 0.22f));
  m.tube({0, 0, 0}, {0, 2.2f, 0}, 0.2f, 0.12f, 7, m.material("bark", kBark));
  // Each tier starts below the top of the one under it (3.8 under 5.0, 5.9 under 7.0), so no trunk
  // shows between them; the last ends in a point.
  m.tube({0, 1.6f, 0}, {0, 5.0f, 0}, 2.1f, 0.3f, 9, needles);
  m.tube({0, 3.8f, 0}, {0, 7.0f, 0}, 1.7f, 0.25f, 9, needles);
  m.tube({0, 5.9f, 0}, {0, 9.2f, 0}, 1.2f, 0.0f, 9, needles);
  return m;
}

PropModel bushLarge() {
  PropModel m;
  const int leaves = m.material("leaves", glm::vec3(0.28f, 0.50f, 0.20f));
  m.blob({0, 0.9f, 0}, {1.2f, 0.9f, 1.2f}, leaves, 11);
  m.blob({0.7f, 0.7f, 0.4f}, {0.8f, 0.7f, 0.8f}, leaves, 12);
  m.blob({-0.6f, 0.75f, -0.3f}, {0.85f, 0.7f, 0.85f}, leaves, 13);
  return m;
}

}  // namespace

// Single and double lights share a builder; the double ones add a second arm mirrored to +x.
std::vector<NamedModel> streetPropModels() {
  return {{"light-square", squareLight(false)},
          {"light-curved", curvedLight(false)},
          {"light-square-double", squareLight(true)},
          {"light-curved-double", curvedLight(true)},
          {"traffic-light", trafficLight()}};
}

std::vector<NamedModel> vegetationModels() {
  return {{"tree_default", treeDefault()},
          {"tree_oak", treeOak()},
          {"tree_detailed", treeDetailed()},
          {"tree_cone", treeCone()},
          {"tree_fat", treeFat()},
          {"tree_palmTall", treePalmTall()},
          {"tree_pineRoundC", treePineRound()},
          {"plant_bushLarge", bushLarge()}};
}

}  // namespace tarvane
