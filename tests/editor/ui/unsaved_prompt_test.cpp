/*
 * Checks what happens to an action such as opening a file or quitting when the document has
 * unsaved edits: it is held, a popup asks, and the answer drops it or saves and carries it out.
 * The fixture opens a map, edits it and records applied actions and toasts in lists instead of
 * acting on them. Tests post an action, draw a frame so that the popup opens, then press a key and
 * look at the held state, the lists and the saved file. The last test renders the popup into an
 * offscreen framebuffer and measures its buttons and text from the pixels.
 */
#include "editor/ui/unsaved_prompt.h"

#include <glad/gl.h>

#include "editor/editor.h"
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>

#include "document_fixture.h"
#include "kit/ui/theme.h"
#include "support/gl_test_window.h"
#include "support/ui_fixture.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 500;

// The prompt in an interface context of its own with no window behind it.
struct PromptTest : DocumentTest, UiFixture {
  // Carries the postponed action from post() to the frames that draw the prompt.
  HeldAction held;
  bool showStart = false;
  std::vector<AppAction> applied;
  std::vector<std::string> toasts;
  std::string path;

  PromptTest() {
    ImGui::GetIO().DisplaySize = ImVec2(float(kWidth), float(kHeight));
    ui.buildFonts();
    // The kit's buttons take the dark theme's colours; the window keeps Dear
    // ImGui's own dark style.
    applyTheme(true, false);
    // Must come after applyTheme(), which would otherwise leave its own style in place; the
    // picture test measures pixels that depend on spacing and on the popup's background colour.
    ImGui::GetStyle() = ImGuiStyle();
    path = writeMap(home / "city.json", 2);
    // An ASSERT returns from the function, which a constructor does not allow, so a failure here
    // is reported and the test goes on.
    EXPECT_TRUE(editor.openPath(path));
    // Makes the document dirty. The tests expect three nodes after this edit, so reading three
    // back from the file shows that the edit was saved.
    edit();
  }

  void post(int32_t type) {
    AppAction action;
    action.type = type;
    action.path = home / "next.json";
    postAppAction(editor, held, action, showStart, apply());
  }
  std::function<void(const AppAction&)> apply() {
    return [this](const AppAction& a) { applied.push_back(a); };
  }
  void drawFrame() override {
    uiUnsavedChanges(editor, held, apply(),
                     [this](const std::string& text) { toasts.push_back(text); });
    // ImGui can answer this only inside a frame and at the same id level as the popup, so the
    // answer is kept for showing() to use between frames.
    open = ImGui::IsPopupOpen("Unsaved changes");
  }
  // The popup was open at the end of the last frame.
  bool showing() const { return open; }
  bool open = false;
};

}  // namespace

TEST_F(PromptTest, EscapeDropsTheHeldAction) {
  post(ActionOpen);
  frame();
  frame();
  EXPECT_TRUE(showing());
  key(GLFW_KEY_ESCAPE);
  EXPECT_FALSE(showing());
  EXPECT_FALSE(held.promptOpen);
  EXPECT_TRUE(applied.empty());
  EXPECT_TRUE(toasts.empty());
  EXPECT_TRUE(editor.dirty);
  EXPECT_EQ(editor.network.nodes.size(), 3u);
}

TEST_F(PromptTest, EnterSavesThenCarriesTheActionOut) {
  post(ActionQuit);
  frame();
  key(GLFW_KEY_ENTER);
  EXPECT_FALSE(held.promptOpen);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].type, ActionQuit);
  EXPECT_FALSE(editor.dirty);
  Network back;
  ASSERT_TRUE(loadMapFile(back, path));
  EXPECT_EQ(back.nodes.size(), 3u);
}

TEST_F(PromptTest, ASecondQuitIsIgnoredWhileItShows) {
  postQuit(editor, held, showStart, apply());
  frame();
  // The frame has used up the request to open the popup. A second quit must not raise it again,
  // nor slip past the prompt and be applied.
  EXPECT_FALSE(held.promptOpenRequested);
  postQuit(editor, held, showStart, apply());
  EXPECT_FALSE(held.promptOpenRequested);
  EXPECT_TRUE(applied.empty());
  frame();
  EXPECT_TRUE(showing());
}

TEST_F(PromptTest, AFailedSaveDropsTheActionAndSaysWhy) {
  // A plain file stands where the save path needs a folder, so writing blocker/city.json fails
  // whatever the user's rights.
  home.file("blocker", "x");
  editor.documentPath = home / "blocker/city.json";
  post(ActionOpen);
  frame();
  key(GLFW_KEY_ENTER);
  EXPECT_FALSE(showing());
  EXPECT_FALSE(held.promptOpen);
  EXPECT_TRUE(applied.empty());
  ASSERT_EQ(toasts.size(), 1u);
  // rfind with position 0 tests for a prefix; the reason after it may vary.
  EXPECT_EQ(toasts[0].rfind("Save failed: ", 0), 0u) << toasts[0];
  EXPECT_TRUE(editor.dirty);
}

namespace {

// Compares red, green and blue only, after rounding the 0 to 1 colour to a byte: 0.5 becomes 128.
bool near(const uint8_t* p, ImVec4 c, int tolerance) {
  return std::abs(p[0] - int(c.x * 255.0f + 0.5f)) <= tolerance &&
         std::abs(p[1] - int(c.y * 255.0f + 0.5f)) <= tolerance &&
         std::abs(p[2] - int(c.z * 255.0f + 0.5f)) <= tolerance;
}

// Runs of minimum to maximum pixels in the row that are not the background.
std::vector<int> runs(const RgbaImage& image, int y, ImVec4 background, int minimum, int maximum) {
  std::vector<int> out;
  int run = 0;
  // Goes one step past the last column, where inside is false, so that a run reaching the right
  // edge is closed and counted too.
  for (int x = 0; x <= image.width; ++x) {
    const bool inside =
        x < image.width && !near(&image.pixels[(size_t(y) * image.width + x) * 4], background, 6);
    if (inside) {
      ++run;
    } else {
      if (run >= minimum && run <= maximum) out.push_back(run);
      run = 0;
    }
  }
  return out;
}

}  // namespace

TEST_F(PromptTest, ItsPictureShowsTheHeadingTheTextAndThreeButtons) {
  ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 410"));
  GLuint fbo = 0, texture = 0;
  glGenFramebuffers(1, &fbo);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

  post(ActionQuit);
  // The renderer's NewFrame has to come before ImGui's own frame. Several frames are drawn because
  // a popup that fits its content measures itself first and reaches its final size and place
  // later.
  for (int i = 0; i < 4; ++i) {
    ImGui_ImplOpenGL3_NewFrame();
    frame();
  }
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  const RgbaImage image = readFramebuffer(kWidth, kHeight);
  writeTestOutput(image, "unsaved_prompt");
  ImGui_ImplOpenGL3_Shutdown();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &texture);

  const ImVec4 popup = ImGui::GetStyle().Colors[ImGuiCol_PopupBg];
  // Blending over the black clear colour leaves colour times alpha: 0.08 at alpha 0.94 shows as
  // about 0.075.
  const ImVec4 background(popup.x * popup.w, popup.y * popup.w, popup.z * popup.w, 1.0f);
  // The button row: three blocks 130, 100 and 110 px wide.
  int buttonRow = -1;
  // Scanning from the top stops at the first row that matches, the upper edge of the buttons, so
  // their labels lie below the rows searched for text.
  for (int y = 0; y < kHeight && buttonRow < 0; ++y) {
    const std::vector<int> r = runs(image, y, background, 40, 300);
    if (r.size() == 3 && std::abs(r[0] - 130) <= 2 && std::abs(r[1] - 100) <= 2 &&
        std::abs(r[2] - 110) <= 2)
      buttonRow = y;
  }
  ASSERT_GE(buttonRow, 0) << "no row with three buttons in " << testOutputFolder();
  // Above them two lines of text: the heading and the warning.
  int bands = 0;
  bool inText = false;
  for (int y = buttonRow - 1; y > 0; --y) {
    bool bright = false;
    // Looks for near-white pixels in the middle half of the picture.
    for (int x = 200; x < 600 && !bright; ++x) {
      const uint8_t* p = &image.pixels[(size_t(y) * kWidth + x) * 4];
      bright = p[0] > 180 && p[1] > 180 && p[2] > 180;
    }
    // A band is counted when going from a dark row to a bright one, so the many rows of one line
    // of text count once.
    if (bright && !inText) ++bands;
    inText = bright;
  }
  EXPECT_GE(bands, 2);
}
