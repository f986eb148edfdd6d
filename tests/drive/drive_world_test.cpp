/*
 * Builds the drive world from small maps and checks what it answers: ground height and normal
 * under a probe, and the walls and solids cars are kept out of. The world and its two hooks are
 * shared by the whole process, so the tests clear them through WorldScope or clearDriveWorld. A
 * hook has to be set before the build that is to use it. The ground test puts several sites into
 * one map, while the obstacle test builds a fresh map for each row of its table and counts what
 * was added.
 */
#include "drive/drive_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "drive/car_contacts.h"
#include "drive_harness.h"
#include "geometry/tunnel_geo.h"
#include "render/asset_catalog.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Ground probes over roads, a bridge, a tunnel and terrain: a road on flat
// ground along z = -150, the same road's start under a 0.3 m rise of the
// ground, a linear slope of ground off the roads, the bridge site at z 150
// and the tunnel site at z 300.
std::unique_ptr<DriveMap> groundMap() {
  auto map = std::make_unique<DriveMap>();
  Network& net = map->net;
  addStraightRoad(net, vec3(-100.0f, 0.0f, -150.0f), vec3(-40.0f, 0.0f, -150.0f), twoLaneRoad());
  addBridgeSite(net, vec3(-100.0f, 0.0f, 150.0f));
  addTunnelSite(net, vec3(-100.0f, 0.0f, 300.0f));
  Terrain& t = net.terrain;
  // The heights are written straight through this pointer, so updateHeightRange() has to follow
  // the loop, and map->update() comes last to take in roads and terrain together.
  float* h = t.mutableHeights();
  for (int32_t j = 0; j < t.resZ; ++j)
    for (int32_t i = 0; i < t.resX; ++i) {
      const float x = t.originX + float(i) * t.cell;
      const float z = t.originZ + float(j) * t.cell;
      float& height = h[size_t(j) * size_t(t.resX) + size_t(i)];
      if (x >= -100.0f && x <= -90.0f && z >= -160.0f && z <= -140.0f) height = 0.3f;
      if (x >= 200.0f && x <= 260.0f && z >= 200.0f && z <= 260.0f) height = 0.05f * (x - 200.0f);
    }
  t.updateHeightRange();
  map->update();
  return map;
}

TEST(DriveWorld, GroundAnswersByProbeHeight) {
  auto map = groundMap();
  ASSERT_EQ(map->geo.tunnels.size(), 1u);
  // Declared after the map, so the world is cleared before the map it was built from is destroyed.
  WorldScope world(map.get());
  // from is the height of the probe: surfaces up to 0.5 m above it count, higher ones do not. The
  // slope at x 230 lies at 0.05 * 30 - 0.04 = 1.46, which is 0.56 above a probe at 0.9 and so is
  // missed. Likewise a probe at 1 passes under the bridge's deck at 6, and one at 1e9 meets the
  // deck first. Where the ground rises to 0.26 over the road, the road at 0 still wins.
  const struct {
    const char* name;
    float x, z, from;
    bool found;
    float height;
  } cases[] = {
      {"road on flat ground", -60.0f, -150.0f, 1.0f, true, 0.0f},
      {"road under a rise of the ground", -95.0f, -150.0f, 0.2f, true, 0.0f},
      {"ground off the roads, below its grid", 0.0f, -100.0f, 1.0f, true, -0.04f},
      {"sloping ground", 230.0f, 230.0f, 5.0f, true, 1.5f - 0.04f},
      {"ground more than 0.5 m above the probe", 230.0f, 230.0f, 0.9f, false, 0.0f},
      {"under the bridge, from below", -60.0f, 150.0f, 1.0f, true, 0.0f},
      {"the bridge from the top", -60.0f, 150.0f, 1e9f, true, 6.0f},
      {"the bridge's deck past the lower road", -60.0f, 120.0f, 1e9f, true, 6.0f},
      {"beside the road inside the tunnel", -60.0f, 304.5f, 1.0f, false, 0.0f},
      {"the road inside the tunnel", -60.0f, 300.0f, 1.0f, true, 0.0f},
      {"outside the terrain grid", 600.0f, 0.0f, 1.0f, false, 0.0f},
  };
  for (const auto& c : cases) {
    // Neither start value can pass as an answer: -99 is no height in the table, and a zero vector
    // fails the length check.
    float h = -99.0f;
    vec3 n(0.0f);
    EXPECT_EQ(groundAt(c.x, c.z, c.from, h, n), c.found) << c.name;
    if (!c.found) continue;
    EXPECT_NEAR(h, c.height, 2e-3f) << c.name;
    EXPECT_GE(n.y, 0.0f) << c.name;
    EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f) << c.name;
  }
  // The slope's normal leans against the rise: 0.05 per metre along x.
  EXPECT_NEAR(groundNormalAt(230.0f, 230.0f, 5.0f).x, -0.05f / std::sqrt(1.0025f), 1e-4f);
  // Falls back to the top, then to 0.
  EXPECT_NEAR(groundHeightAt(230.0f, 230.0f, 0.9f), 1.46f, 2e-3f);
  EXPECT_EQ(groundHeightAt(-60.0f, 304.5f, 1.0f), 0.0f);
  EXPECT_EQ(groundNormalAt(-60.0f, 304.5f, 1.0f), vec3(0.0f, 1.0f, 0.0f));
}

TEST(DriveWorld, WithoutAWorldNothingIsThere) {
  clearDriveWorld();
  float h = 0.0f;
  vec3 n(0.0f);
  EXPECT_FALSE(groundAt(0.0f, 0.0f, 0.0f, h, n));
  EXPECT_FALSE(terrainGroundAt(0.0f, 0.0f, h, n));
  EXPECT_EQ(groundHeightAt(0.0f, 0.0f, 5.0f), 0.0f);
  EXPECT_EQ(groundNormalAt(0.0f, 0.0f, 5.0f), vec3(0.0f, 1.0f, 0.0f));
  vec3 p(1.0f, 2.0f, 3.0f);
  pushOutOfWalls(p, 1.02f);
  pushOutOfSolids(p, 1.0f);
  keepCarOnLand(p, vec3(9.0f));
  EXPECT_EQ(p, vec3(1.0f, 2.0f, 3.0f));
  vec3 d(0.0f);
  EXPECT_FALSE(bodyStepContact(d, h));
}

// A world that was cleared reads nothing of the map it was built from,
// which may be gone (the sanitizer build checks the reads).
TEST(DriveWorld, ClearedWorldForgetsItsMap) {
  auto map = driveCourseMap();
  // Built directly instead of through WorldScope, because the clearing has to happen in the middle
  // of the test, before the map goes.
  buildDriveWorld(&map->net, &map->geo);
  // Both lists must be filled first, or finding the world empty after the clearing would prove
  // nothing.
  EXPECT_FALSE(driveWorld().groundTris.empty());
  EXPECT_FALSE(driveWorld().wallSegments.empty());
  CarState car;
  placeCar(car, vec3(-70.0f, 0.0f, -300.0f), kFaceEast);
  setDriveWorldCar(&car);
  clearDriveWorld();
  map.reset();
  EXPECT_EQ(driveWorld().car, nullptr);
  EXPECT_TRUE(driveWorld().groundTris.empty());
  EXPECT_TRUE(driveWorld().solids.empty());
  EXPECT_EQ(groundHeightAt(-70.0f, -300.0f, 1e9f), 0.0f);
  vec3 p(-70.0f, 0.5f, -296.5f);
  pushOutOfWalls(p, 1.02f);
  EXPECT_EQ(p, vec3(-70.0f, 0.5f, -296.5f));
  // Driving on without a world: flat ground at 0, no pushes.
  Driver d(vec3(0.0f), 0.0f);
  d.run(keys(true), 1.0f);
  EXPECT_NEAR(d.car.position.y, 0.2519f, 2e-3f);
  EXPECT_GT(d.speed(), 1.0f);
}

TEST(DriveWorld, CellKeysAndHashing) {
  // The key holds the x cell in its high 32 bits and the z cell in its low ones: 5 / 4 is cell 1
  // and 9 / 4 cell 2. Cells round down and not towards zero, so -0.5 falls in cell -1, whose bits
  // are all ones, and does not share cell 0 with +0.5.
  EXPECT_EQ(cellKey(5.0f, 9.0f, 4.0f), (uint64_t(1) << 32) | 2u);
  EXPECT_EQ(cellKey(-0.5f, -0.5f, 4.0f), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(cellKey(-4.0f, 8.0f, 8.0f), 0xFFFFFFFF00000001ull);
  // 64-bit FNV-1a over the key's bytes, low byte first.
  EXPECT_EQ(uint64_t(CellKeyHash{}(0)), 0xa8c7f832281a39c5ull);
  EXPECT_EQ(uint64_t(CellKeyHash{}((uint64_t(1) << 32) | 2u)), 0x46c2da3be7c31176ull);
}

// The obstacles one record adds, with a catalogue of three loose models.
class Obstacles : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Grass_01.obj", "Oak_big.obj", "Crate.obj", "Flat_sign.obj"})
      assets.file(name);
    // The switch is shared by the process, so it is on for this scan and off again straight after.
    AssetCatalog::setAllowUnverified(true);
    AssetCatalog::scan(assets.str());
    AssetCatalog::setAllowUnverified(false);
  }
  // Scanning a folder that was not created here keeps these models out of the catalogue for later
  // tests.
  void TearDown() override { AssetCatalog::scan(assets / "none"); }

  TempFolder assets;
};

struct Box {
  vec3 min;
  vec3 max;
};

// Model bounds by name: a large tree, a 1 m crate, a flat sign.
bool testBounds(int32_t model, vec3& mn, vec3& mx) {
  // The hook is given an index into the catalogue, so the model is found by name and the test does
  // not depend on the order of the scan.
  const std::string& name = AssetCatalog::entries()[size_t(model)].name;
  const Box box = name == "Oak_big"     ? Box{vec3(-3.0f, 0.0f, -3.0f), vec3(3.0f, 10.0f, 3.0f)}
                  : name == "Crate"     ? Box{vec3(-0.5f, 0.0f, -0.5f), vec3(0.5f, 1.0f, 0.5f)}
                  : name == "Flat_sign" ? Box{vec3(-1.0f, 0.0f, -1.0f), vec3(1.0f, 0.1f, 1.0f)}
                                        : Box{vec3(-1.0f), vec3(1.0f)};
  mn = box.min;
  mx = box.max;
  return true;
}

// The crate's slice at any height is a 0.6 m square.
bool testSlice(int32_t, float, vec3& mn, vec3& mx) {
  mn = vec3(-0.3f, 0.0f, -0.3f);
  mx = vec3(0.3f, 1.0f, 0.3f);
  return true;
}

Prop propOf(Network& net, const char* model, float scale = 1.0f) {
  Prop p;
  p.id = net.nextId++;
  p.model = model;
  // The table's centres and heights follow from this point: a solid is centred on x 10, z 20, and
  // a crate 1 m tall spans y 2 to 3.
  p.pos = vec3(10.0f, 2.0f, 20.0f);
  p.scale = scale;
  return p;
}

TEST_F(Obstacles, EachRecordAddsItsOwn) {
  struct Case {
    const char* name;
    std::function<void(Network&)> add;
    bool hooks;
    size_t walls;
    size_t solids;
    std::function<void(const SolidObstacle&)> check;
  };
  auto disc = [](float radius, float yMin, float yMax) {
    // Captures by copy, because the returned check is kept in the table after the radius and
    // heights passed in are gone.
    return [=](const SolidObstacle& s) {
      EXPECT_EQ(s.box, 0);
      EXPECT_NEAR(s.extentU, radius, 1e-5f);
      EXPECT_NEAR(s.yMin, yMin, 1e-5f);
      EXPECT_NEAR(s.yMax, yMax, 1e-5f);
      EXPECT_EQ(s.centre, vec2(10.0f, 20.0f));
    };
  };
  auto box = [](float extentU, float extentV, float yMin, float yMax) {
    return [=](const SolidObstacle& s) {
      EXPECT_EQ(s.box, 1);
      EXPECT_NEAR(s.extentU, extentU, 1e-5f);
      EXPECT_NEAR(s.extentV, extentV, 1e-5f);
      EXPECT_NEAR(s.yMin, yMin, 1e-5f);
      EXPECT_NEAR(s.yMax, yMax, 1e-5f);
    };
  };
  auto prop = [](const char* model, float scale = 1.0f, float yaw = 0.0f) {
    return [=](Network& net) {
      Prop p = propOf(net, model, scale);
      p.yaw = yaw;
      net.props.push_back(p);
    };
  };
  auto barrierOver = [](float s0, float s1) {
    return [=](Network& net) {
      const uint32_t road =
          addStraightRoad(net, vec3(0.0f), vec3(50.0f, 0.0f, 0.0f), twoLaneRoad());
      Barrier b;
      b.id = net.nextId++;
      b.road = road;
      b.s0 = s0;
      b.s1 = s1;
      net.barriers.push_back(b);
    };
  };
  auto pierUnder = [](float height) {
    return [=](Network& net) {
      const uint32_t road =
          addStraightRoad(net, vec3(0.0f, height, 0.0f), vec3(50.0f, height, 0.0f), twoLaneRoad());
      Pier p;
      p.id = net.nextId++;
      p.road = road;
      p.s = 25.0f;
      net.piers.push_back(p);
    };
  };
  auto tunnel = [](Network& net) { addTunnelSite(net, vec3(0.0f)); };
  auto signPost = [](Network& net) {
    Sign sign;
    sign.id = net.nextId++;
    sign.road = addStraightRoad(net, vec3(0.0f), vec3(50.0f, 0.0f, 0.0f), twoLaneRoad());
    sign.s = 10.0f;
    sign.lateral = 4.0f;
    net.signs.push_back(sign);
  };
  auto post = [](const SolidObstacle& s) {
    EXPECT_EQ(s.box, 0);
    EXPECT_NEAR(s.extentU, 0.12f, 1e-6f);
    EXPECT_NEAR(s.yMax - s.yMin, 3.3f, 1e-5f);
  };
  // The trunk of 0.36 m at scale 4 would be 1.44 m and is held to 0.45, while its top follows the
  // scale, 2 + 4 * 10 = 42. The fallback radius is 0.7 m times the scale, held between 0.3 and 2:
  // 0.14 becomes 0.3 and 3.5 becomes 2, with the top left at 6. The crate's half width is 0.3 from
  // the slice, not 0.5 from the bounds, and turning it by 30 degrees changes nothing, since the
  // extents run along the box's own axes.
  const Case cases[] = {
      {"grass adds nothing", prop("misc/Grass_01"), true, 0, 0, nullptr},
      {"grass without bounds adds nothing", prop("misc/Grass_01"), false, 0, 0, nullptr},
      {"a tree with bounds: its trunk", prop("misc/Oak_big"), true, 0, 1, disc(0.36f, 1.5f, 12.0f)},
      {"a big tree's trunk is at most 0.45 m", prop("misc/Oak_big", 4.0f), true, 0, 1,
       disc(0.45f, 1.5f, 42.0f)},
      {"a tree without bounds: the fallback", prop("misc/Oak_big"), false, 0, 1,
       disc(0.7f, 1.5f, 6.0f)},
      {"a small fallback is 0.3 m", prop("misc/Oak_big", 0.2f), false, 0, 1,
       disc(0.3f, 1.5f, 6.0f)},
      {"a large fallback is 2 m", prop("misc/Oak_big", 5.0f), false, 0, 1, disc(2.0f, 1.5f, 6.0f)},
      {"a model no catalogue has: the fallback", prop("misc/Nowhere"), true, 0, 1,
       disc(0.7f, 1.5f, 6.0f)},
      {"a crate: its slice at bumper height", prop("misc/Crate", 1.0f, 30.0f), true, 0, 1,
       box(0.3f, 0.3f, 2.0f, 3.0f)},
      {"a flat model adds nothing", prop("misc/Flat_sign"), true, 0, 0, nullptr},
      {"a barrier of 0.1 m adds nothing", barrierOver(20.0f, 20.1f), false, 0, 0, nullptr},
      {"a barrier of 10 m: a wall every metre", barrierOver(20.0f, 30.0f), false, 10, 0, nullptr},
      {"a pier under a deck 0.9 m up adds nothing", pierUnder(0.9f), false, 0, 0, nullptr},
      {"a pier under a deck 5 m up: a box", pierUnder(5.0f), false, 0, 1,
       box(0.7f, 1.75f, -0.3f, 3.6f)},
      // 21 axis points 2 m apart: 20 walls a side, and a portal at each end of each side.
      {"a tunnel: its walls and portals", tunnel, false, 44, 0, nullptr},
      {"a sign: its post", signPost, false, 0, 1, post},
  };
  for (const Case& c : cases) {
    DriveMap map;
    // Starts without props, so the counts below come from the row's own record.
    map.net.props.clear();
    c.add(map.net);
    map.update();
    WorldScope world(&map);
    if (c.hooks) {
      setDriveWorldBoundsHook(testBounds);
      setDriveWorldSliceHook(testSlice);
    }
    // WorldScope has already built a world, but before the hooks were set, so it is built again
    // with them in place. This build has to replace the first one's obstacles, or the counts would
    // double. When the scope ends the hooks are emptied, and the next row starts without them.
    buildDriveWorld(&map.net, &map.geo);
    EXPECT_EQ(driveWorld().wallSegments.size(), c.walls) << c.name;
    // Stops the test on a wrong count, because solids[0] is read below.
    ASSERT_EQ(driveWorld().solids.size(), c.solids) << c.name;
    if (c.check && c.solids == 1) {
      SCOPED_TRACE(c.name);
      c.check(driveWorld().solids[0]);
    }
  }
}

}  // namespace
