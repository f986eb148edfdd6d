/*
 * Compares the menu offered for a picked item with expected text, then applies single menu entries
 * and checks what they change. contextMenuEntries takes the network, the pick hit, the selection
 * and a height step, and rows() flattens its result so that a whole menu can be compared at once.
 * applyItemEdit takes a hit and one entry, changes the item in the network and marks the affected
 * roads or nodes in the cache; its bool result tells whether the edit was carried out. Both tests
 * use MenuMap, whose nodes join one, two or three roads, because the node menu depends on that
 * number.
 */
#include "tools/context_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "model/catalog.h"
#include "model/enums.h"
#include "support/builders.h"
#include "support/pick_map.h"

using namespace tarvane;

namespace {

// One line per entry: "# " marks a title, "---" a separator, then the
// submenu, the label, the shortcut in braces, "off" when disabled and "*"
// for the current choice.
std::vector<std::string> rows(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> out;
  for (const MenuEntry& e : entries) {
    // A separator ends its row here, so a label or flag set on one would not show up in the
    // comparison.
    if (e.type == EntrySeparator) {
      out.push_back("---");
      continue;
    }
    std::string row = e.type == EntryTitle ? "# " : "";
    // The parts are appended in a fixed order that the expected strings have to follow: submenu
    // Control, label Yield and a set checked flag give "Control > Yield *".
    if (!e.submenu.empty()) row += e.submenu + " > ";
    row += e.label;
    if (!e.shortcut.empty()) row += " {" + e.shortcut + "}";
    if (!e.enabled) row += " off";
    if (e.checked) row += " *";
    out.push_back(row);
  }
  return out;
}

// The defaults fit a hit on a whole item. Curve points and lanes pass an index, and s is given
// only where a road is hit at a place along it.
PickHit hit(int32_t kind, uint32_t id, int32_t index = -1, float s = 0.0f) {
  PickHit h;
  h.kind = kind;
  h.id = id;
  h.index = index;
  h.s = s;
  return h;
}

// The picking map plus a node where two roads meet: west's far end joins a
// road further west.
struct MenuMap : PickMap {
  uint32_t farWest = 0, bendRoad = 0;
  MenuMap() : PickMap(false) {
    farWest = net.addNode(vec3(-120.0f, 0.0f, 0.0f));
    // Together with roadW this gives west two roads, which the Dissolve row needs; east keeps one
    // and centre has three.
    bendRoad = net.addRoad(farWest, west, driving(2));
    // The profile name is part of the road's title row, so it is set to a known text.
    net.findRoad(roadW)->profile.name = "2-lane street";
    // The node's control decides which row of the Control submenu is marked as the current choice.
    net.findNode(centre)->control = ControlYield;
  }
};

}  // namespace

// Menus are compared whole, so a row that is added, dropped or moved fails the case. For a node,
// one road leaves Detach roads disabled, two roads bring Dissolve, and three bring the Control
// submenu instead. The group menu appears only if the target itself is among the selected points.
TEST(ContextMenu, EntriesByTarget) {
  MenuMap m;
  // The step appears with two decimals in the Raise and Lower rows, 0.5 as "0.50 m".
  const float step = 0.5f;
  // Case holds its selection by reference, so both lists are named variables that outlive the
  // table.
  const std::vector<ItemRef> none;
  const std::vector<ItemRef> two = {{ItemNode, m.west, -1}, {ItemNode, m.centre, -1}};
  const std::string sign = signKinds()[0].name;
  const std::string westNode = std::to_string(m.west), centreNode = std::to_string(m.centre);
  struct Case {
    const char* name;
    PickHit target;
    const std::vector<ItemRef>& selection;
    std::vector<std::string> rows;
  };
  // The cases from "nothing" downwards expect an empty list: those kinds get no menu, and neither
  // does a node id that the network cannot find.
  const Case cases[] = {
      {"a group of points holding the target",
       hit(ItemNode, m.west),
       two,
       {"# 2 points selected", "Raise 0.50 m", "Lower 0.50 m", "Level to average height",
        "Even grade (first to last)", "Smooth heights", "Snap to terrain",
        "Straighten (align to first-last line)", "---", "Delete selected points {Del}",
        "Deselect"}},
      {"a node of two roads",
       hit(ItemNode, m.west),
       none,
       {"# Road point #" + westNode + "  (2 roads)", "Dissolve (join roads)", "Detach roads",
        "Snap to terrain", "Delete point {Del}"}},
      {"a group without the target shows the target's own menu",
       hit(ItemNode, m.east),
       two,
       {"# Road point #" + std::to_string(m.east) + "  (1 roads)", "Detach roads off",
        "Snap to terrain", "Delete point {Del}"}},
      {"a junction",
       hit(ItemNode, m.centre),
       none,
       {"# Intersection #" + centreNode + "  (3 roads)", "Control > Priority",
        "Control > Traffic signals", "Control > All-way stop", "Control > Yield *",
        "Control > Uncontrolled", "Control > Roundabout", "Detach roads", "Snap to terrain",
        "Delete intersection {Del}"}},
      {"a road without control points",
       hit(ItemRoad, m.roadW, -1, 20.0f),
       none,
       {"# Road #" + std::to_string(m.roadW) + "  2-lane street", "Split here",
        "Add curve point here {dbl-click}", "Straighten off", "Reverse direction",
        "Apply draw profile", "Use as draw profile", "Delete road {Del}"}},
      {"a curve point", hit(ItemCurvePoint, m.roadS, 0), none, {"Delete curve point"}},
      {"a decal", hit(ItemDecal, m.decal), none, {"Rotate 180", "Delete decal"}},
      {"a prop", hit(ItemProp, m.prop), none, {"Rotate 90", "Delete prop"}},
      {"a sign",
       hit(ItemSign, m.sign),
       none,
       {"# " + sign, "Face the other direction {R}", "Move to the other side",
        "Delete sign {Del}"}},
      {"nothing", hit(ItemNone, 0), none, {}},
      {"a lane", hit(ItemLane, m.roadE, 0), none, {}},
      {"a pier", hit(ItemPier, m.pier), none, {}},
      {"a tunnel", hit(ItemTunnel, m.tunnel), none, {}},
      {"a barrier", hit(ItemBarrier, m.barrier), none, {}},
      {"an area", hit(ItemArea, m.area), none, {}},
      {"a node that is gone", hit(ItemNode, 999), none, {}},
  };
  // The curve point case hits index 0 of this road, so the point has to exist before the loop
  // runs. The same point enables Straighten in the check after it.
  m.net.findRoad(m.roadS)->ctrl = {vec3(0.0f, 0.0f, 30.0f)};
  for (const Case& c : cases)
    EXPECT_EQ(rows(contextMenuEntries(m.net, c.target, c.selection, step)), c.rows) << c.name;

  // Straighten is there once the road has a control point.
  const std::vector<MenuEntry> road = contextMenuEntries(m.net, hit(ItemRoad, m.roadS), none, step);
  // Index 3 follows the road rows in the table: title, Split here, Add curve point here,
  // Straighten. A disabled row keeps its place, so the position is the same with and without
  // control points.
  EXPECT_EQ(road[3].label, "Straighten");
  EXPECT_TRUE(road[3].enabled);
}

TEST(ContextMenu, ItemEditsChangeOnlyTheTarget) {
  struct Case {
    const char* name;
    int32_t action;
    int32_t op;
    float lateral, expectLateral;
    int32_t facing, expectFacing;
  };
  // Changing sides negates both values, so lateral 4 with facing 1 becomes -4 with -1, and the
  // sign still faces the matching way; doing it again restores the start. Turning the sign negates
  // the facing alone.
  const Case signs[] = {
      {"Move to the other side", MenuOtherSide, 0, 4.0f, -4.0f, 1, -1},
      {"Move back", MenuOtherSide, 0, -4.0f, 4.0f, -1, 1},
      {"Face the other direction", MenuFaceOther, 0, 4.0f, 4.0f, 1, -1},
  };
  for (const Case& c : signs) {
    // A new map for each case keeps one edit and its dirty marks out of the next.
    MenuMap m;
    Sign& s = *m.net.findSign(m.sign);
    s.lateral = c.lateral;
    s.facing = c.facing;
    MenuEntry e;
    e.action = c.action;
    ASSERT_TRUE(applyItemEdit(m.net, m.cache, hit(ItemSign, m.sign), e)) << c.name;
    EXPECT_EQ(m.net.findSign(m.sign)->lateral, c.expectLateral) << c.name;
    EXPECT_EQ(m.net.findSign(m.sign)->facing, c.expectFacing) << c.name;
    EXPECT_TRUE(m.cache.dirtyRoads.count(m.roadW)) << c.name;
  }

  MenuMap m;
  MenuEntry e;
  // This entry is reused below with only its action changed, so op still holds ControlRoundabout
  // during the later edits.
  e.action = MenuControl;
  e.op = ControlRoundabout;
  ASSERT_TRUE(applyItemEdit(m.net, m.cache, hit(ItemNode, m.centre), e));
  EXPECT_EQ(m.net.findNode(m.centre)->control, ControlRoundabout);
  // roadS ends at the centre node, and a new control there has to mark the roads that meet at it
  // as well.
  EXPECT_TRUE(m.cache.dirtyRoads.count(m.roadS));

  e.action = MenuRotateDecal;
  ASSERT_TRUE(applyItemEdit(m.net, m.cache, hit(ItemDecal, m.decal), e));
  EXPECT_EQ(m.net.findDecal(m.decal)->rot, 180.0f);
  e.action = MenuRotateProp;
  ASSERT_TRUE(applyItemEdit(m.net, m.cache, hit(ItemProp, m.prop), e));
  EXPECT_EQ(m.net.findProp(m.prop)->yaw, 90.0f);

  // The two points bend the road to either side of its line, and straightening has to drop the
  // whole list, not just one of them.
  m.net.findRoad(m.roadE)->ctrl = {vec3(20, 0, 1), vec3(40, 0, -1)};
  e.action = MenuStraighten;
  ASSERT_TRUE(applyItemEdit(m.net, m.cache, hit(ItemRoad, m.roadE), e));
  EXPECT_TRUE(m.net.findRoad(m.roadE)->ctrl.empty());

  // A hill under a node: snapping puts it on the ground.
  m.net.findNode(m.farWest)->pos.y = 9.0f;
  e.action = MenuSnapNode;
  ASSERT_TRUE(applyItemEdit(m.net, m.cache, hit(ItemNode, m.farWest), e));
  // The expected height is read from the terrain at the node's own x and z, the position MenuMap
  // gave it.
  EXPECT_EQ(m.net.findNode(m.farWest)->pos.y, m.net.terrain.heightAt(-120.0f, 0.0f));
  EXPECT_TRUE(m.cache.dirtyNodes.count(m.farWest));

  // Wrong kinds and gone items change nothing.
  e.action = MenuRotateProp;
  EXPECT_FALSE(applyItemEdit(m.net, m.cache, hit(ItemDecal, m.decal), e));
  e.action = MenuOtherSide;
  EXPECT_FALSE(applyItemEdit(m.net, m.cache, hit(ItemSign, 999), e));
  e.action = MenuDelete;
  // Deleting is not an item edit: applyItemEdit refuses the action even for a sign that exists,
  // and the sign has to stay.
  EXPECT_FALSE(applyItemEdit(m.net, m.cache, hit(ItemSign, m.sign), e));
  EXPECT_NE(m.net.findSign(m.sign), nullptr);
}
