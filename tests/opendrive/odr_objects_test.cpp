// Road objects: paint markings measured from their paint, tunnels, barrier
// pieces and painted areas or islands.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "odr_fixtures.h"
#include "odr_structure.h"
#include "opendrive/odr_export.h"

using namespace tarvane;

namespace {

// A straight 40 m road exported from s0 = 2 to s1 = 38, with paint made by
// hand: each tag a quad of the given lateral extent over [sa, sb].
struct PaintedRoad {
  StraightRoad road{40.0f};
  GeoCache cache = windowlessCache();
  RoadGeo geo;
  PlanLength plan;
  ORoad record;

  // The curve is copied from the cache, so the cache must be updated before the lookup. The mesh
  // of geo stays empty: the paint a test sees is what it adds with tag(), not what the cache drew.
  // The plan length is made from that same copied curve.
  PaintedRoad() {
    cache.update(road.net);
    geo.curve = cache.findRoad(road.road)->curve;
    plan = PlanLength(geo.curve);
    record.id = 7;
    record.laneIds = {1, -1};
  }
  // Adds one marking as four paint vertices, two at sa and two at sb, with one index for each. The
  // indices do not form triangles; they give the marking's paint something to be measured from.
  // The tag owns the half-open index range from first to end, so first is taken before the
  // vertices are added and end after them.
  void tag(uint8_t kind, float sa, float sb, float left, float right, uint8_t decal = 255) {
    MeshTag t;
    t.kind = kind;
    t.decal = decal;
    t.s0 = sa;
    t.s1 = sb;
    t.lane = 1;
    t.width = 0.5f;
    t.gap = 0.6f;
    t.first = uint32_t(geo.mesh.paint.indices.size());
    for (const float s : {sa, sb})
      for (const float lateral : {left, right}) {
        const CurveFrame f = geo.curve.frameAt(s);
        DecalVertex v;
        v.pos = f.pos + f.lateral * lateral;
        geo.mesh.paint.indices.push_back(uint32_t(geo.mesh.paint.vertices.size()));
        geo.mesh.paint.vertices.push_back(v);
      }
    t.end = uint32_t(geo.mesh.paint.indices.size());
    geo.mesh.tags.push_back(t);
  }
  // Objects, signals and tunnels land in the record, while the counts land in the returned
  // export's stats, so a test reads both. The stretch runs from 2 to 38, so a written s is the
  // road's own distance less 2, and 36 is the largest.
  OdrExport run() {
    OdrExport ex{road.net, cache};
    const Road& r = *road.net.findRoad(road.road);
    const OdrStretch stretch{r, geo, 2.0, 38.0, plan};
    addRoadObjects(ex, stretch, record);
    addRoadAreas(ex, stretch, record);
    return ex;
  }
};

}  // namespace

// Stripe sizes are passed as floats, which is why a gap of 0.6 is expected as 0.600000024.
TEST(OdrObjects, PaintMarkingsAreMeasuredAndNumbered) {
  PaintedRoad p;
  p.tag(5, 10.0f, 13.0f, -2.0f, 1.0f);     // crosswalk
  p.tag(8, 15.0f, 15.05f, 0.5f, 2.5f, 5);  // STOP text, very short
  MeshTag empty;                           // no paint: passed over
  empty.kind = 7;
  empty.s0 = empty.s1 = 16.0f;
  p.geo.mesh.tags.push_back(empty);
  p.tag(3, 20.0f, 20.3f, 0.0f, 3.5f);   // stop line: a signal
  p.tag(5, 30.0f, 33.0f, -2.0f, 1.0f);  // crosswalk in the second half
  p.tag(7, 39.0f, 39.5f, 0.0f, 1.0f);   // beyond the stretch
  const OdrExport ex = p.run();
  ASSERT_EQ(p.record.objectTexts.size(), 3u);
  // The paint from 10 to 13 has its middle at 11.5, written as 9.5 from the stretch's start.
  // Laterals -2 to 1 have their middle at -0.5, and t takes the opposite sign, hence 0.5.
  EXPECT_EQ(p.record.objectTexts[0],
            "      <object id=\"7-crosswalk-0\" name=\"crosswalk\" type=\"crosswalk\" s=\"9.5\" "
            "t=\"0.5\" zOffset=\"0\" validLength=\"0\" orientation=\"none\" length=\"3\" "
            "width=\"3\" height=\"0\" hdg=\"0\" pitch=\"0\" roll=\"0\">\n"
            "        <material surface=\"road_paint_white\" friction=\"0.550000012\"/>\n"
            "        <userData code=\"tarvane:marking\" value=\"crosswalk\"><stripes "
            "width=\"0.5\" gap=\"0.600000024\"/></userData>\n"
            "      </object>\n");
  EXPECT_NE(p.record.objectTexts[1].find("id=\"7-marking-1\" name=\"STOP text\" type=\"none\" "
                                         "subtype=\"roadMarking\""),
            std::string::npos);
  // The text is 0.05 m long but is written with a length of 0.1. Its middle, 15.025, lies before
  // the stretch's middle at 20, so it faces "-".
  EXPECT_NE(p.record.objectTexts[1].find("orientation=\"-\" length=\"0.1\""), std::string::npos);
  // Crosswalks and other markings share one running number. The tag without paint and the stop
  // line between them use none, so this crosswalk is 2.
  EXPECT_NE(p.record.objectTexts[2].find("id=\"7-crosswalk-2\""), std::string::npos);
  ASSERT_EQ(p.record.signals.size(), 1u);
  EXPECT_EQ(p.record.signals[0].name, "Stop line");
  EXPECT_EQ(p.record.signals[0].orientation, "+");  // 20.15 lies past the middle, 20
  // The tag's lane 1 comes out as lane -1, the entry at index 1 of the record's laneIds {1, -1}.
  EXPECT_EQ(p.record.signals[0].validity, (std::vector<int32_t>{-1}));
  EXPECT_EQ(ex.stats.signals, 1);
}

// Ends are put in order first, then clamped to the stretch from 2 to 38, and a piece that is too
// short is left out.
TEST(OdrObjects, TunnelsAreClampedAndShortOnesDropped) {
  PaintedRoad p;
  // Lengths 0.4 and 0.5 are both dropped, so exactly half a metre is still too short. The third
  // tunnel has its ends swapped, and the last two stick out at either end of the stretch.
  const struct {
    float s0, s1;
  } tunnels[] = {{5.0f, 5.4f}, {12.0f, 12.5f}, {30.0f, 20.0f}, {-5.0f, 8.0f}, {37.0f, 50.0f}};
  for (const auto& t : tunnels) {
    Tunnel tunnel;
    tunnel.id = p.road.net.nextId++;
    tunnel.road = p.road.road;
    tunnel.s0 = t.s0;
    tunnel.s1 = t.s1;
    p.road.net.tunnels.push_back(tunnel);
  }
  p.run();
  using Piece = std::pair<double, double>;
  ASSERT_EQ(p.record.tunnels.size(), 3u);
  // A tunnel from 30 to 20 reads as 20 to 30: start 18, length 10. The next keeps 2 to 8 and the
  // last 37 to 38, a single metre that is still long enough.
  EXPECT_EQ(p.record.tunnels[0], (Piece{18.0, 10.0}));
  EXPECT_EQ(p.record.tunnels[1], (Piece{0.0, 6.0}));
  EXPECT_EQ(p.record.tunnels[2], (Piece{35.0, 1.0}));
}

// An area is kept or dropped as a whole by its centroid, while single corners are clamped to the
// stretch. Points are distance along the road and lateral offset.
TEST(OdrObjects, AreasAndIslands) {
  PaintedRoad p;
  // Each area gets a height of 0.15, painted ones too, so the expected height of 0 below shows
  // that the painted kind ignores it.
  auto add = [&](int32_t kind, std::vector<vec2> pts) {
    Area a;
    a.id = p.road.net.nextId++;
    a.road = p.road.road;
    a.kind = kind;
    a.pts = std::move(pts);
    a.height = 0.15f;
    p.road.net.areas.push_back(a);
    return a.id;
  };
  const uint32_t painted = add(AreaPainted, {{10, -1}, {14, -1}, {12, 1}});
  add(AreaPainted, {{10, -1}, {14, -1}});            // two points
  add(AreaPainted, {{38, 0}, {39, 0}, {39.5f, 1}});  // centroid beyond the stretch
  const uint32_t island = add(AreaRaisedIsland, {{30, 0}, {35, 0}, {40, 2}});
  p.run();
  ASSERT_EQ(p.record.objectTexts.size(), 2u);
  const std::string& a = p.record.objectTexts[0];
  // The centroid of the three corners is 12 along and -1/3 across, which gives s = 10 and t =
  // 0.333333343 once the start is taken off and the sign turned.
  EXPECT_NE(a.find("id=\"7-area-" + std::to_string(painted) +
                   "\" name=\"painted area\" type=\"roadMark\" s=\"10\" t=\"0.333333343\""),
            std::string::npos)
      << a;
  EXPECT_NE(a.find("height=\"0\" hdg"), std::string::npos);
  EXPECT_NE(a.find("fillType=\"asphalt\""), std::string::npos);
  EXPECT_NE(a.find("<cornerRoad s=\"8\" t=\"1\" dz=\"0\" height=\"0\" id=\"0\"/>"),
            std::string::npos);
  const std::string& i = p.record.objectTexts[1];
  EXPECT_NE(i.find("id=\"7-area-" + std::to_string(island) + "\" name=\"traffic island\""),
            std::string::npos);
  EXPECT_NE(i.find("fillType=\"grass\""), std::string::npos);
  // The corner beyond the stretch is pulled onto its end.
  EXPECT_NE(i.find("<cornerRoad s=\"36\" t=\"-2\" dz=\"0\" height=\"0.150000006\" id=\"2\"/>"),
            std::string::npos)
      << i;
}

// Runs the whole export on a junction map rather than a hand-made record, so that tunnel, area,
// barrier and crosswalk elements are checked together for structure.
TEST(OdrObjects, WrittenRoadWithObjectsPassesTheStructuralCheck) {
  Star star = fourArms(ControlPriority);
  Tunnel t;
  t.id = star.net.nextId++;
  t.road = star.roads[0];
  t.s0 = 20.0f;
  t.s1 = 40.0f;
  star.net.tunnels.push_back(t);
  Area a;
  a.id = star.net.nextId++;
  a.road = star.roads[1];
  a.pts = {{20, -1}, {30, -1}, {25, 1}};
  star.net.areas.push_back(a);
  Barrier b;
  b.id = star.net.nextId++;
  b.road = star.roads[2];
  b.s0 = 0.0f;
  b.s1 = 60.0f;
  star.net.barriers.push_back(b);
  const OdrExportResult r = exportToText(star.net);
  EXPECT_EQ(odrStructureProblem(r.text), "");
  EXPECT_NE(r.text.find("<tunnel"), std::string::npos);
  EXPECT_NE(r.text.find("-crosswalk-0"), std::string::npos);
  EXPECT_NE(r.text.find("-area-"), std::string::npos);
  // Inside the junction area the barrier is trimmed away.
  const size_t at = r.text.find("-barrier-0");
  ASSERT_NE(at, std::string::npos);
  // The leading space keeps the search from matching another attribute whose name ends in s. stod
  // then stops at the closing quote.
  const size_t s = r.text.find(" s=\"", at);
  EXPECT_GT(std::stod(r.text.substr(s + 4)), 0.0);
}

// On a profile that varies, a barrier is cut into pieces of at most 20 m; on a constant one it
// stays whole.
TEST(OdrObjects, BarriersArePiecesOfTwentyMetresOnAVaryingProfile) {
  const struct {
    bool varies;
    float s0, s1;
    std::vector<std::string> lengths;
  } cases[] = {{true, 20.0f, 70.0f, {"20", "20", "10"}},
               {false, 20.0f, 70.0f, {"50"}},
               {false, 99.8f, 120.0f, {}}};
  for (const auto& c : cases) {
    Profile p = streetAt50();
    if (c.varies) {
      // The width changes at 80 and 90, past the barrier's end at 70. The barrier is still cut, so
      // what counts is whether the profile varies anywhere, not beside the barrier.
      p.addWidthPoint(2, 1, 80.0f, 0.0f, TaperSmooth);
      p.addWidthPoint(2, 1, 90.0f, 0.5f, TaperSmooth);
    }
    StraightRoad road(100.0f, p);
    Barrier b;
    b.id = road.net.nextId++;
    b.road = road.road;
    b.kind = 1;
    b.s0 = c.s0;
    b.s1 = c.s1;
    road.net.barriers.push_back(b);
    const OdrExportResult r = exportToText(road.net);
    ASSERT_EQ(odrStructureProblem(r.text), "");
    pugi::xml_document doc;
    doc.load_string(r.text.c_str());
    std::vector<std::string> lengths;
    // Pieces must follow each other without a gap: in the varying case they start at 20, 40 and
    // 60.
    double s = 20.0;
    for (const pugi::xml_node& o :
         doc.child("OpenDRIVE").child("road").child("objects").children("object")) {
      if (std::string(o.attribute("type").value()) != "barrier") continue;
      lengths.push_back(o.attribute("length").value());
      EXPECT_NEAR(o.attribute("s").as_double(), s, 1e-4);
      s += o.attribute("length").as_double();
      EXPECT_EQ(std::string(o.attribute("name").value()), barrierType(1)->odrType);
      EXPECT_EQ(o.attribute("height").as_double(), double(barrierType(1)->height));
    }
    EXPECT_EQ(lengths, c.lengths) << c.varies;
  }
}
