#include <gtest/gtest.h>

#include "editor/editor.h"
#include "editor/junction_edits.h"
#include "support/builders.h"

using namespace tarvane;

namespace {

// A windowless Editor with a junction of two roads.
struct SignalProgramEditsTest : testing::Test {
  Editor editor{nullptr};
  uint32_t hub = 0, west = 0, north = 0;

  void SetUp() override {
    Network& net = editor.network;
    hub = net.addNode(vec3(0.0f, 0.0f, 0.0f));
    west = net.addRoad(net.addNode(vec3(-60.0f, 0.0f, 0.0f)), hub, driving(2));
    north = net.addRoad(hub, net.addNode(vec3(0.0f, 0.0f, 60.0f)), driving(2));
    editor.geoCache.update(net);
    editor.geoCache.dirtyRoads.clear();
    editor.geoCache.dirtyNodes.clear();
    editor.dirty = false;
    editor.flowStale = false;
  }
  SignalProgram& program() { return editor.network.findNode(hub)->program; }
};

}  // namespace

// An edit is one undo step, the change, and the junction marked for
// rebuilding; undo takes the change back.
TEST_F(SignalProgramEditsTest, OneStepTheChangeAndTheJunctionMarked) {
  const float before = program().offset;
  EXPECT_TRUE(editSignalProgram(editor, hub, [](SignalProgram& p) { p.offset += 7.0f; }));
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_FLOAT_EQ(program().offset, before + 7.0f);
  EXPECT_EQ(editor.geoCache.dirtyNodes.count(hub), 1u);
  EXPECT_EQ(editor.geoCache.dirtyRoads.count(west), 1u);
  EXPECT_EQ(editor.geoCache.dirtyRoads.count(north), 1u);
  EXPECT_TRUE(editor.dirty);
  EXPECT_TRUE(editor.flowStale);
  editor.undo();
  EXPECT_FLOAT_EQ(program().offset, before);
}

TEST_F(SignalProgramEditsTest, FieldEditsShareTheFieldsStep) {
  // A drag's step was taken when the field became active: its edits add none.
  editor.pushUndo();
  for (float offset : {1.0f, 2.0f, 3.0f})
    EXPECT_TRUE(editSignalProgram(
        editor, hub, [offset](SignalProgram& p) { p.offset = offset; }, true));
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_FLOAT_EQ(program().offset, 3.0f);
  EXPECT_TRUE(editor.dirty);

  // A node that is gone: no change, no step.
  bool ran = false;
  EXPECT_FALSE(editSignalProgram(editor, 9999, [&ran](SignalProgram&) { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(editor.undoStepCount(), 1u);
}
