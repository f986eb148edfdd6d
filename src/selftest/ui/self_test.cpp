/*
 * Runs the system check step by step on the interface thread and reports what it found. Results
 * become rows through record(), and progress() redraws the window between steps. The steps hand
 * data on through town, cache, savedMapPath and tempDir, so their order in run() matters:
 * checkRendering() fills the town that is then saved and exported, and the saved file is the one
 * the editor opens. A close request is noticed between steps and ends the checks early. An
 * automatic run prints its report, while an interactive one goes on to summary(), which asks the
 * tester and rewrites the report with the answers.
 */
#include "selftest/ui/self_test.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <glm/trigonometric.hpp>
#include <memory>
#include <system_error>

#include "diag/log.h"
#include "diag/system_info.h"
#include "editor/autosave.h"
#include "editor/editor.h"
#include "kit/ui/fonts.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/widgets.h"
#include "render/asset_catalog.h"
#include "render/camera.h"
#include "render/ui/renderer.h"
#include "selftest/checks.h"
#include "selftest/run_steps.h"
#include "selftest/test_town.h"
#include "shell/shell_services.h"
#include "tools/ui/prop_bounds.h"

namespace tarvane {

namespace {

// The "Offscreen target" row spells this size out as text, so change both together.
constexpr int32_t kSelfTestShotWidth = 1280;
constexpr int32_t kSelfTestShotHeight = 800;

const ImVec4 kSelfTestPassColour(0.45f, 0.85f, 0.5f, 1.0f);
const ImVec4 kSelfTestWarnColour(0.95f, 0.75f, 0.3f, 1.0f);
const ImVec4 kSelfTestFailColour(1.0f, 0.4f, 0.35f, 1.0f);

const ImVec4& selfTestStatusColour(CheckStatus status) {
  return status == CheckPass   ? kSelfTestPassColour
         : status == CheckWarn ? kSelfTestWarnColour
                               : kSelfTestFailColour;
}

// The PNG upright: the rows come bottom-up from the framebuffer.
bool writeSelfTestPng(const std::string& path, const std::vector<unsigned char>& pixels, int32_t w,
                      int32_t h) {
  // Rows are taken as tightly packed, four bytes a pixel, which is how takeShot() reads them. With
  // h = 800 the first row written is row 799 of the input.
  const size_t stride = size_t(w) * 4;
  std::vector<unsigned char> upright(pixels.size());
  for (int32_t row = 0; row < h; ++row)
    std::memcpy(upright.data() + size_t(row) * stride, pixels.data() + size_t(h - 1 - row) * stride,
                stride);
  return stbi_write_png(path.c_str(), w, h, 4, upright.data(), int(stride)) != 0;
}

// glGetError hands back one flag per call, hence the loop. The bound of 64 ends it even when the
// driver keeps returning an error, as it can after losing its context.
void drainSelfTestGlErrors() {
  for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

}  // namespace

// Without a window the answer is false, so nothing is cut short.
bool SelfTest::closing() const { return window && glfwWindowShouldClose(window); }

void SelfTest::progress(const std::string& stepName) {
  step = stepName;
  // Stamped before the frame is drawn, so a hang inside the drawing is already reported under the
  // new step. The one frame drawn here stays on screen while the check blocks the thread, and its
  // event polling is what lets closing() see a click on the close button.
  stampStep(stepName);
  logMessage("self-test: %s", stepName.c_str());
  if (window) drawFrame([this] { progressContent(); });
}

void SelfTest::record(const CheckResult& row) {
  checks.push_back(row);
  // Both forms of record() end here, so a row is listed, stamped and logged together. The word
  // "after" tells a stall in the code that follows from one inside the check itself.
  stampStep("after " + row.group + " / " + row.name);
  logMessage("self-test [%s] %s / %s: %s", checkStatusName(row.status), row.group.c_str(),
             row.name.c_str(), row.detail.c_str());
}

void SelfTest::record(const std::string& group, const std::string& name, CheckStatus status,
                      const std::string& detail, double ms) {
  record(CheckResult{group, name, detail, status, ms});
}

void SelfTest::drawWindow(const std::function<void()>& content) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  // Begin() reads the padding, so it is pushed before and popped straight after; otherwise child
  // windows and popups drawn by content() would take it over as well.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(36.0f, 28.0f));
  ImGui::Begin("##selftest", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar();
  const ThemeColours& theme = themeColours();
  // Icon, title and content are all placed from this corner. The content starts 40 below it
  // whatever height the title font has.
  const ImVec2 c = ImGui::GetCursorScreenPos();
  drawIcon(ImGui::GetWindowDrawList(), 40, ImVec2(c.x + 14.0f, c.y + 17.0f), 26.0f,
           ImGui::GetColorU32(theme.text), 2.0f);
  ImGui::SetCursorScreenPos(ImVec2(c.x + 40.0f, c.y));
  styledText(uiFonts().bold, 28.0f, theme.text, "Tarvane System Check");
  ImGui::SetCursorScreenPos(ImVec2(c.x, c.y + 40.0f));
  content();
  ImGui::End();
}

void SelfTest::drawFrame(const std::function<void()>& content) {
  glfwPollEvents();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  drawWindow(content);
  ImGui::Render();
  // checkRendering() calls progress() between looks with its offscreen target still bound, so
  // without this line the window's frame would be drawn into that target.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  int w = 0, h = 0;
  // The viewport needs pixels, and on a scaled display the window size can be a different number.
  glfwGetFramebufferSize(window, &w, &h);
  glViewport(0, 0, w, h);
  const ImVec4 bg = themeColours().background;
  glClearColor(bg.x, bg.y, bg.z, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);
}

void SelfTest::progressContent() {
  const ThemeColours& theme = themeColours();
  styledText(uiFonts().regular, 15.0f, theme.mutedText,
             "Checking that Tarvane works on this computer. This takes about a minute; the window "
             "may flicker.");
  ImGui::Dummy(ImVec2(0.0f, 14.0f));
  // Names start at a fixed column 70 to the right of this position, so they line up although the
  // tags differ in width.
  const float left = ImGui::GetCursorPosX();
  for (const CheckResult& row : checks) {
    const char* tag = row.status == CheckPass ? "ok  " : row.status == CheckWarn ? "note" : "FAIL";
    ImGui::TextColored(selfTestStatusColour(row.status), "%s", tag);
    ImGui::SameLine(left + 70.0f);
    ImGui::Text("%s: %s", row.group.c_str(), row.name.c_str());
  }
  ImGui::TextColored(theme.text, "... ");
  ImGui::SameLine(left + 70.0f);
  ImGui::TextUnformatted(step.c_str());
}

void SelfTest::checkSystem() {
  record(glDriverCheck(glInfo()));
  const SystemInfo info = querySystemInfo();
  record(computerCheck(info));
  int ww = 0, wh = 0, fw = 0, fh = 0;
  // A scale of 1 and sizes of 0 are passed on when there is no window; a reported scale of 0 or
  // less is replaced by 1 as well.
  float xs = 1.0f, ys = 1.0f;
  if (window) {
    glfwGetWindowSize(window, &ww, &wh);
    glfwGetFramebufferSize(window, &fw, &fh);
    glfwGetWindowContentScale(window, &xs, &ys);
  }
  record(displaysCheck(info, ww, wh, fw, fh, xs > 0.0f ? xs : 1.0f));
}

void SelfTest::checkFileWrite(const std::string& name, const std::filesystem::path& folder) {
  record(fileWriteCheck(name, folder));
}

SelfTestShot SelfTest::takeShot(const std::string& name, int32_t width, int32_t height,
                                double& contrast) {
  // Reads from whatever framebuffer is bound for reading, so the caller binds the right one first.
  // The width and height must be those of that framebuffer's picture.
  std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
  // Matches the unpadded buffer above. The setting is global GL state and stays at 1 after the
  // call.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  contrast = pictureContrast(pixels.data(), width, height);
  SelfTestShot shot;
  shot.name = name;
  shot.file = shotFileName(name);
  const std::string path = (tempDir / "shots" / shot.file).string();
  // A picture that cannot be written costs a log line only: the shot is still returned with its
  // texture and the summary can show it.
  if (!writeSelfTestPng(path, pixels, width, height))
    logMessage("self-test: picture not written: %s", path.c_str());
  glGenTextures(1, &shot.texture);
  glBindTexture(GL_TEXTURE_2D, shot.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The texture keeps the bottom-up rows, unlike the PNG; summaryContent() turns it over when
  // drawing. Whoever gets the shot owns the texture, and run() deletes it at the end.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  // The default minifying filter needs mipmaps, and none are made here, so without this line the
  // texture would be incomplete and would not show its picture.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  shot.width = width;
  shot.height = height;
  return shot;
}

void SelfTest::checkRendering() {
  progress("Building a test town");
  double start = steadySeconds();
  // Saving, previewing and exporting use this same town, and the exports also use the cache
  // updated here, so this check has to come before them.
  buildTestTown(town);
  cache.update(town);
  char detail[160];
  std::snprintf(detail, sizeof detail, "%zu roads, %zu junctions, %zu props", town.roads.size(),
                town.nodes.size(), town.props.size());
  record("Rendering", "Build the test town", town.roads.empty() ? CheckFail : CheckPass, detail,
         millisecondsSince(start));

  // Drawing into an own target gives the pictures the same size on each computer, whatever the
  // size of the window or the screen.
  GLuint framebuffer = 0, colour = 0, depth = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSelfTestShotWidth, kSelfTestShotHeight, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSelfTestShotWidth,
                        kSelfTestShotHeight);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  record("Rendering", "Offscreen target", complete ? CheckPass : CheckFail,
         complete ? "1280x800 colour + depth" : "framebuffer incomplete", 0.0);
  // Clears what the setup and earlier steps left behind, so that old errors are not charged to the
  // first look.
  drainSelfTestGlErrors();

  for (const SelfTestLook& look : kSelfTestLooks) {
    // With an incomplete target no look is drawn and no look rows appear; the failed row above
    // tells why. The clean-up after the loop runs in either case.
    if (!complete || closing()) break;
    progress(std::string("Drawing the ") + look.name + " look");
    RenderSettings settings;
    settings.linework = look.linework;
    settings.semantic = look.semantic;
    settings.clipOn = look.topView;
    settings.clipY = 1e9f;
    Camera camera;
    camera.target = glm::vec3(0.0f);
    camera.yaw = glm::radians(look.topView ? 0.0f : 30.0f);
    camera.pitch = glm::radians(35.0f);
    camera.distance = 380.0f;
    camera.fov = glm::radians(50.0f);
    camera.topView = look.topView;
    camera.orthoHalfHeight = look.topView ? 280.0f : 120.0f;
    const Highlight highlight;
    renderer->targetFramebuffer = framebuffer;
    // glFinish waits until the commands are carried out. Without it the loop below would time how
    // fast commands are queued, not how fast they are drawn.
    auto drawOne = [&] {
      renderer->render(camera, kSelfTestShotWidth, kSelfTestShotHeight, town, cache, settings,
                       highlight, nullptr);
      glFinish();
    };
    // Two draws outside the timing, so that work done on first use, such as uploads, does not
    // raise the average.
    drawOne();
    drawOne();
    const int frames = automatic ? 6 : 20;
    start = steadySeconds();
    for (int i = 0; i < frames; ++i) {
      // Turns the view a little each time, 0.2 radians or about 11 degrees over 20 frames, so the
      // timed frames are not all the same picture.
      camera.yaw += 0.01f;
      drawOne();
      // One stamp per frame keeps a slow computer from counting as stuck: the stall limit then
      // applies to a single frame, not to the whole look.
      stampStep(std::string("drawing ") + look.name + " frame " + std::to_string(i));
    }
    const double msPerFrame = millisecondsSince(start) / frames;
    // Puts the angle back and draws once more, so the picture does not depend on how many frames
    // were timed.
    camera.yaw = glm::radians(look.topView ? 0.0f : 30.0f);
    drawOne();
    // Read before the picture is taken, so that errors from reading pixels or making the texture
    // do not count against the drawing.
    const GLenum error = glGetError();
    // takeShot() reads the bound framebuffer, and render() need not leave this one bound.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    double contrast = 0.0;
    shots.push_back(takeShot(look.name, kSelfTestShotWidth, kSelfTestShotHeight, contrast));
    // The editor later draws to the window with this same renderer, and the target is deleted
    // below, so its name must not stay here.
    renderer->targetFramebuffer = 0;
    record(lookCheck(look.name, msPerFrame, uint32_t(error), contrast));
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The shots hold textures of their own, so they outlive this target.
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &colour);
  glDeleteRenderbuffers(1, &depth);
}

void SelfTest::checkSaveAndOpen() {
  progress("Saving and opening a map");
  // The name mixes a space, accented letters and Chinese characters, so the check also covers
  // paths outside plain ASCII.
  const std::filesystem::path path = tempDir / std::filesystem::path("Grüße 地図 map.json");
  const CheckResult saved = saveAndOpenCheck(town, path, loadMap);
  record(saved);
  // Stays empty after a failure, and checkMapAndEditor() takes that as the sign to leave the
  // editor out.
  if (saved.status == CheckPass) savedMapPath = path.string();
  record(previewCheck(town, tempDir / "shots" / "preview.png"));
}

void SelfTest::checkMapAndEditor() {
  if (!closing()) checkSaveAndOpen();
  if (!closing() && !savedMapPath.empty()) checkEditor();
}

void SelfTest::checkEditor() {
  progress("Opening the editor");
  // The editor works on a copy of the configuration with its folders moved below tempDir, so test
  // maps stay out of the user's own folders and recent list. The copy is declared before the
  // editor and therefore destroyed after it, which keeps the appConfig pointer valid throughout.
  AppConfig own = *config;
  UserPaths& paths = own.paths;
  paths.documents = (tempDir / "Documents").string();
  paths.maps = paths.documents + "/Maps";
  paths.projects = paths.documents + "/Projects";
  paths.support = (tempDir / "Support").string();
  paths.previews = paths.support + "/Previews";
  paths.autosave = paths.support + "/Autosave";
  own.settings.recent.clear();
  own.settings.tourOffered = true;
  own.settings.autosave = false;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(paths.autosave), ec);

  double start = steadySeconds();
  auto editor = std::make_unique<Editor>(renderer);
  editor->appConfig = &own;
  editor->propBounds = modelCacheBounds(renderer->models);
  editor->propShapes = modelCacheShapes(renderer->models);
  editor->init(root);
  const bool created =
      editor->newMap(paths.maps + "/Self-test map.json", 3, 3, vec2(768.0f, 768.0f));
  record("Editor", "Create a map", created ? CheckPass : CheckFail,
         created ? "Hills template, 768 m" : editor->lastError, millisecondsSince(start));
  // A failed step ends the editor check here, so the rows for opening and drawing are then absent,
  // not failed.
  if (!created) return;

  // The time for "Open a map" includes closing the map just created.
  start = steadySeconds();
  editor->closeDocument();
  const bool opened = editor->openPath(savedMapPath);
  record("Editor", "Open a map", opened ? CheckPass : CheckFail,
         opened ? std::filesystem::path(savedMapPath).filename().string() : editor->lastError,
         millisecondsSince(start));
  if (!opened) return;

  editor->loadViewPrefs();
  // Each frame advances the editor by a fixed 1/60 s, so 30 frames are half a second and 90 are
  // one and a half seconds of editor time, however long they really take.
  const int frames = automatic ? 30 : 90;
  double contrast = 0.0;
  start = steadySeconds();
  for (int i = 0; i < frames; ++i) {
    if (closing()) break;
    stampStep("editor frame " + std::to_string(i));
    // The frame is written out here because drawFrame() draws the System Check window. The editor
    // builds its panels in update(), then its scene is rendered, and the panels are drawn over it
    // last.
    glfwPollEvents();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    editor->update(1.0f / 60.0f);
    ImGui::Render();
    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A minimised window can have a framebuffer of size 0, and then the scene is left out.
    if (w > 0 && h > 0) editor->render(w, h);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // The picture is taken before the swap, because the content of the back buffer is undefined
    // after it. Only the last frame is kept, when the editor has had time to settle.
    if (i == frames - 1) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glReadBuffer(GL_BACK);
      shots.push_back(takeShot("Editor", w, h, contrast));
    }
    glfwSwapBuffers(window);
  }
  const GLenum error = glGetError();
  const double msPerFrame = millisecondsSince(start) / frames;
  char detail[160];
  std::snprintf(detail, sizeof detail, "%d frames, %.1f ms per frame, picture contrast %.0f",
                frames, msPerFrame, contrast);
  // Both conditions are needed: a window that stays blank raises no GL error, and its low contrast
  // is what gives it away. The frame time is shown but does not decide the result.
  const bool good = error == GL_NO_ERROR && contrast >= kBlankContrast;
  record("Editor", "Draw the editor and its panels", good ? CheckPass : CheckFail, detail, 0.0);
  editor->closeDocument();
}

void SelfTest::checkExports() {
  const std::filesystem::path folder = tempDir / "Exports";
  // The index picks the format in exportCheck() and the name in kSelfTestExports, so the bound
  // must not exceed that table's length.
  for (int32_t i = 0; i < 12; ++i) {
    if (closing()) return;
    progress(std::string("Exporting ") + kSelfTestExports[i].name);
    record(exportCheck(town, cache, i, folder, root));
  }
  if (closing()) return;
  progress("Reading the OpenDRIVE back");
  // Reads a file from the export folder, so it has to run after the loop.
  record(importBackCheck(folder / std::filesystem::path("Test town.xodr")));
  record(modelsCheck(AssetCatalog::entries().size(), root));
}

std::string SelfTest::reportText() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The format gives 16 characters for a four-digit year, 17 bytes with the closing zero, so the
  // buffer has room to spare.
  char at[32];
  std::strftime(at, sizeof at, "%Y-%m-%d %H:%M", &local);
  return selfTestReportText(*this, systemSummary(), glInfo(), at);
}

bool SelfTest::writeReport(std::string& error) { return writeSelfTestReport(*this, &error); }

void SelfTest::writeReportLogged() {
  // Cleared first, so the message of an earlier failure does not remain after a good write.
  reportError.clear();
  reportWritten = writeReport(reportError);
  logMessage("self-test report %s: %s", reportWritten ? "written" : "NOT written",
             reportWritten ? reportPath.c_str() : reportError.c_str());
}

void SelfTest::openSummary() {
  // The report is written before the first question is shown, so it exists even if the tester
  // never answers.
  writeReportLogged();
  changed = false;
}

void SelfTest::pollDialog() {
  int32_t kind = 0;
  std::string path;
  // Nothing happens on frames where the dialog has no result yet, so this can be called on each
  // one. An empty path means the tester cancelled.
  if (!dialog.poll(kind, path)) return;
  if (path.empty()) {
    fileDialog = "opened, cancelled";
  } else {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out << "Tarvane file dialog test\n";
    // Closed before fail() is asked, because the text may sit in the buffer until then and a full
    // disk would show up only at the close.
    out.close();
    fileDialog = out.fail() ? "opened, but the file could not be written to " + path
                            : "opened, saved a file to " + path;
  }
  changed = true;
}

bool SelfTest::summaryContent() {
  const ThemeColours& theme = themeColours();
  const UiFonts& fonts = uiFonts();
  const int32_t passed = count(CheckPass), notesCount = count(CheckWarn), failed = count(CheckFail);
  if (failed > 0)
    styledText(fonts.semiBold, 18.0f, kSelfTestFailColour, "Some checks failed");
  else if (notesCount > 0)
    styledText(fonts.semiBold, 18.0f, kSelfTestWarnColour, "Everything works (with notes)");
  else
    styledText(fonts.semiBold, 18.0f, kSelfTestPassColour, "Everything works");
  styledText(fonts.regular, 15.0f, theme.mutedText,
             "%d passed, %d notes, %d failed. Three quick questions, then close this window.",
             int(passed), int(notesCount), int(failed));
  ImGui::Dummy(ImVec2(0.0f, 10.0f));
  // The negative height leaves 70 at the bottom for the report line and the buttons, which
  // therefore stay visible while the questions scroll.
  ImGui::BeginChild("##scroll", ImVec2(0.0f, -70.0f));
  const float W = ImGui::GetContentRegionAvail().x;
  styledText(fonts.semiBold, 17.0f, theme.text, "1. Do these pictures look right?");
  styledText(fonts.regular, 14.0f, theme.mutedText,
             "Roads, trees, buildings and water in colour; then the same as line drawings; the "
             "last one is the editor.");
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  // Three pictures and two gaps of 12 fill the width: 624 gives 200 each. From a width of 924 on
  // they stay at 300.
  const float thumbW = std::min((W - 24.0f) / 3.0f, 300.0f);
  for (size_t i = 0; i < shots.size(); ++i) {
    const SelfTestShot& shot = shots[i];
    if (i % 3 != 0) ImGui::SameLine(0.0f, 12.0f);
    ImGui::BeginGroup();
    // Guards the division below against a picture of width 0. A 1280 x 800 shot drawn 300 wide
    // becomes 187.5 high.
    const float width = shot.width < 2 ? 1.0f : float(shot.width);
    // The upper left corner takes texture coordinate (0, 1) and the lower right (1, 0), which
    // turns the bottom-up rows the right way round.
    ImGui::Image(ImTextureID(uintptr_t(shot.texture)),
                 ImVec2(thumbW, float(shot.height) * thumbW / width), ImVec2(0.0f, 1.0f),
                 ImVec2(1.0f, 0.0f));
    ImGui::TextUnformatted(shot.name.c_str());
    ImGui::EndGroup();
  }
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  if (iconButton("yes", 16, "Yes, they look right", ImVec2(210.0f, 34.0f),
                 looksRight == 1 ? ButtonAccent : ButtonPlain)) {
    looksRight = 1;
    changed = true;
  }
  ImGui::SameLine();
  if (iconButton("no", 33, "Something looks wrong", ImVec2(210.0f, 34.0f),
                 looksRight == 0 ? ButtonAccent : ButtonPlain)) {
    looksRight = 0;
    changed = true;
  }
  // The field shows only for this answer, but its text is kept in looksWrong when the tester
  // changes to "yes".
  if (looksRight == 0) {
    ImGui::SetNextItemWidth(std::min(W, 640.0f));
    if (ImGui::InputTextWithHint("##wrong",
                                 "What looks wrong? (e.g. black, flickering, missing roads)",
                                 looksWrong, sizeof looksWrong))
      changed = true;
  }

  ImGui::Dummy(ImVec2(0.0f, 14.0f));
  styledText(fonts.semiBold, 17.0f, theme.text, "2. Does the file dialog work?");
  styledText(fonts.regular, 14.0f, theme.mutedText,
             "Click the button and save the test file anywhere (the desktop is fine).");
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  // Taken before the button is drawn. A click while a dialog is still running is ignored, so a
  // second one is never started over it; the label further down asks again and can say "waiting"
  // in the same frame.
  const bool dialogRunning = dialog.future.valid();
  if (iconButton("dlg", 1, "Open a save dialog", ImVec2(210.0f, 34.0f)) && !dialogRunning)
    dialog.start(1, [] {
      return saveFileDialog("Save a test file", desktopFolder(), "Tarvane test.txt", ".txt");
    });
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(dialog.future.valid() ? "waiting for the dialog..." : fileDialog.c_str());

  ImGui::Dummy(ImVec2(0.0f, 14.0f));
  styledText(fonts.semiBold, 17.0f, theme.text, "3. Anything else you noticed? (optional)");
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  // Edited in place: the buffer's size includes the closing zero, so up to 3999 bytes of text fit,
  // fewer characters when they are not ASCII.
  if (ImGui::InputTextMultiline("##notes", notes, sizeof notes, ImVec2(std::min(W, 640.0f), 90.0f)))
    changed = true;

  ImGui::Dummy(ImVec2(0.0f, 14.0f));
  if (ImGui::CollapsingHeader("All checks")) {
    const float left = ImGui::GetCursorPosX();
    for (const CheckResult& row : checks) {
      const char* tag = row.status == CheckPass ? "ok" : row.status == CheckWarn ? "note" : "FAIL";
      ImGui::TextColored(selfTestStatusColour(row.status), "%s", tag);
      ImGui::SameLine(left + 60.0f);
      ImGui::TextWrapped("%s / %s: %s", row.group.c_str(), row.name.c_str(), row.detail.c_str());
    }
  }
  ImGui::EndChild();

  ImGui::Separator();
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  if (reportWritten) {
    styledText(fonts.regular, 14.0f, theme.mutedText, "Report: %s", reportPath.c_str());
    styledText(fonts.regular, 14.0f, theme.mutedText,
               "Please send this file back. It is saved again with your answers when you close.");
  } else {
    styledText(fonts.regular, 14.0f, kSelfTestFailColour, "The report could not be saved: %s",
               reportError.c_str());
  }
  // Counts back from the right edge: padding 36, "Done" 150, gap 8, "Show the file" 160. In a
  // window 1280 wide the row starts at 926 and "Done" at 1094, the same place the other branch
  // gives it. The 36 has to match the padding in drawWindow().
  ImGui::SameLine(ImGui::GetWindowWidth() - 36.0f - 150.0f - 8.0f - 160.0f);
  if (reportWritten) {
    if (iconButton("show", 1, "Show the file", ImVec2(160.0f, 34.0f))) {
      // Written again first, so the file shown holds the latest answers. That write can fail,
      // hence the second test of reportWritten.
      writeReportLogged();
      if (reportWritten) revealInExplorer(reportPath);
    }
    ImGui::SameLine(0.0f, 8.0f);
  } else {
    ImGui::SameLine(ImGui::GetWindowWidth() - 36.0f - 150.0f);
  }
  return iconButton("close", 16, "Done", ImVec2(150.0f, 34.0f), ButtonAccent);
}

void SelfTest::afterSummaryFrame() {
  // A text field is active while it is being typed in, so a sentence causes one write after the
  // field is left and not one per letter. Until then changed stays set.
  if (changed && !ImGui::IsAnyItemActive()) {
    writeReportLogged();
    changed = false;
  }
}

void SelfTest::summary() {
  openSummary();
  while (!closing()) {
    pollDialog();
    bool done = false;
    drawFrame([&] { done = summaryContent(); });
    if (done) break;
    // With nothing to save the loop sleeps until an event or for a quarter of a second, so it uses
    // little processor time yet still polls the dialog about four times a second.
    if (!changed) glfwWaitEventsTimeout(0.25);
    afterSummaryFrame();
  }
  // "Done" leaves the loop before afterSummaryFrame(), and closing the window can interrupt
  // typing, so this write picks up answers not yet saved.
  writeReportLogged();
  if (reportWritten) revealInExplorer(reportPath);
}

int SelfTest::run() {
  // Turns off waiting for the display. At 60 Hz that wait would hold frames to about 16.7 ms and
  // hide the real drawing time.
  glfwSwapInterval(0);
  std::string error;
  // Comes before the checks because they write below tempDir. Without that folder the run ends
  // with 1 and writes no report.
  if (!beginSelfTestRun(*this, &error)) {
    logMessage("self-test: no working folder: %s", error.c_str());
    if (automatic) std::printf("self-test: %s\n", error.c_str());
    return 1;
  }
  progress("Starting");
  checkSystem();
  if (!closing()) {
    checkFileWrite("Write to the documents folder", std::filesystem::path(config->paths.documents));
    checkFileWrite("Write to the app data folder", std::filesystem::path(config->paths.support));
    checkFileWrite("Write to a folder with spaces and accents", tempDir);
  }
  if (!closing()) checkRendering();
  checkMapAndEditor();
  if (!closing()) checkExports();
  // Counted before the summary: the tester's answers go into the report but do not change the exit
  // code.
  const int32_t failed = count(CheckFail);
  if (automatic) {
    std::string reportErr;
    const bool written = writeReport(reportErr);
    // The text goes to standard output even when the archive could not be written; the last line
    // then gives the error in place of the path.
    const std::string text = reportText();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::printf("\nreport: %s\n", written ? reportPath.c_str() : reportErr.c_str());
    std::fflush(stdout);
  } else if (closing()) {
    // The window was closed during the checks: the rows found so far are still reported, but no
    // questions are asked.
    std::string reportErr;
    writeReport(reportErr);
  } else {
    summary();
  }
  // Deleted after the summary, which draws these textures, and while the GL context still exists.
  for (SelfTestShot& shot : shots)
    if (shot.texture) glDeleteTextures(1, &shot.texture);
  cache.releaseGpu();
  // Must follow the last report write, because the archive is built afresh each time from files in
  // this folder.
  removeSelfTestFolder(tempDir);
  logMessage("self-test done: %d failed", int(failed));
  return failed > 0 ? 1 : 0;
}

int runSelfTest(GLFWwindow* window, Renderer& renderer, AppConfig& config, const std::string& root,
                const SelfTestOptions& options) {
  // The test object is freed on return, while the window, renderer and configuration it points to
  // stay with the caller and must outlast the call.
  auto test = std::make_unique<SelfTest>();
  test->window = window;
  test->renderer = &renderer;
  test->config = &config;
  test->root = root;
  test->automatic = options.autoRun;
  test->outPath = options.outPath;
  return test->run();
}

}  // namespace tarvane
