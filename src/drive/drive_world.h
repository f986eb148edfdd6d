#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"

namespace tarvane {

struct CarState;

// What a driven car touches: the ground (road and junction surfaces, then
// the terrain) and the obstacles beside it, in plan cells. Process-wide, one
// drive at a time, interface thread only. Driving uses y up, metres.

// A surface triangle; its unit normal has y >= 0.
struct GroundTri {
  vec3 a{0.0f};
  vec3 b{0.0f};
  vec3 c{0.0f};
  vec3 normal{0.0f, 1.0f, 0.0f};
};

// A thin vertical wall: a capsule in plan from a to b of the given radius
// (half its thickness), standing from yMin to yMax.
struct WallSegment {
  vec2 a{0.0f};
  vec2 b{0.0f};
  float yMin = 0.0f;
  float yMax = 0.0f;
  float radius = 0.0f;
};

// A box (half lengths extentU, extentV along the unit axes u and v = u
// turned by +90 degrees) or a disc (radius extentU, axes x and z).
struct SolidObstacle {
  vec2 centre{0.0f};
  vec2 axisU{1.0f, 0.0f};
  vec2 axisV{0.0f, 1.0f};
  float extentU = 0.0f;
  float extentV = 0.0f;
  uint8_t box = 0;
  float yMin = 0.0f;
  float yMax = 0.0f;
};

// Cell key hashing: 64-bit FNV-1a over the key's bytes, low byte first.
struct CellKeyHash {
  size_t operator()(uint64_t key) const;
};
// Cell key -> indices in insertion order.
using CellMap = std::unordered_map<uint64_t, std::vector<uint32_t>, CellKeyHash>;

// (model index, out min, out max): a catalogue model's bounds in model units.
using ModelBoundsHook = std::function<bool(int32_t, vec3&, vec3&)>;
// (model index, height above the model's base in model units, out min, out
// max): the plan footprint of the model up to that height, full y range.
using ModelSliceHook = std::function<bool(int32_t, float, vec3&, vec3&)>;

inline constexpr float kGroundCell = 4.0f;
inline constexpr float kObstacleCell = 8.0f;
// The terrain answers this far below its grid surface, so roads laid on it stay on top.
inline constexpr float kTerrainSink = 0.04f;
// Ground more than this above the probe height is not found.
inline constexpr float kGroundReach = 0.5f;

struct DriveWorld {
  const Network* network = nullptr;  // not owned; null when cleared
  const GeoCache* geo = nullptr;     // not owned; null when cleared
  std::vector<GroundTri> groundTris;
  CellMap groundCells;  // 4 m cells
  std::vector<WallSegment> wallSegments;
  CellMap segmentCells;  // 8 m cells
  std::vector<SolidObstacle> solids;
  CellMap solidCells;             // 8 m cells
  const CarState* car = nullptr;  // the moving car; not owned
  vec3 carStartPos{0.0f};         // its pose when set: the start of the step
  float carStartYaw = 0.0f;
  ModelBoundsHook boundsHook;
  ModelSliceHook sliceHook;
};

// The one drive world of the process.
DriveWorld& driveWorld();

// ix = floor(x / cell) in the high 32 bits, iz = floor(z / cell) in the low.
uint64_t cellKey(float x, float z, float cell);

// Clears the world and builds it from the map and its cache, which must be
// up to date and must not change until the world is cleared; either may be
// null (the world then has no ground and no obstacles).
void buildDriveWorld(const Network* network, const GeoCache* geo);
// Clears the world; the hooks stay.
void clearDriveWorld();
// The moving car (null for none); its pose is copied as the step's start pose.
void setDriveWorldCar(const CarState* car);
void setDriveWorldBoundsHook(ModelBoundsHook hook);
void setDriveWorldSliceHook(ModelSliceHook hook);

// Adds the obstacle of a catalogue model placed by a model-to-world matrix:
// nothing for plants and decals, a trunk disc for trees, a box from the
// model's bounds, or a disc of the fallback radius when no bounds are known.
void addModelObstacle(int32_t model, const mat4& placement, float fallbackRadius);

// The highest ground at plan (x, z) no more than 0.5 m above fromHeight:
// the road and junction surfaces, else the terrain. False when none.
bool groundAt(float x, float z, float fromHeight, float& height, vec3& normal);
// groundAt, else groundAt from 1e9; 0 without any ground.
float groundHeightAt(float x, float z, float fromHeight);
// The normal groundAt gives (same fallback); up when none or steeper than y 0.5.
vec3 groundNormalAt(float x, float z, float fromHeight);
// The terrain surface alone, 0.04 m below the grid's; false outside the grid.
bool terrainGroundAt(float x, float z, float& height, vec3& normal);

// Up to kInlineCandidates indices without allocating, each once, in the
// order first met.
class CandidateList {
 public:
  static constexpr int32_t kInlineCandidates = 128;
  void add(uint32_t index);
  int32_t size() const { return count_; }
  uint32_t operator[](int32_t i) const {
    return i < kInlineCandidates ? inline_[i] : more_[size_t(i - kInlineCandidates)];
  }

 private:
  uint32_t inline_[kInlineCandidates];
  std::vector<uint32_t> more_;
  int32_t count_ = 0;
};

// The indices entered into the cells of the plan rectangle, cell by cell
// (x outer, z inner), each cell in insertion order.
void cellCandidates(const CellMap& cells, float cell, float x0, float z0, float x1, float z1,
                    CandidateList& out);

}  // namespace tarvane
