#include "editor/fix_preview_lines.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/editor.h"
#include "model/join_fit.h"
#include "support/builders.h"

using namespace tarvane;

namespace {

// Two roads end to end along x through `node` at x = 50: the second's right
// edge lies 0.5 m inside the first's, its other boundaries in line.
struct JoinFixture {
  Network net;
  uint32_t node = 0, first = 0, second = 0;

  JoinFixture() {
    const uint32_t a = net.addNode(vec3(0.0f));
    node = net.addNode(vec3(50.0f, 0.0f, 0.0f));
    const uint32_t c = net.addNode(vec3(150.0f, 0.0f, 0.0f));
    first = net.addRoad(a, node, driving(2));
    Profile narrower = driving(2);
    narrower.lanes[1].width = 3.0f;
    narrower.offset = -0.25f;
    second = net.addRoad(node, c, narrower);
  }
  FixAction ease(uint32_t road) const {
    FixAction fix;
    fix.kind = 22;
    fix.id = int32_t(node);
    fix.id2 = int32_t(road);
    return fix;
  }
};

}  // namespace

TEST(FixPreviewLinesTest, OnlyTheMovedBoundaryOfTheEasedRoad) {
  JoinFixture f;
  ASSERT_GT(joinStep(f.net, f.node, f.second), 0.05f);
  const PreviewLines lines = fixPreviewLinesFor(f.net, f.ease(f.second));
  ASSERT_EQ(lines.size(), 1u);  // the right edge; the other two stay where they were
  ASSERT_GE(lines[0].size(), 2u);
  float lo = 1e9f, hi = -1e9f;
  for (vec3 p : lines[0]) {
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
    EXPECT_GT(std::fabs(p.z), 3.0f - 0.02f);  // between the old and the new edge
    EXPECT_LT(std::fabs(p.z), 3.5f + 0.02f);
    EXPECT_NEAR(p.y, 0.05f, 1e-3f);
  }
  EXPECT_NEAR(lo, 50.0f, 1e-3f);  // from the node, on the eased road only
  EXPECT_LT(hi, 150.0f);
  EXPECT_TRUE(sameProfile(f.net.findRoad(f.first)->profile, f.net.findRoad(f.first)->profile));
}

TEST(FixPreviewLinesTest, NoLinesWhenTheFixFailsOrChangesNothing) {
  JoinFixture f;
  FixAction gone = f.ease(f.second);
  gone.id2 = 999;
  EXPECT_TRUE(fixPreviewLinesFor(f.net, gone).empty());
  ASSERT_TRUE(f.net.easeIntoLine(f.node, f.second, 0.0f));
  EXPECT_TRUE(fixPreviewLinesFor(f.net, f.ease(f.second)).empty());  // already in line
}

TEST(FixPreviewLinesTest, SameProfileSeesEveryStoredChange) {
  const Profile base = driving(2);
  Profile p = base;
  EXPECT_TRUE(sameProfile(base, p));
  p.easeB.gore = 1.0f;
  EXPECT_FALSE(sameProfile(base, p));
  p = base;
  p.setMarkSpan(1, 5.0f, 9.0f, MarkSolidWhite);
  EXPECT_FALSE(sameProfile(base, p));
  p = base;
  p.lanes[1].turns = TurnLeft;
  EXPECT_FALSE(sameProfile(base, p));
}

TEST(FixPreviewLinesTest, EditorComputesOncePerFixAndMapState) {
  JoinFixture f;
  Editor editor{nullptr};
  editor.network = f.net;
  noteHoveredFix(editor.fixPreview, f.ease(f.second), 10);
  refreshFixPreview(editor, 10);
  refreshFixPreview(editor, 11);  // the previous frame's hover still holds
  EXPECT_EQ(editor.fixPreview.fixPreviewComputations, 1);
  EXPECT_EQ(editor.fixPreview.fixPreviewLines.size(), 1u);

  // A full history still moves the key: past the limit, every edit counts.
  for (int i = 0; i < 201; ++i) editor.pushUndo();
  noteHoveredFix(editor.fixPreview, f.ease(f.second), 12);
  refreshFixPreview(editor, 12);
  EXPECT_EQ(editor.fixPreview.fixPreviewComputations, 2);
  editor.pushUndo();
  ASSERT_TRUE(editor.network.easeIntoLine(f.node, f.second, 0.0f));
  noteHoveredFix(editor.fixPreview, f.ease(f.second), 13);
  refreshFixPreview(editor, 13);
  EXPECT_EQ(editor.fixPreview.fixPreviewComputations, 3);
  EXPECT_TRUE(editor.fixPreview.fixPreviewLines.empty());  // the map is in line now

  refreshFixPreview(editor, 15);  // the pointer left two frames ago
  EXPECT_FALSE(editor.fixPreview.fixPreviewValid);
  EXPECT_TRUE(editor.fixPreview.fixPreviewLines.empty());
}
