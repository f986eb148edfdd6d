#pragma once

// The check every one-action edit of the Inspector passes.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/editor.h"

namespace tarvane {

// The edit takes one undo step, changes what probe reads and leaves marked()
// true (the rebuild marks and the dirty flag are cleared before it); undo
// puts probe's reading back. The cache is rebuilt after.
inline void expectOneStepEdit(Editor& editor, const std::function<void()>& edit,
                              const std::function<std::string()>& probe,
                              const std::function<bool()>& marked) {
  const std::string before = probe();
  const size_t steps = editor.undoStepCount();
  GeoCache& cache = editor.geoCache;
  cache.dirtyRoads.clear();
  cache.dirtyNodes.clear();
  cache.decalsDirty = false;
  editor.dirty = false;
  edit();
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_NE(probe(), before);
  EXPECT_TRUE(marked());
  editor.undo();
  EXPECT_EQ(probe(), before);
  cache.update(editor.network);
}

}  // namespace tarvane
