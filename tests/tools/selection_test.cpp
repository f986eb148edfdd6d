/*
 * Drives point editing and selection on small hand-built networks and compares the results with
 * worked-out numbers. The point tests pass node refs to applyPointOp and read positions back from
 * the network. The selection tests share one Sel, whose refs() lets box selection, clicks and
 * validation write into its fields, so each check sees what the earlier calls left. Within a test
 * the order of calls therefore matters: a shift click, for one, needs the anchor set by the plain
 * click before it.
 */
#include "tools/selection.h"

#include <gtest/gtest.h>

#include "support/builders.h"
#include "support/item_refs.h"
#include "tools/picking.h"

using namespace tarvane;

namespace {

// Owns the state that SelectionRefs points at. The calls get a temporary from refs(), yet their
// changes show up in these fields, so a Sel has to outlive every call made with it.
struct Sel {
  ItemRef selected, anchor;
  std::vector<ItemRef> list;
  std::vector<uint32_t> rangeRoads, roads;
  SelectionRefs refs() { return SelectionRefs{selected, list, anchor, rangeRoads, roads}; }
};

void expectNear(vec3 a, vec3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

}  // namespace

TEST(PointOps, EachOperationMovesThePointsAsDocumented) {
  // The numbers make the results easy to work out: the mean height is (1 + 3 + 8) / 3 = 4, the
  // mean plan position is (10, 2), and the middle point is equally far from both ends in plan.
  const vec3 start[3] = {vec3(0, 1, 0), vec3(10, 3, 6), vec3(20, 8, 0)};
  struct Case {
    int32_t op;
    float value;
    vec3 offset;
    vec3 out[3];
  };
  // Op 4 puts the middle point halfway from 1 to 8, at 4.5. Op 5 stops short of that: 4.40625 is
  // 4.5 less a sixteenth of the first gap of 1.5, as four halvings give. Ops 7 and 8 work about
  // the mean plan position and keep heights: (0, 0) lies at (-10, -2) from it, which turns to (2,
  // -10) and lands on (12, -8), or doubles to (-20, -4) and lands on (-10, -2).
  const Case cases[] = {
      {0, 2.0f, {}, {{0, 3, 0}, {10, 5, 6}, {20, 10, 0}}},
      {1, 4.0f, {}, {{0, 4, 0}, {10, 4, 6}, {20, 4, 0}}},
      {2, 0.0f, {}, {{0, 4, 0}, {10, 4, 6}, {20, 4, 0}}},
      {3, 0.5f, {}, {{0, 0.5f, 0}, {10, 0.5f, 6}, {20, 0.5f, 0}}},
      {4, 0.0f, {}, {{0, 1, 0}, {10, 4.5f, 6}, {20, 8, 0}}},
      {5, 0.0f, {}, {{0, 1, 0}, {10, 4.40625f, 6}, {20, 8, 0}}},
      {6, 0.0f, {1, 2, 3}, {{1, 3, 3}, {11, 5, 9}, {21, 10, 3}}},
      {7, 90.0f, {}, {{12, 1, -8}, {6, 3, 2}, {12, 8, 12}}},  // +x turns to +z
      {8, 2.0f, {}, {{-10, 1, -2}, {10, 3, 10}, {30, 8, -2}}},
      {9, 0.0f, {}, {{0, 1, 0}, {10, 3, 0}, {20, 8, 0}}},
  };
  for (const Case& c : cases) {
    // A fresh network for each case, since the op moves the nodes in place.
    Network net;
    GeoCache cache;
    std::vector<ItemRef> items;
    for (const vec3& p : start) items.push_back(nodeRef(net.addNode(p)));
    applyPointOp(net, cache, items, c.op, c.value, c.offset);
    for (int i = 0; i < 3; ++i)
      expectNear(net.findNode(items[size_t(i)].id)->pos, c.out[i],
                 ("op " + std::to_string(c.op)).c_str());
  }
}

TEST(PointOps, EvenGradeOnOnePlanPositionChangesNothing) {
  Network net;
  GeoCache cache;
  const std::vector<ItemRef> items = {nodeRef(net.addNode(vec3(5, 1, 5))),
                                      nodeRef(net.addNode(vec3(5, 7, 5)))};
  // Op 4 spreads the height difference over the plan distance, which is 0 here, so the 6 m between
  // the points has no length to be spread over.
  applyPointOp(net, cache, items, 4, 0.0f, vec3(0.0f));
  EXPECT_EQ(net.findNode(items[1].id)->pos, vec3(5, 7, 5));
  // Only existing points take part.
  EXPECT_EQ(pointOpItems(net, {items[0], nodeRef(999), pointRef(999, 0)}).size(), 1u);
}

TEST(Selection, RubberBandTakesNodesThenCurvePoints) {
  Network net;
  const uint32_t a = net.addNode(vec3(0, 0, 0));
  const uint32_t b = net.addNode(vec3(40, 0, 0));
  const uint32_t c = net.addNode(vec3(20, 0, 20));
  const uint32_t road = net.addRoad(a, b, driving(1));
  net.findRoad(road)->ctrl = {vec3(10, 0, 1), vec3(30, 0, 1)};
  Camera cam;
  // The middle of the three nodes' extent, which brings all five points into the view that the
  // band covers.
  cam.target = vec3(20, 0, 10);
  const vec2 view(800, 600);
  Sel sel;
  EXPECT_EQ(finishBoxSelection(net, cam, view, vec2(0), vec2(800, 600), false, sel.refs()),
            "5 point(s) selected");
  EXPECT_EQ(sel.list, (std::vector<ItemRef>{nodeRef(a), nodeRef(b), nodeRef(c), pointRef(road, 0),
                                            pointRef(road, 1)}));
  // The last item taken becomes both the primary and the anchor.
  EXPECT_EQ(sel.selected, pointRef(road, 1));
  EXPECT_EQ(sel.anchor, pointRef(road, 1));
  // A band under 4 px clears, unless additive.
  EXPECT_EQ(finishBoxSelection(net, cam, view, vec2(5), vec2(7, 7), true, sel.refs()), "");
  EXPECT_EQ(sel.list.size(), 5u);
  finishBoxSelection(net, cam, view, vec2(5), vec2(7, 7), false, sel.refs());
  EXPECT_TRUE(sel.list.empty());
  EXPECT_EQ(sel.selected, ItemRef{});
}

TEST(Selection, ShiftRangesFollowRoadsAcrossJunctions) {
  Network net;
  const uint32_t a = net.addNode(vec3(0, 0, 0));
  const uint32_t j1 = net.addNode(vec3(50, 0, 0));
  const uint32_t j2 = net.addNode(vec3(100, 0, 0));
  const uint32_t b = net.addNode(vec3(150, 0, 0));
  net.addRoad(a, j1, driving(1));
  net.addRoad(j1, j2, driving(1));
  const uint32_t last = net.addRoad(j2, b, driving(1));
  net.findRoad(last)->ctrl = {vec3(125, 0, 2)};
  // The two side roads make j1 and j2 real junctions of three roads, so the range has to choose
  // its way through them.
  net.addRoad(j1, net.addNode(vec3(50, 0, 50)), driving(1));
  net.addRoad(j2, net.addNode(vec3(100, 0, 50)), driving(1));
  // A separate piece of network that no path from the anchor reaches.
  const uint32_t lone = net.addNode(vec3(0, 0, 300));
  net.addRoad(lone, net.addNode(vec3(50, 0, 300)), driving(1));

  Sel sel;
  std::string status;
  float seconds = 0.0f;
  PickHit hit;
  hit.kind = ItemNode;
  hit.id = a;
  EXPECT_EQ(clickSelect(net, hit, {}, sel.refs(), status, seconds), ClickDrag);
  EXPECT_EQ(sel.anchor, nodeRef(a));
  hit.kind = ItemCurvePoint;
  hit.id = last;
  hit.index = 0;
  EXPECT_EQ(clickSelect(net, hit, {true, false, false}, sel.refs(), status, seconds), ClickDone);
  EXPECT_EQ(status, "4 points in range (3 road segments)");
  EXPECT_FLOAT_EQ(seconds, 3.0f);
  // The range runs from the anchor to the clicked point and stops there, so b, the far end of the
  // last road, is left out.
  EXPECT_EQ(sel.list,
            (std::vector<ItemRef>{nodeRef(a), nodeRef(j1), nodeRef(j2), pointRef(last, 0)}));
  EXPECT_EQ(sel.selected, pointRef(last, 0));
  EXPECT_EQ(sel.rangeRoads.size(), 3u);

  hit = PickHit{};
  hit.kind = ItemNode;
  hit.id = lone;
  // A copy, because the loop below removes items from sel.list while it walks through them.
  const std::vector<ItemRef> before = sel.list;
  clickSelect(net, hit, {true, false, false}, sel.refs(), status, seconds);
  EXPECT_EQ(status, "No road connection between those points");
  EXPECT_EQ(sel.list, before);

  // Cmd+click on each selected point in turn empties the list.
  for (const ItemRef& item : before) {
    hit.kind = item.kind, hit.id = item.id, hit.index = item.index;
    clickSelect(net, hit, {false, true, false}, sel.refs(), status, seconds);
  }
  EXPECT_TRUE(sel.list.empty());
  EXPECT_EQ(sel.selected, ItemRef{});
  // Nothing hovered starts a rubber band.
  EXPECT_EQ(clickSelect(net, PickHit{}, {}, sel.refs(), status, seconds), ClickBox);
}

TEST(Selection, ValidationDropsVanishedItems) {
  Network net;
  const uint32_t a = net.addNode(vec3(0));
  const uint32_t road = net.addRoad(a, net.addNode(vec3(40, 0, 0)), driving(2));
  net.findRoad(road)->ctrl = {vec3(20, 0, 3)};
  Sel sel;
  sel.selected = pointRef(road, 0);
  sel.list = {nodeRef(a), pointRef(road, 0), ItemRef{ItemSign, 77, -1}};
  sel.rangeRoads = {road, 4242};
  // Road and lane both still exist, so it must be the primary's kind that empties this list.
  std::vector<ItemRef> lanes = {ItemRef{ItemLane, road, 1}};
  net.findRoad(road)->ctrl.clear();  // as an undo would
  validateSelection(net, sel.refs(), lanes);
  EXPECT_EQ(sel.selected, ItemRef{});
  EXPECT_EQ(sel.list, std::vector<ItemRef>{nodeRef(a)});
  EXPECT_EQ(sel.rangeRoads, std::vector<uint32_t>{road});
  EXPECT_TRUE(lanes.empty());  // the primary is no lane
}
