#include "kit/ui/value_fields.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/scenario_editor_map.h"
#include "editor/scenario_panel.h"
#include "kit/ui/theme.h"
#include "kit/ui/undo_on_activate.h"
#include "scenario/scenario_templates.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// Fields over values of an Editor's map, each taking its undo step as the
// panels do: the library's kinds in a window of their own, the Inspector and
// the Scenarios panel. The map is a straight divided road with a cut-in.
struct ValueFieldsTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t road = 0;
  std::function<void()> panel;    // what every frame draws
  std::function<double()> probe;  // the value under test
  std::vector<double> seen;       // probe's reading after each frame
  int edits = 0;                  // true returns of the window's own field

  ValueFieldsTest() {
    ui.buildFonts();
    applyTheme(true, true);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280.0f, 1600.0f);
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
    road = fillScenarioStraightRoad(editor);
    EXPECT_TRUE(addTemplateScenario(editor, "cut-in"));
    selectScenario(editor, 0);
    editor.tool = ToolScenarios;
    editor.selected = ItemRef{ItemLane, road, 0};
  }
  // As Editor::update: the step of a field left in the last frame settles first.
  void drawFrame() override {
    settleFieldStep(editor);
    if (panel) panel();
    if (probe) seen.push_back(probe());
  }
  Road& theRoad() { return *editor.network.findRoad(road); }
  // The window "Fields": field over a value of the map, then a second drag
  // for Tab to go on to.
  void fields(const std::function<bool()>& field) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(400.0f, 200.0f), ImGuiCond_Always);
    ImGui::Begin("Fields");
    if (field()) ++edits;
    float next = 1.0f;
    dragFloat("next", &next);
    ImGui::End();
  }
  // fields() over the value at(): drawn over a copy, its step taken as the
  // editor's fields take it, an edit written back.
  template <class T>
  void fieldOver(const std::function<T&()>& at, const std::function<bool(T*)>& draw) {
    fields([&] {
      T v = at();
      const bool edited = draw(&v);
      undoOnActivate(editor);
      if (edited) at() = v;
      return edited;
    });
  }
};

enum Ending { EndEnter, EndTab, EndClickAway, EndEscape };

}  // namespace

TEST_F(ValueFieldsTest, ATypedNumberLandsOnceWhenTheFieldIsLeft) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    const char* path;  // of the field, from its window
    bool vector;       // a part of a vector field: its first
    bool input;        // a number field: a plain click types into it
    std::function<double()> value;
    double typed;  // "4.25" as the field takes it
  };
  const Case cases[] = {
      {"DragFloat",
       [&] {
         fieldOver<float>(
             [&]() -> float& { return theRoad().treeSpacing; },
             [](auto* v) { return dragFloat("value", v, 0.1f, 0.0f, 100.0f, "%.2f m"); });
       },
       "Fields/value", false, false, [&] { return theRoad().treeSpacing; }, 4.25},
      {"DragInt",
       [&] {
         fieldOver<int>([&]() -> int& { return theRoad().treeModel; },
                        [](auto* v) { return dragInt("value", v, 0.1f, 0, 20); });
       },
       "Fields/value", false, false, [&] { return theRoad().treeModel; }, 4.0},
      {"SliderFloat",
       [&] {
         fieldOver<float>([&]() -> float& { return theRoad().lightSpacing; },
                          [](auto* v) { return sliderFloat("value", v, 4.0f, 100.0f, "%.1f m"); });
       },
       "Fields/value", false, false, [&] { return theRoad().lightSpacing; }, 4.25},
      {"DragFloat3",
       [&] {
         fields([&] {
           Node& node = *editor.network.findNode(theRoad().a);
           vec3 v = node.pos;
           const bool edited = dragFloat3("value", &v.x, 0.1f, 0.0f, 0.0f, "%.3f");
           undoOnActivate(editor);
           if (edited) editor.network.findNode(theRoad().a)->pos = v;
           return edited;
         });
       },
       "Fields/value", true, false, [&] { return editor.network.findNode(theRoad().a)->pos.x; },
       4.25},
      {"Scenarios panel: duration slider",
       [&] {
         inFixedWindow("Scenarios", ImVec2(480.0f, 1600.0f), [&] { editor.uiScenarioPanel(); });
       },
       "Scenarios/##dur", false, false, [&] { return editor.network.scenarios[0].duration; }, 4.25},
      {"Inspector: lane width", [&] { editor.uiInspector(); }, "Inspector/Width", false, false,
       [&] { return theRoad().profile.lanes[0].width; }, 4.25},
      {"InputInt",
       [&] {
         fieldOver<int>([&]() -> int& { return theRoad().treeModel; },
                        [](auto* v) { return inputInt("value", v, 1, 5); });
       },
       "Fields/value", false, true, [&] { return theRoad().treeModel; }, 4.0},
      {"InputDouble",
       [&] {
         fields([&] {
           double v = theRoad().lightSpacing;
           const bool edited = inputDouble("value", &v, 0.5, 5.0, "%.2f");
           undoOnActivate(editor);
           if (edited) theRoad().lightSpacing = float(v);
           return edited;
         });
       },
       "Fields/value", false, true, [&] { return theRoad().lightSpacing; }, 4.25},
      {"InputInt3",
       [&] {
         fields([&] {
           Road& r = theRoad();
           int v[3] = {r.treeModel, 0, 0};
           const bool edited = inputInt3("value", v);
           undoOnActivate(editor);
           if (edited) theRoad().treeModel = v[0];
           return edited;
         });
       },
       "Fields/value", true, true, [&] { return theRoad().treeModel; }, 4.0},
      {"Scenarios panel: traffic seed",
       [&] {
         inFixedWindow("Scenarios", ImVec2(480.0f, 1600.0f), [&] {
           // The section open, as a click on its header leaves it.
           ImGui::GetStateStorage()->SetInt(ImGui::GetID("Background traffic"), 1);
           editor.uiScenarioPanel();
         });
       },
       "Scenarios/seed", false, true, [&] { return editor.network.scenarios[0].traffic.seed; },
       4.0},
  };
  const struct {
    const char* name;
    Ending ending;
  } endings[] = {
      {"Enter", EndEnter}, {"Tab", EndTab}, {"a click away", EndClickAway}, {"Escape", EndEscape}};
  ImGuiIO& io = ImGui::GetIO();
  // Background traffic, so that its seed is kept with the scenario.
  editor.network.scenarios[0].traffic.vehicles = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel = c.draw;
    probe = nullptr;
    frame();
    frame();
    ImGuiWindow* window = nullptr;
    ImGuiID id = idOf(c.path, &window);
    if (c.vector) id = intId(id, 0);
    const std::optional<ImVec2> at = find(window, id);
    ASSERT_TRUE(at.has_value()) << drawn();
    for (const auto& end : endings) {
      SCOPED_TRACE(end.name);
      frame(0.5f);  // no double click with the last round
      const double before = c.value();
      ASSERT_NE(before, c.typed);
      const size_t steps = editor.undoStepCount();
      edits = 0;
      probe = c.value;
      seen.clear();

      ui.ctrl = !c.input;  // Ctrl+click types into a drag or slider
      click(*at);
      ui.ctrl = false;
      if (c.input)
        EXPECT_EQ(GImGui->ActiveId, id);
      else
        EXPECT_TRUE(ImGui::TempInputIsActive(id));
      for (const char* ch = "4.25"; *ch; ++ch) {
        io.AddInputCharacter(unsigned(*ch));
        frame();
        EXPECT_EQ(c.value(), before) << "after " << *ch;
      }
      EXPECT_NE(drawn().find("4.25"), std::string::npos) << drawn();
      switch (end.ending) {
        case EndEnter:
          key(GLFW_KEY_ENTER);
          break;
        case EndTab:
          key(GLFW_KEY_TAB);
          frame();
          key(GLFW_KEY_ESCAPE);  // out of the field Tab went on to, unchanged
          break;
        case EndClickAway:
          click(ImVec2(1000.0f, 1500.0f));
          break;
        case EndEscape:
          key(GLFW_KEY_ESCAPE);
          break;
      }
      frame();
      frame();
      EXPECT_FALSE(ImGui::TempInputIsActive(id));
      EXPECT_EQ(GImGui->ActiveId, 0u);
      int changes = 0;
      for (size_t i = 1; i < seen.size(); ++i) changes += seen[i] != seen[i - 1] ? 1 : 0;
      probe = nullptr;
      if (end.ending == EndEscape) {
        EXPECT_EQ(c.value(), before);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(editor.undoStepCount(), steps);
        continue;
      }
      EXPECT_FLOAT_EQ(float(c.value()), float(c.typed));
      EXPECT_EQ(changes, 1);
      if (std::string(c.path).starts_with("Fields/")) {
        EXPECT_EQ(edits, 1);
      }
      EXPECT_EQ(editor.undoStepCount(), steps + 1);
      editor.undo();
      editor.geoCache.update(editor.network);
      EXPECT_EQ(c.value(), before);
    }
  }
}

TEST_F(ValueFieldsTest, DragsAndClicksChangeTheValueAsTheyGo) {
  const struct {
    const char* name;
    bool slider;  // a click jumps to the pointer
  } kinds[] = {{"drag", false}, {"slider", true}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    panel = [&] {
      fields([&] {
        float v = theRoad().lightSpacing;
        const bool edited = k.slider ? sliderFloat("value", &v, 4.0f, 100.0f)
                                     : dragFloat("value", &v, 0.5f, 4.0f, 100.0f);
        undoOnActivate(editor);
        if (edited) theRoad().lightSpacing = v;
        return edited;
      });
    };
    theRoad().lightSpacing = 30.0f;
    frame();
    const std::optional<ImVec2> at = find("Fields/value");
    ASSERT_TRUE(at.has_value());
    const size_t steps = editor.undoStepCount();
    frameAt(*at, true);
    if (k.slider) {
      EXPECT_NE(theRoad().lightSpacing, 30.0f);  // in the frame of the press
    }
    frameAt(*at, false);
    frame(0.5f);
    const float clicked = theRoad().lightSpacing;
    EXPECT_EQ(clicked != 30.0f, k.slider);

    // Each frame of the drag moves the value, before the button is let go.
    frameAt(*at, true);
    std::vector<float> during;
    for (int32_t i = 1; i <= 3; ++i) {
      frameAt(ImVec2(at->x + 16.0f * float(i), at->y), true);
      during.push_back(theRoad().lightSpacing);
    }
    EXPECT_NE(during[0], clicked);
    EXPECT_NE(during[2], during[0]);
    frameAt(ImVec2(at->x + 48.0f, at->y), false);
    frame();
    EXPECT_EQ(editor.undoStepCount(), steps + (k.slider ? 2 : 1));
    frame(0.5f);
  }
}

TEST_F(ValueFieldsTest, StepButtonsOfANumberFieldChangeTheValueAtOnce) {
  const struct {
    const char* button;
    int change;
  } buttons[] = {{"+", 1}, {"-", -1}};
  panel = [&] {
    fields([&] {
      int v = theRoad().treeModel;
      const bool edited = inputInt("value", &v, 1, 5);
      undoOnActivate(editor);
      if (edited) theRoad().treeModel = v;
      return edited;
    });
  };
  theRoad().treeModel = 3;
  frame();
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.button);
    const std::optional<ImVec2> at = find(std::string("Fields/value/") + b.button);
    ASSERT_TRUE(at.has_value()) << drawn();
    const int before = theRoad().treeModel;
    const size_t steps = editor.undoStepCount();
    edits = 0;
    frameAt(*at, true);
    frameAt(*at, false);
    EXPECT_EQ(theRoad().treeModel, before + b.change);  // with the click, nothing left
    EXPECT_EQ(edits, 1);
    frame(0.5f);
    EXPECT_EQ(theRoad().treeModel, before + b.change);
    EXPECT_EQ(editor.undoStepCount(), steps + 1);
    editor.undo();
    EXPECT_EQ(theRoad().treeModel, before);
  }
}

TEST(ValueFields, EveryDragAndSliderOfTheProgramGoesThroughThem) {
  // A panel calling the library's own would write every keystroke again.
  const std::regex direct(
      R"(ImGui::(Drag|Slider|VSlider|InputInt|InputFloat|InputDouble|InputScalar)[A-Za-z0-9]*\()");
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TARVANE_SOURCE "/src")) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file() || path.ends_with("kit/ui/value_fields.cpp")) continue;
    if (!path.ends_with(".cpp") && !path.ends_with(".h")) continue;
    std::ifstream in(path);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
      if (std::regex_search(line, direct)) found.push_back(path + ":" + std::to_string(n));
  }
  EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
}
