/*
 * Covers the guided tour: starting or declining it, moving through its steps, and placing its
 * highlight and card. The state tests run on the fixture's editor and settings, where startTour
 * records the number of roads and followTour later compares against it to notice a finished road.
 * The placement tests need just a TourFrame with the window size and a few button positions, from
 * which rectangles and card positions are computed.
 */
#include "editor/tour.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "document_fixture.h"
#include "editor/ui_layout.h"

using namespace tarvane;

namespace {

using TourTest = DocumentTest;

// The two anchor vectors hold the left and right x of a toolbar button, not a point. The menu bar
// is taken as 20 px high, which is where the 20 in the expected values below comes from.
TourFrame frameOf(float w, float h) {
  TourFrame f;
  f.display = vec2(w, h);
  f.frameHeight = 20.0f;
  f.validateAnchor = vec2(900.0f, 960.0f);
  f.paletteAnchor = vec2(1800.0f, 1900.0f);
  return f;
}

}  // namespace

TEST_F(TourTest, StartingRecordsTheOfferAndWritesTheSettings) {
  const std::string file = config.paths.settingsFile();
  // A file left from earlier would satisfy the check at the end, so it is removed first.
  std::filesystem::remove(file);
  editor.network.addRoad(editor.network.addNode(vec3(0.0f)),
                         editor.network.addNode(vec3(20.0f, 0.0f, 0.0f)), Profile{});
  editor.startTour();
  EXPECT_TRUE(editor.tour.active);
  EXPECT_EQ(editor.tour.step, 0);
  EXPECT_EQ(editor.tour.roadCount, 1);
  EXPECT_TRUE(config.settings.tourOffered);
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(TourTest, NextWalksTheStepsAndTheDrawingStepPicksRoads) {
  // Starts with another tool in View mode, so that Roads and Edit afterwards can only come from
  // entering the drawing step.
  editor.tool = ToolLanes;
  editor.mode = ModeView;
  editor.startTour();
  nextTourStep(editor);
  EXPECT_EQ(editor.tour.step, kTourDrawStep);
  EXPECT_EQ(editor.tool, ToolRoads);
  EXPECT_EQ(editor.mode, ModeEdit);
  // One call led from step 0 to the drawing step, 1; four more reach 5, the last step. The next
  // call there ends the tour instead of moving on.
  for (int i = 0; i < 4; ++i) nextTourStep(editor);
  EXPECT_EQ(editor.tour.step, 5);
  EXPECT_STREQ(tourStep(5).title, "Out to simulators");
  nextTourStep(editor);
  EXPECT_FALSE(editor.tour.active);
}

TEST_F(TourTest, TheDrawingStepMovesOnWhenTheRoadIsFinished) {
  // The step is done when there are more roads than the recorded count and drawing has stopped.
  // With 2 recorded, 2 roads are not enough, and 3 are enough once the last is finished.
  TourState tour;
  tour.roadCount = 2;
  EXPECT_FALSE(tourRoadDrawn(tour, 2, false));
  EXPECT_FALSE(tourRoadDrawn(tour, 3, true));  // still being drawn
  EXPECT_TRUE(tourRoadDrawn(tour, 3, false));

  editor.startTour();
  nextTourStep(editor);
  followTour(editor);
  EXPECT_EQ(editor.tour.step, kTourDrawStep);
  editor.network.addRoad(editor.network.addNode(vec3(0.0f)),
                         editor.network.addNode(vec3(20.0f, 0.0f, 0.0f)), Profile{});
  followTour(editor);
  EXPECT_EQ(editor.tour.step, 2);
  // The count moved from 0 to 1 along with the step, so the same road is not taken as new again.
  EXPECT_EQ(editor.tour.roadCount, 1);
  // Other steps wait for Next.
  editor.network.addRoad(editor.network.addNode(vec3(0.0f, 0.0f, 40.0f)),
                         editor.network.addNode(vec3(20.0f, 0.0f, 40.0f)), Profile{});
  followTour(editor);
  EXPECT_EQ(editor.tour.step, 2);
}

TEST_F(TourTest, AnchorsFollowTheLayout) {
  const TourFrame f = frameOf(1920.0f, 1080.0f);
  // top is the lower edge of the toolbar, below the menu bar. The highlight around the roads
  // button is a square with edges of side + 4.
  const float top = toolbarHeight() + 20.0f, side = toolRailWidth() - 12.0f;
  // Toolbar buttons get a margin of 4 px: the x range 900 to 960 becomes 896 to 964, and the y
  // range runs from 4 px below the menu to 4 px above top.
  const struct {
    int32_t anchor;
    vec2 min, max;
  } cases[] = {
      {AnchorToolRail, {0.0f, top}, {toolRailWidth(), 1080.0f - statusBarHeight()}},
      {AnchorRoadsButton,
       {4.0f, top + 8.0f + side + 2.0f},
       {toolRailWidth() - 4.0f, top + 14.0f + 2.0f * side}},
      {AnchorSidePanel, {1920.0f - sidePanelWidth(), top}, {1920.0f, 1080.0f - statusBarHeight()}},
      {AnchorValidateButton, {896.0f, 24.0f}, {964.0f, top - 4.0f}},
      {AnchorPaletteButton, {1796.0f, 24.0f}, {1904.0f, top - 4.0f}},
      {AnchorFileMenu, {4.0f, 0.0f}, {52.0f, 20.0f}},
  };
  for (const auto& c : cases) {
    const TourRect r = tourAnchorRect(c.anchor, f);
    EXPECT_FALSE(r.empty) << c.anchor;
    EXPECT_FLOAT_EQ(r.min.x, c.min.x) << c.anchor;
    EXPECT_FLOAT_EQ(r.min.y, c.min.y) << c.anchor;
    EXPECT_FLOAT_EQ(r.max.x, c.max.x) << c.anchor;
    EXPECT_FLOAT_EQ(r.max.y, c.max.y) << c.anchor;
  }
  EXPECT_TRUE(tourAnchorRect(AnchorNone, f).empty);
}

TEST_F(TourTest, CardsStandBesideTheirAnchorsAndInsideTheWindow) {
  const TourFrame f = frameOf(1920.0f, 1080.0f);
  const TourPlace rail = tourCardPlace(AnchorToolRail, f);
  EXPECT_FLOAT_EQ(rail.at.x, toolRailWidth() + 20.0f);
  // The pivot tells which point of the card sits at the position: here the middle of its left
  // edge, and for the side panel its top right corner, so the card grows away from the anchor.
  EXPECT_EQ(rail.pivot, vec2(0.0f, 0.5f));
  const TourPlace panel = tourCardPlace(AnchorSidePanel, f);
  EXPECT_FLOAT_EQ(panel.at.x, 1920.0f - sidePanelWidth() - 20.0f);
  EXPECT_FLOAT_EQ(panel.at.y, 1080.0f * 0.35f);
  EXPECT_EQ(panel.pivot, vec2(1.0f, 0.0f));
  // The palette button near the right edge: the card's x stays 20 px inside.
  const TourPlace palette = tourCardPlace(AnchorPaletteButton, frameOf(1000.0f, 700.0f));
  EXPECT_FLOAT_EQ(palette.at.x, 980.0f);
  // The highlight ends 4 px above the toolbar's lower edge, and the card starts 16 px below that.
  EXPECT_FLOAT_EQ(palette.at.y, toolbarHeight() + 20.0f - 4.0f + 16.0f);

  const TourPlace bare = tourOfferPlace(f, false);
  EXPECT_FLOAT_EQ(bare.at.x, 1900.0f);
  EXPECT_EQ(bare.pivot, vec2(1.0f, 0.0f));
  // An open side panel moves the offer left by the panel's width, so it does not cover the panel.
  EXPECT_FLOAT_EQ(tourOfferPlace(f, true).at.x, 1900.0f - sidePanelWidth());
}

TEST_F(TourTest, DecliningKeepsTheOfferAway) {
  declineTour(editor);
  EXPECT_TRUE(config.settings.tourOffered);
  EXPECT_FALSE(editor.tour.active);
}
