/*
 * Checks what changing a map's country does: new lane widths and markings for roads drawn later, a
 * question about the driving side, and the swap that follows a yes. `setCountry` records the undo
 * step and may raise the prompt, and `swapDrivingSide` then mirrors the roads within that same
 * step. The draw profile belongs to the editor and not to the network, so undo and redo are tested
 * for carrying it along.
 */
#include "editor/country_change.h"

#include <gtest/gtest.h>

#include "document_fixture.h"
#include "editor/editor.h"
#include "model/country.h"
#include "model/enums.h"

using namespace tarvane;

namespace {

struct CountryTest : DocumentTest {
  uint32_t road = 0;
  uint32_t node = 0;

  // A road with a sidewalk, one lane each way and a sidewalk; lights and
  // trees on its right only.
  void addTwoWayRoad() {
    Profile p;
    // All four widths differ, so a mirrored profile can be told from the original lane by lane.
    // There are five marks for four lanes, one for each edge between or beside them.
    p.lanes = {ProfileLane{LaneSidewalk, 2.0f, 0, 0.15f}, ProfileLane{LaneDriving, 3.0f, -1},
               ProfileLane{LaneDriving, 3.5f, +1}, ProfileLane{LaneSidewalk, 2.5f, 0, 0.15f}};
    p.marks = {MarkNone, MarkSolidWhite, MarkDashedWhite, MarkSolidWhite, MarkNone};
    node = editor.network.addNode(vec3(0.0f));
    road = editor.network.addRoad(node, editor.network.addNode(vec3(50.0f, 0.0f, 0.0f)), p);
    Road& r = *editor.network.findRoad(road);
    r.lightsLeft = false;
    r.lightsRight = true;
    r.treesLeft = false;
    r.treesRight = true;
  }
  // Reads the profile for new roads, not the road on the map. A profile without a driving lane
  // gives false, so the check cannot pass on an empty one.
  bool drivingLanesAre(float width) const {
    bool any = false;
    for (const ProfileLane& lane : editor.drawProfile().lanes)
      if (lane.type == LaneDriving) {
        any = true;
        if (std::abs(lane.width - width) > 1e-4f) return false;
      }
    return any;
  }
  bool hasYellow() const {
    // Relies on the order of the enum, where the yellow marks start at `MarkSolidYellow`.
    for (int32_t m : editor.drawProfile().marks)
      if (m >= MarkSolidYellow) return true;
    return false;
  }
};

}  // namespace

TEST_F(CountryTest, TheSameCountryChangesNothing) {
  // Set directly, so that neither an undo step nor a status text exists before the call under
  // test.
  editor.network.country = "US";
  editor.statusText.clear();
  editor.setCountry("US");
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.statusText, "");
  EXPECT_FALSE(editor.dirty);
}

TEST_F(CountryTest, TheUnitedStatesGiveWiderLanesAndYellowCentresWithoutAQuestion) {
  addTwoWayRoad();
  editor.setCountry("US");
  EXPECT_EQ(editor.network.country, "US");
  EXPECT_TRUE(drivingLanesAre(3.65f));
  EXPECT_TRUE(hasYellow());
  EXPECT_EQ(editor.statusText, "Country: United States (MUTCD) (new roads follow it)");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 4.0f);
  EXPECT_FALSE(editor.drivingSidePrompt);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_TRUE(editor.dirty && editor.validationStale && editor.flowStale);
}

TEST_F(CountryTest, TheQuestionComesOnlyWhenTheSideFlipsOnAMapWithRoads) {
  // The side flips here, but there are no roads to swap yet, so no question is raised.
  editor.setCountry("GB");
  EXPECT_FALSE(editor.drivingSidePrompt);
  editor.setCountry("JP");  // left to left
  EXPECT_FALSE(editor.drivingSidePrompt);
  addTwoWayRoad();
  editor.setCountry("US");
  EXPECT_TRUE(editor.drivingSidePrompt);
  EXPECT_STREQ(drivingSideLine("US"), "This country drives on the right.");
  EXPECT_STREQ(drivingSideLine("GB"), "This country drives on the left.");
  // A code not in the table reads as the default row.
  EXPECT_STREQ(drivingSideLine("XX"), "This country drives on the right.");
}

TEST_F(CountryTest, TheSwapMovesLanesAcrossAndOneUndoTakesItAllBack) {
  addTwoWayRoad();
  Node& n = *editor.network.findNode(node);
  n.manualLinks = true;
  n.links.push_back(LaneLink{road, road, 1, 2});
  // A copy, because the swap changes the profile inside the network.
  const Profile before = editor.network.findRoad(road)->profile;

  editor.setCountry("GB");
  ASSERT_TRUE(editor.drivingSidePrompt);
  swapDrivingSide(editor);
  const Road& r = *editor.network.findRoad(road);
  ASSERT_EQ(r.profile.lanes.size(), 4u);
  // Each lane on the other side, going its own way.
  EXPECT_EQ(r.profile.lanes[1].dir, +1);
  EXPECT_FLOAT_EQ(r.profile.lanes[1].width, 3.5f);
  EXPECT_EQ(r.profile.lanes[2].dir, -1);
  EXPECT_FLOAT_EQ(r.profile.lanes[2].width, 3.0f);
  EXPECT_FLOAT_EQ(r.profile.lanes[0].width, 2.5f);
  EXPECT_TRUE(r.lightsLeft);
  EXPECT_FALSE(r.lightsRight);
  EXPECT_TRUE(r.treesLeft);
  EXPECT_FALSE(r.treesRight);
  // Links name lanes by index, and mirroring changes which lane an index means, so the manual
  // links are dropped.
  EXPECT_FALSE(editor.network.findNode(node)->manualLinks);
  EXPECT_TRUE(editor.network.findNode(node)->links.empty());
  // The country change and the swap share one step, so the single undo below restores both.
  EXPECT_EQ(editor.undoStepCount(), 1u);

  editor.undo();
  EXPECT_EQ(editor.network.country, "");
  const Road& back = *editor.network.findRoad(road);
  EXPECT_EQ(back.profile.lanes[1].dir, before.lanes[1].dir);
  EXPECT_FLOAT_EQ(back.profile.lanes[1].width, before.lanes[1].width);
  EXPECT_TRUE(back.lightsRight);
  EXPECT_TRUE(editor.network.findNode(node)->manualLinks);
}

TEST_F(CountryTest, UndoAndRedoCarryTheDrawProfileWithTheCountry) {
  addTwoWayRoad();
  editor.setCountry("US");
  ASSERT_TRUE(drivingLanesAre(3.65f));
  editor.undo();
  EXPECT_EQ(editor.network.country, "");
  EXPECT_TRUE(drivingLanesAre(findCountry("").laneWidth));
  EXPECT_EQ(editor.drawProfile().marks, countryDrawProfile("").marks);
  editor.redo();
  EXPECT_TRUE(drivingLanesAre(3.65f));
  EXPECT_EQ(editor.drawProfile().marks, countryDrawProfile("US").marks);
  // An undo that leaves the country keeps a profile the user chose.
  editor.drawProfile().lanes[0].width = 9.0f;
  edit();
  editor.undo();
  EXPECT_FLOAT_EQ(editor.drawProfile().lanes[0].width, 9.0f);
}

TEST_F(CountryTest, RoundaboutsAreRebuiltOnEveryChange) {
  addTwoWayRoad();
  editor.network.findNode(node)->control = ControlRoundabout;
  // Building the road may already have marked the node, so the set is emptied to show that the
  // country change marks it.
  editor.geoCache.dirtyNodes.clear();
  editor.setCountry("US");  // the same side
  EXPECT_TRUE(editor.geoCache.dirtyNodes.count(node));
}
