#include "geometry/road_paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geo_fixtures.h"

using namespace tarvane;

namespace {

// One labelled run as the exporters read it.
struct PaintRun {
  int kind;
  float width;
  float dash;
  float gap;
  bool operator==(const PaintRun& o) const {
    return kind == o.kind && width == o.width && dash == o.dash && gap == o.gap;
  }
};

std::string describe(const std::vector<PaintRun>& runs) {
  std::string out;
  for (const PaintRun& r : runs)
    out += "(" + std::to_string(r.kind) + " " + std::to_string(r.width) + " " +
           std::to_string(r.dash) + " " + std::to_string(r.gap) + ")";
  return out;
}

constexpr PaintRun kCrosswalk{5, 3.0f, 0.55f, 0.6f};
constexpr PaintRun kStopLine{3, 0.44f, 0.0f, 0.0f};
constexpr PaintRun kGiveWay{4, 0.44f, 0.6f, 0.45f};
constexpr PaintRun kText{8, 0.15f, 0.0f, 0.0f};
constexpr PaintRun kArrow{6, 0.15f, 0.0f, 0.0f};

bool isEndPaint(const MeshTag& t) { return t.kind >= 3 && t.kind <= 8; }

// A straight road along +x whose ends meet what the kinds say, with the
// node controls that decide its end paint.
struct PaintedRoad {
  StraightRoad map;
  RoadGeo geo;

  PaintedRoad(float length, const Profile& profile, int32_t control = ControlPriority)
      : map(length, profile) {
    map.net.findNode(map.a)->control = control;
    map.net.findNode(map.b)->control = control;
  }

  Road& road() { return *map.net.findRoad(map.road); }

  const MeshData& build(int32_t startKind, int32_t endKind) {
    GeoCache cache = windowlessCache();
    geo = RoadGeo{};
    geo.curve = map.net.buildRoadCurve(road());
    geo.startKind = startKind;
    geo.endKind = endKind;
    cache.buildRoadMesh(map.net, road(), geo);
    return geo.mesh;
  }
};

std::vector<PaintRun> endRuns(const MeshData& mesh) {
  std::vector<PaintRun> runs;
  for (const MeshTag& t : mesh.tags)
    if (isEndPaint(t)) runs.push_back({t.kind, t.width, t.dash, t.gap});
  return runs;
}

std::vector<const MeshTag*> tagsOfKind(const MeshData& mesh, int kind) {
  std::vector<const MeshTag*> out;
  for (const MeshTag& t : mesh.tags)
    if (t.kind == kind) out.push_back(&t);
  return out;
}

// Every paint vertex of a tag's run.
std::vector<const DecalVertex*> runVertices(const MeshData& mesh, const MeshTag& tag) {
  std::vector<const DecalVertex*> out;
  for (uint32_t i = tag.first; i < tag.end; ++i)
    out.push_back(&mesh.paint.vertices[mesh.paint.indices[i]]);
  return out;
}

Profile oneWay(std::vector<ProfileLane> lanes) { return profileOf(std::move(lanes)); }

}  // namespace

TEST(RoadPaint, EndPaintFollowsJunctionControlAndLength) {
  struct Case {
    const char* name;
    int32_t control;
    float length;
    std::vector<PaintRun> runs;  // at the junction end, in build order
  };
  const Case cases[] = {
      {"priority", ControlPriority, 100.0f, {kCrosswalk, kStopLine, kArrow, kArrow}},
      {"signals", ControlSignals, 100.0f, {kCrosswalk, kStopLine, kArrow, kArrow}},
      {"all-way stop", ControlAllWayStop, 100.0f, {kCrosswalk, kStopLine, kText, kText}},
      {"yield", ControlYield, 100.0f, {kCrosswalk, kGiveWay, kArrow, kArrow}},
      {"roundabout", ControlRoundabout, 100.0f, {kCrosswalk, kGiveWay}},
      {"uncontrolled", ControlUncontrolled, 100.0f, {kCrosswalk}},
      {"30 m: no arrows", ControlPriority, 30.0f, {kCrosswalk, kStopLine}},
      {"30.5 m: arrows", ControlPriority, 30.5f, {kCrosswalk, kStopLine, kArrow, kArrow}},
      // Below 0.3 + 4.55 m of surface nothing is left but the lane lines.
      {"shorter than both clearances", ControlPriority, 4.8f, {}},
  };
  // Two lanes arriving at the far end (the One-way 2-lane cross-section).
  const Profile profile = presetNamed("One-way 2-lane");
  for (const Case& c : cases) {
    PaintedRoad r(c.length, profile, c.control);
    const std::vector<PaintRun> runs = endRuns(r.build(EndOpen, EndJunction));
    EXPECT_EQ(runs, c.runs) << c.name << ": " << describe(runs);
  }
}

TEST(RoadPaint, EndFlagsAndMissingNodes) {
  struct Case {
    const char* name;
    int32_t kind;
    bool crosswalk;
    bool stopLine;
    bool knownNode;
    int32_t control;
    EndPaint want;
  };
  // clang-format off
  const Case cases[] = {
      {"through", EndThrough, true, true, true, ControlPriority,
       {false, false, false, false, true, 0, 0, 0}},
      {"open", EndOpen, true, true, true, ControlPriority,
       {false, false, false, false, true, 0, 0, 0.3f}},
      {"transition", EndTransition, true, true, true, ControlPriority,
       {false, false, false, false, true, 0, 0, 0.3f}},
      {"missing node", EndJunction, true, true, false, ControlPriority,
       {true, true, false, false, true, 0.6f, 4.2f, 4.55f}},
      {"no crosswalk", EndJunction, false, true, true, ControlPriority,
       {false, true, false, false, true, 0.6f, 0.9f, 1.25f}},
      {"no stop line", EndJunction, true, false, true, ControlYield,
       {true, false, false, false, true, 0.6f, 4.2f, 3.9f}},
      {"neither", EndJunction, false, false, true, ControlAllWayStop,
       {false, false, false, false, false, 0.6f, 0.9f, 0.5f}},
      {"all-way stop", EndJunction, true, true, true, ControlAllWayStop,
       {true, true, false, true, false, 0.6f, 4.2f, 4.55f}},
      {"roundabout", EndJunction, false, true, true, ControlRoundabout,
       {false, true, true, false, false, 0.6f, 0.9f, 1.25f}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Network net;
    const uint32_t node = net.addNode(vec3(0.0f));
    net.findNode(node)->control = c.control;
    const EndPaint p = endPaintFor(net, c.kind, c.crosswalk, c.stopLine, c.knownNode ? node : 999);
    EXPECT_EQ(p.crosswalk, c.want.crosswalk) << c.name;
    EXPECT_EQ(p.stopLine, c.want.stopLine) << c.name;
    EXPECT_EQ(p.giveWay, c.want.giveWay) << c.name;
    EXPECT_EQ(p.stopText, c.want.stopText) << c.name;
    EXPECT_EQ(p.arrows, c.want.arrows) << c.name;
    EXPECT_FLOAT_EQ(p.crosswalkAt, c.want.crosswalkAt) << c.name;
    EXPECT_FLOAT_EQ(p.stopLineAt, c.want.stopLineAt) << c.name;
    EXPECT_FLOAT_EQ(p.clearance, c.want.clearance) << c.name;
  }
}

TEST(RoadPaint, ShortRoadKeepsOnlyItsLinesAQuarterShortOfEachEnd) {
  // 8 m between two junctions: below 4.55 + 4.55, so no crosswalk, stop
  // line or text, and the lines run from 2 m to 6 m.
  for (int32_t control : {ControlPriority, ControlAllWayStop, ControlYield}) {
    PaintedRoad r(8.0f, presetNamed("2-lane street"), control);
    const MeshData& mesh = r.build(EndJunction, EndJunction);
    EXPECT_TRUE(endRuns(mesh).empty()) << control << ": " << describe(endRuns(mesh));
    const std::vector<const MeshTag*> centre = tagsOfKind(mesh, 0);
    ASSERT_EQ(centre.size(), 1u);
    EXPECT_NEAR(centre[0]->s0, 2.0f, 1e-3f);
    EXPECT_NEAR(centre[0]->s1, 6.0f, 1e-3f);
  }
  // Long enough: the lines stop at the stop lines' clearance.
  PaintedRoad r(40.0f, presetNamed("2-lane street"));
  const std::vector<const MeshTag*> centre = tagsOfKind(r.build(EndJunction, EndJunction), 0);
  ASSERT_EQ(centre.size(), 1u);
  EXPECT_NEAR(centre[0]->s0, 4.55f, 1e-3f);
  EXPECT_NEAR(centre[0]->s1, 40.0f - 4.55f, 1e-3f);
}

TEST(RoadPaint, ArrowKindsFromTurnsAtBothEnds) {
  // Two lanes arrive at the start (lanes 0 and 1, driving against s) and
  // two at the far end (lanes 2 and 3). Lanes are listed left to right
  // along the road, so the start's first lane is its driver's rightmost.
  struct Case {
    const char* name;
    uint8_t turns[4];
    bool arrows[4];
    int decals[4];  // decal kind per lane, -1 for none
  };
  const Case cases[] = {
      {"automatic", {0, 0, 0, 0}, {true, true, true, true}, {3, 4, 4, 3}},
      {"left", {1, 1, 1, 1}, {true, true, true, true}, {2, 2, 2, 2}},
      {"straight+left", {3, 3, 3, 3}, {true, true, true, true}, {4, 4, 4, 4}},
      {"right", {4, 4, 4, 4}, {true, true, true, true}, {1, 1, 1, 1}},
      {"straight+right", {6, 6, 6, 6}, {true, true, true, true}, {3, 3, 3, 3}},
      {"left wins over right", {5, 7, 5, 7}, {true, true, true, true}, {2, 4, 2, 4}},
      {"straight only, U-turn only", {2, 8, 2, 8}, {true, true, true, true}, {0, 0, 0, 0}},
      {"automatic lanes at the outside", {0, 1, 4, 0}, {true, true, true, true}, {3, 2, 1, 3}},
      {"arrows off", {0, 0, 0, 0}, {false, true, true, false}, {-1, 4, 4, -1}},
  };
  for (const Case& c : cases) {
    Profile p = oneWay({laneOf(LaneDriving, 3.5f, 0.0f, -1), laneOf(LaneDriving, 3.5f, 0.0f, -1),
                        laneOf(LaneDriving, 3.5f, 0.0f, 1), laneOf(LaneDriving, 3.5f, 0.0f, 1)});
    for (size_t i = 0; i < 4; ++i) {
      p.lanes[i].turns = c.turns[i];
      p.lanes[i].arrows = c.arrows[i];
    }
    PaintedRoad r(100.0f, p);
    const MeshData& mesh = r.build(EndJunction, EndJunction);
    int got[4] = {-1, -1, -1, -1};
    for (const MeshTag* t : tagsOfKind(mesh, 6)) {
      ASSERT_GE(t->lane, 0) << c.name;
      ASSERT_LT(t->lane, 4) << c.name;
      got[t->lane] = t->decal;
      // Arrows point towards the junction they arrive at.
      EXPECT_EQ(t->rotation, t->lane < 2 ? 180.0f : 0.0f) << c.name;
      EXPECT_EQ(t->end - t->first, 48u * 3u) << c.name;
    }
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got[i], c.decals[i]) << c.name << " lane " << i;
  }
  // A single listed lane without turns goes straight on.
  PaintedRoad single(100.0f, oneWay({laneOf(LaneDriving, 3.5f)}));
  const std::vector<const MeshTag*> arrows = tagsOfKind(single.build(EndOpen, EndJunction), 6);
  ASSERT_EQ(arrows.size(), 1u);
  EXPECT_EQ(arrows[0]->decal, 0);
  EXPECT_EQ(arrows[0]->turns, TurnStraight);
}

TEST(RoadPaint, JunctionEndPaintGeometryAndPictures) {
  // 2-lane street arriving at the far end: raised sidewalks, lane 2 arrives.
  PaintedRoad r(100.0f, presetNamed("2-lane street"), ControlAllWayStop);
  const MeshData& mesh = r.build(EndOpen, EndJunction);
  const Profile& p = r.road().profile;

  const std::vector<const MeshTag*> cross = tagsOfKind(mesh, 5);
  ASSERT_EQ(cross.size(), 1u);  // both road-level lanes, not the sidewalks
  EXPECT_EQ(cross[0]->lane, -1);
  EXPECT_NEAR(cross[0]->s0, 100.0f - 3.6f, 1e-3f);
  EXPECT_NEAR(cross[0]->s1, 100.0f - 0.6f, 1e-3f);
  for (const DecalVertex* v : runVertices(mesh, *cross[0])) {
    EXPECT_EQ(v->rect, kCrosswalkStripesRect);
    EXPECT_EQ(v->params, vec4(0.0f, 0.55f, 0.6f, 0.0f));
    EXPECT_GE(v->pos.z, p.boundary(1) + 0.3f - 1e-4f);
    EXPECT_LE(v->pos.z, p.boundary(3) - 0.3f + 1e-4f);
    EXPECT_FLOAT_EQ(v->pos.y, 0.0f);
  }

  const std::vector<const MeshTag*> stop = tagsOfKind(mesh, 3);
  ASSERT_EQ(stop.size(), 1u);
  EXPECT_EQ(stop[0]->lane, 2);
  EXPECT_NEAR(stop[0]->s0, 100.0f - 4.42f, 1e-3f);
  EXPECT_NEAR(stop[0]->s1, 100.0f - 3.98f, 1e-3f);
  for (const DecalVertex* v : runVertices(mesh, *stop[0])) {
    EXPECT_EQ(v->rect, kWhitePaintRect);
    EXPECT_EQ(v->params, vec4(8.0f, 0.0f, 0.0f, 0.0f));
  }

  // "STOP" on the arriving lane, read from the driver's seat, its picture
  // exactly the catalogue's rectangle.
  const std::vector<const MeshTag*> text = tagsOfKind(mesh, 8);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0]->lane, 2);
  EXPECT_EQ(text[0]->decal, 5);
  EXPECT_EQ(text[0]->rotation, 0.0f);
  const float length = std::min(2.4f, 3.5f * 0.8f / (300.0f / 160.0f));
  EXPECT_NEAR(text[0]->s0, 100.0f - 6.8f - length / 2.0f, 1e-3f);
  EXPECT_NEAR(text[0]->s1, 100.0f - 6.8f + length / 2.0f, 1e-3f);
  const std::vector<const DecalVertex*> tv = runVertices(mesh, *text[0]);
  for (const DecalVertex* v : tv) {
    EXPECT_EQ(v->rect, vec4(34.0f, 578.0f, 300.0f, 160.0f) / 1024.0f);
    EXPECT_EQ(v->params, vec4(0.0f));
  }
  EXPECT_EQ(mesh.paint.vertices[mesh.paint.indices[text[0]->first]].uv, glm::vec2(0.0f, 0.0f));
  // The picture's top lies towards the junction.
  EXPECT_NEAR(mesh.paint.vertices[mesh.paint.indices[text[0]->first]].pos.x,
              100.0f - 6.8f + length / 2.0f, 1e-4f);

  // A lane too narrow for a crosswalk still gets its stop line and arrow.
  PaintedRoad narrow(100.0f,
                     oneWay({laneOf(LaneSidewalk, 2.0f, 0.15f, 0), laneOf(LaneDriving, 0.45f),
                             laneOf(LaneSidewalk, 2.0f, 0.15f, 0)}));
  const std::vector<PaintRun> runs = endRuns(narrow.build(EndOpen, EndJunction));
  EXPECT_EQ(runs, (std::vector<PaintRun>{kStopLine, kArrow})) << describe(runs);
}

TEST(RoadPaint, LaneLinesClassifiedPerBoundary) {
  struct Line {
    int lane;
    int kind;
    int marking;
    int yellow;
  };
  struct Case {
    const char* preset;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"2-lane street", {{2, 0, MarkDoubleYellow, 1}}},
      {"Country road",
       {{2, 1, MarkSolidWhite, 0}, {3, 0, MarkDashedWhite, 0}, {4, 1, MarkSolidWhite, 0}}},
      {"Highway 3+3",
       {{1, 1, MarkSolidWhite, 0},
        {2, 2, MarkDashedWhite, 0},
        {3, 2, MarkDashedWhite, 0},
        {4, 1, MarkSolidYellow, 1},
        {7, 1, MarkSolidYellow, 1},
        {8, 2, MarkDashedWhite, 0},
        {9, 2, MarkDashedWhite, 0},
        {10, 1, MarkSolidWhite, 0}}},
  };
  for (const Case& c : cases) {
    PaintedRoad r(60.0f, presetNamed(c.preset));
    const MeshData& mesh = r.build(EndOpen, EndOpen);
    std::vector<const MeshTag*> got;
    for (const MeshTag& t : mesh.tags)
      if (t.kind <= 2) got.push_back(&t);
    ASSERT_EQ(got.size(), c.lines.size()) << c.preset;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k]->lane, c.lines[k].lane) << c.preset << " " << k;
      EXPECT_EQ(got[k]->kind, c.lines[k].kind) << c.preset << " " << k;
      EXPECT_EQ(got[k]->marking, c.lines[k].marking) << c.preset << " " << k;
      EXPECT_EQ(got[k]->yellow, c.lines[k].yellow) << c.preset << " " << k;
      EXPECT_FLOAT_EQ(got[k]->width, 0.13f);
      EXPECT_NEAR(got[k]->s0, 0.3f, 1e-3f);  // open ends
      EXPECT_NEAR(got[k]->s1, 59.7f, 1e-3f);
      EXPECT_EQ(got[k]->road, r.map.road);
      EXPECT_EQ(got[k]->decal, 255);
    }
  }
}

TEST(RoadPaint, LinePicturesDashesAndKerbNudge) {
  // A solid|dashed line beside a 0.15 m kerb on the left, a yellow line at
  // the right edge.
  Profile p = oneWay(
      {laneOf(LaneSidewalk, 2.0f, 0.15f, 0), laneOf(LaneDriving, 3.5f), laneOf(LaneDriving, 3.5f)});
  p.marks = {0, MarkSolidDashedWhite, 0, MarkSolidYellow};
  PaintedRoad r(50.0f, p);
  const MeshData& mesh = r.build(EndOpen, EndOpen);
  ASSERT_EQ(mesh.tags.size(), 2u);
  const float b1 = p.boundary(1);
  const float b3 = p.boundary(3);

  // The kerb line: two strips 0.11 m either side of boundary + 0.25, at road level.
  std::vector<float> solid, dash;
  for (const DecalVertex* v : runVertices(mesh, mesh.tags[0])) {
    EXPECT_EQ(v->rect, kWhitePaintRect);
    EXPECT_FLOAT_EQ(v->pos.y, 0.0f);
    EXPECT_EQ(v->normal, vec3(0.0f, 1.0f, 0.0f));
    const bool isSolid = v->params == vec4(8.0f, 0.0f, 0.0f, 0.0f);
    (isSolid ? solid : dash).push_back(v->pos.z);
    if (!isSolid) {
      EXPECT_EQ(v->params, vec4(0.0f, 3.0f, 6.0f, 0.0f));
    }
  }
  ASSERT_FALSE(solid.empty());
  ASSERT_FALSE(dash.empty());
  EXPECT_NEAR(*std::min_element(solid.begin(), solid.end()), b1 + 0.25f - 0.11f - 0.065f, 1e-4f);
  EXPECT_NEAR(*std::max_element(solid.begin(), solid.end()), b1 + 0.25f - 0.11f + 0.065f, 1e-4f);
  EXPECT_NEAR(*std::min_element(dash.begin(), dash.end()), b1 + 0.25f + 0.11f - 0.065f, 1e-4f);
  EXPECT_NEAR(*std::max_element(dash.begin(), dash.end()), b1 + 0.25f + 0.11f + 0.065f, 1e-4f);

  // The right edge line sits 0.25 m inside the edge; uv.x runs along s.
  for (const DecalVertex* v : runVertices(mesh, mesh.tags[1])) {
    EXPECT_EQ(v->rect, kYellowPaintRect);
    EXPECT_NEAR(v->pos.z, b3 - 0.25f + (v->uv.y > 0.5f ? 0.065f : -0.065f), 1e-4f);
    EXPECT_NEAR(v->uv.x, v->pos.x, 1e-3f);
  }
}

TEST(RoadPaint, EmptyAndTinyRunsOpenNoTag) {
  Profile p = oneWay({laneOf(LaneDriving, 3.5f), laneOf(LaneDriving, 3.5f)});
  p.marks = {0, 0, 0};
  p.spans.assign(3, {});
  p.spans[1] = {{20.0f, 20.03f, MarkSolidWhite}};  // 3 cm of paint
  p.spans[2] = {{10.0f, 30.0f, MarkNone}};
  PaintedRoad r(50.0f, p);
  const MeshData& mesh = r.build(EndOpen, EndOpen);
  EXPECT_TRUE(mesh.tags.empty());
  EXPECT_TRUE(mesh.paint.indices.empty());
}

TEST(RoadPaint, SpecialLanes) {
  struct Case {
    const char* name;
    ProfileLane lane;
    int kind;          // tag kind of the lane's paint
    size_t runs;       // tags of that kind
    uint32_t indices;  // paint indices of all of them
  };
  // 100 m with open ends: paint between 0.3 and 99.7 m.
  const Case cases[] = {
      // Stripes from 0.8 m every 2.5 m while s + w + 0.5 < 99.7.
      {"hatched 1.2 m", laneOf(LaneHatched, 1.2f, 0.0f, 0), 9, 1, 39 * 6},
      {"hatched 0.25 m", laneOf(LaneHatched, 0.25f, 0.0f, 0), 9, 0, 0},
      // Bays from 3.3 m every 6 m while below 98.7 m.
      {"parking 2.3 m", laneOf(LaneParking, 2.3f, 0.0f, 0), 10, 1, 16 * 6},
      {"parking 1.4 m", laneOf(LaneParking, 1.4f, 0.0f, 0), 10, 0, 0},
      // One pair of arrows at 20.3 m.
      {"centre turn", laneOf(LaneCentreTurn, 3.6f, 0.0f, 0), 6, 2, 2 * 48 * 3},
      {"centre turn 2.3 m", laneOf(LaneCentreTurn, 2.3f, 0.0f, 0), 6, 0, 0},
      // Symbols at 12.3 and 52.3 m.
      {"bike", laneOf(LaneBike, 1.8f, 0.0f, -1), 7, 2, 2 * 48 * 3},
      {"bike without direction", laneOf(LaneBike, 1.8f, 0.0f, 0), 7, 0, 0},
  };
  for (const Case& c : cases) {
    PaintedRoad r(100.0f, oneWay({laneOf(LaneDriving, 3.5f), c.lane}));
    const MeshData& mesh = r.build(EndOpen, EndOpen);
    const std::vector<const MeshTag*> tags = tagsOfKind(mesh, c.kind);
    ASSERT_EQ(tags.size(), c.runs) << c.name;
    uint32_t indices = 0;
    for (const MeshTag* t : tags) {
      indices += t->end - t->first;
      EXPECT_EQ(t->lane, 1) << c.name;
    }
    EXPECT_EQ(indices, c.indices) << c.name;
  }

  // The centre-turn arrows point both ways and face the two directions.
  PaintedRoad turn(100.0f,
                   oneWay({laneOf(LaneDriving, 3.5f), laneOf(LaneCentreTurn, 3.6f, 0.0f, 0)}));
  const std::vector<const MeshTag*> arrows = tagsOfKind(turn.build(EndOpen, EndOpen), 6);
  ASSERT_EQ(arrows.size(), 2u);
  EXPECT_EQ(arrows[0]->decal, 2);
  EXPECT_EQ(arrows[0]->rotation, 180.0f);
  EXPECT_NEAR(arrows[0]->s0, 20.3f - 4.0f - 2.0f, 1e-3f);
  EXPECT_EQ(arrows[1]->rotation, 0.0f);
  EXPECT_NEAR(arrows[1]->s1, 20.3f + 4.0f + 2.0f, 1e-3f);

  // An island under either arrow of the pair removes both.
  Area island;
  island.road = turn.map.road;
  island.kind = AreaRaisedIsland;
  const float c = turn.road().profile.boundary(1) + 1.8f;
  island.pts = {vec2(13.0f, c - 1.0f), vec2(16.0f, c - 1.0f), vec2(16.0f, c + 1.0f),
                vec2(13.0f, c + 1.0f)};
  turn.map.net.areas.push_back(island);
  EXPECT_TRUE(tagsOfKind(turn.build(EndOpen, EndOpen), 6).empty());
}

TEST(RoadPaint, PaintedAreaOutlineAndHatching) {
  PaintedRoad r(60.0f, oneWay({laneOf(LaneDriving, 3.5f), laneOf(LaneDriving, 3.5f)}));
  Area area;
  area.road = r.map.road;
  area.kind = AreaPainted;
  area.pts = {vec2(20.0f, -3.0f), vec2(30.0f, -3.0f), vec2(30.0f, 3.0f), vec2(20.0f, 3.0f)};
  r.map.net.areas.push_back(area);
  Area tooSmall = area;
  tooSmall.pts.pop_back();
  tooSmall.pts.pop_back();
  r.map.net.areas.push_back(tooSmall);
  const MeshData& mesh = r.build(EndOpen, EndOpen);
  const std::vector<const MeshTag*> tags = tagsOfKind(mesh, 9);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0]->lane, -1);
  EXPECT_EQ(tags[0]->s0, 20.0f);
  EXPECT_EQ(tags[0]->s1, 30.0f);
  // Outline: 32 edges of at most 1 m. Hatching: lines s - t = c for c from
  // 17.5 to 32.5; the two that only clip a corner are too short.
  const uint32_t quads = (tags[0]->end - tags[0]->first) / 6;
  EXPECT_EQ(quads, 32u + 5u);
  for (const DecalVertex* v : runVertices(mesh, *tags[0])) {
    EXPECT_GE(v->pos.x, 20.0f - 0.076f);
    EXPECT_LE(v->pos.x, 30.0f + 0.5f + 0.076f);
    EXPECT_GE(v->pos.z, -3.076f);
    EXPECT_LE(v->pos.z, 3.076f);
  }
}

TEST(RoadPaint, CacheBuildsEndPaintAtRealJunctions) {
  // Every arm of an all-way stop gets its "STOP" and no arrows; on a
  // roundabout every arm gives way.
  for (int32_t control : {ControlAllWayStop, ControlRoundabout}) {
    TJunction t;
    t.net.findNode(t.centre)->control = control;
    GeoCache cache = windowlessCache();
    cache.update(t.net);
    for (uint32_t id : {t.east, t.south, t.west}) {
      const MeshData& mesh = cache.findRoad(id)->mesh;
      EXPECT_TRUE(tagsOfKind(mesh, 6).empty()) << control << " road " << id;
      EXPECT_EQ(tagsOfKind(mesh, control == ControlRoundabout ? 4 : 8).size(), 1u)
          << control << " road " << id;
      for (const MeshTag& tag : mesh.tags) EXPECT_EQ(tag.road, id);
    }
  }
}
