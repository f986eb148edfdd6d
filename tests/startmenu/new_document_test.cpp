/*
 * Checks what the New map and New project forms hand on: the map extent, the action built from a
 * typed name, and the template pictures. Refused names are run against a temporary folder holding
 * clashing entries, and must leave an error text and an untouched action. The preview tests use
 * one key across calls, so the order of those calls matters.
 */
#include "startmenu/new_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/temp_folder.h"

namespace tarvane {
namespace {

TEST(NewMapExtent, ChoicesAndHeldCustomSides) {
  struct Case {
    int32_t choice;
    vec2 custom;
    vec2 expected;
  };
  // Choices 0 to 3 are fixed squares and ignore the custom sides. Choice 4 holds each side on its
  // own to 64..8192, so (10000, 300) gives (8192, 300), and NaN ends at 64.
  const Case cases[] = {
      {0, vec2(1.0f), vec2(512.0f)},      {1, vec2(1.0f), vec2(1024.0f)},
      {2, vec2(1.0f), vec2(2048.0f)},     {3, vec2(1.0f), vec2(4096.0f)},
      {4, vec2(10.0f), vec2(64.0f)},      {4, vec2(10000.0f, 300.0f), vec2(8192.0f, 300.0f)},
      {4, vec2(NAN, -5.0f), vec2(64.0f)},
  };
  for (const Case& c : cases) {
    const vec2 e = newMapExtent(c.choice, c.custom);
    EXPECT_EQ(e.x, c.expected.x) << c.choice << " " << c.custom.x;
    EXPECT_EQ(e.y, c.expected.y) << c.choice << " " << c.custom.y;
  }
}

TEST(NewDocumentAction, NewMapTakesTheSanitisedNameAndEveryChoice) {
  TempFolder t;
  AppAction a;
  std::string error;
  // Outer spaces go, and the slash and the colon each become a dash, so the name cannot reach into
  // another folder.
  ASSERT_TRUE(makeNewMapAction(t.str(), " a/b:c ", 5, 0xFFFFFFFFu, vec2(64.0f, 8192.0f), a, error));
  EXPECT_EQ(a.type, ActionNewMap);
  EXPECT_EQ(a.path, t / "a-b-c.json");
  EXPECT_EQ(a.name, "a-b-c");
  EXPECT_EQ(a.templateIndex, 5);
  EXPECT_EQ(a.seed, -1);  // the seed's 32 bits
  EXPECT_EQ(a.size.x, 64.0f);
  EXPECT_EQ(a.size.y, 8192.0f);
  EXPECT_TRUE(error.empty());
}

TEST(NewDocumentAction, RefusedNamesKeepTheActionUntouched) {
  TempFolder t;
  t.folder("x.json");  // a folder by a map's name
  t.file("taken.json");
  t.folder("x");
  struct Case {
    bool project;
    const char* typed;
    const char* error;
  };
  // Names are cleaned before the clash test: "taken." loses its dot and meets taken.json. The kind
  // of entry does not matter, as a folder blocks a map and a file blocks a project.
  const Case cases[] = {
      {false, " . .. ", "Please give the map a name."},
      {false, "x", "A map called \"x\" already exists there."},
      {false, "taken.", "A map called \"taken\" already exists there."},
      {true, "...", "Please give the project a name."},
      {true, "x", "A folder called \"x\" already exists there."},
      {true, "taken.json", "A folder called \"taken.json\" already exists there."},
  };
  for (const Case& c : cases) {
    AppAction a;
    std::string error;
    const bool made = c.project ? makeNewProjectAction(t.str(), c.typed, a, error)
                                : makeNewMapAction(t.str(), c.typed, 3, 7, vec2(512.0f), a, error);
    EXPECT_FALSE(made) << c.typed;
    EXPECT_EQ(error, c.error) << c.typed;
    EXPECT_EQ(a.type, ActionNone) << c.typed;
  }
  AppAction a;
  std::string error;
  ASSERT_TRUE(makeNewProjectAction(t.str(), "Town", a, error));
  EXPECT_EQ(a.type, ActionNewProject);
  EXPECT_EQ(a.path, t / "Town");
  EXPECT_EQ(a.name, "Town");
}

TEST(TemplatePreviews, RebuiltOnlyForANewSeedOrExtent) {
  TemplatePreviewKey key;
  EXPECT_TRUE(takeTemplatePreviewKey(key, 0, vec2(1024.0f)));  // the zero key matches nothing
  EXPECT_FALSE(takeTemplatePreviewKey(key, 0, vec2(1024.0f)));
  EXPECT_TRUE(takeTemplatePreviewKey(key, 9, vec2(1024.0f)));
  EXPECT_TRUE(takeTemplatePreviewKey(key, 9, vec2(1024.0f, 512.0f)));
  EXPECT_FALSE(takeTemplatePreviewKey(key, 9, vec2(1024.0f, 512.0f)));
  // The key stores the raised side, 16 for 1, so asking for 16 next counts as unchanged.
  EXPECT_TRUE(takeTemplatePreviewKey(key, 9, vec2(1.0f)));
  EXPECT_EQ(key.width, 16.0f);  // each side at least 16 m
  EXPECT_FALSE(takeTemplatePreviewKey(key, 9, vec2(16.0f)));
}

TEST(TemplatePreviews, PicturesFollowTheExtentAndTheSeed) {
  const RgbaImage wide = renderTemplatePreview(3, 1, vec2(2048.0f, 1024.0f));
  EXPECT_EQ(wide.width, 220);
  // The longer side gets 220 pixels and the other keeps the proportion: 220 * 1024 / 2048 = 110.
  EXPECT_EQ(wide.height, 110);
  const RgbaImage a = renderTemplatePreview(3, 1, vec2(1024.0f));
  const RgbaImage b = renderTemplatePreview(3, 2, vec2(1024.0f));
  EXPECT_EQ(a.width, 220);
  EXPECT_EQ(a.height, 220);
  EXPECT_NE(a.pixels, b.pixels);
  EXPECT_EQ(a.pixels, renderTemplatePreview(3, 1, vec2(1024.0f)).pixels);
}

}  // namespace
}  // namespace tarvane
