/*
 * Pins the contents of the controls help: section titles with the tool keys in them, the rows
 * marked as shortcuts, and the number of rows. The section array comes back as a pointer, with its
 * length written into `count`.
 */
#include "editor/controls_help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvane;

TEST(ControlsHelp, HeadersGiveTheToolsOwnKeys) {
  size_t count = 0;
  const ControlsSection* sections = controlsSections(count);
  std::vector<std::string> titles;
  for (size_t i = 0; i < count; ++i) titles.push_back(sections[i].title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Modes", "Camera", "Editing", "Lanes (3)",
                                              "Infrastructure (4)", "Drive", "Terrain (9)",
                                              "Views & projects", "Water (0) / Foliage"}));
}

TEST(ControlsHelp, OnlyTheCmdRowsGoThroughTheShortcutLabel) {
  size_t count = 0;
  const ControlsSection* sections = controlsSections(count);
  std::vector<std::string> shortcuts;
  size_t rows = 0;
  for (size_t i = 0; i < count; ++i)
    for (size_t r = 0; r < sections[i].count; ++r, ++rows) {
      const ControlsRow& row = sections[i].rows[r];
      if (row.shortcut) shortcuts.push_back(row.key);
      // Every key with "Cmd" in it is one of them.
      if (std::string(row.key).find("Cmd") != std::string::npos) {
        // Checks the mark in the other direction: a key with "Cmd" in it but without the mark
        // would be missing from the list compared below.
        EXPECT_TRUE(row.shortcut) << row.key;
      }
    }
  EXPECT_EQ(shortcuts, (std::vector<std::string>{"Cmd+Z / Cmd+Shift+Z", "Cmd+S / Cmd+O",
                                                 "Select: Shift / Cmd+click"}));
  // One number per section, 67 in all; only the sum is compared.
  EXPECT_EQ(rows, 2u + 7u + 18u + 8u + 9u + 7u + 4u + 7u + 5u);
}
