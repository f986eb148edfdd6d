#include "app/ui/app_window.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_main.h"
#include "app/ui_script.h"
#include "app/window_place.h"
#include "app/windowless.h"
#include "diag/diagnostics.h"
#include "diag/log.h"
#include "diag/system_info.h"
#include "diag/ui/gl_info.h"
#include "drive/ui/drive_models.h"
#include "editor/documents.h"
#include "editor/editor.h"
#include "editor/project_panel.h"
#include "editor/ui/roads_clipboard.h"
#include "editor/ui/unsaved_prompt.h"
#include "editor/ui_layout.h"
#include "kit/ui/fonts.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/interface_state.h"
#include "kit/ui/theme.h"
#include "online/usage.h"
#include "render/asset_catalog.h"
#include "render/ui/renderer.h"
#include "selftest/ui/self_test.h"
#include "shell/app_action.h"
#include "shell/autosave_folders.h"
#include "shell/file_dialogs.h"
#include "startmenu/ui/start_menu.h"
#include "tools/ui/prop_bounds.h"

namespace tarvane {

namespace {

constexpr const char* kCantStart = "Tarvane can't start";
constexpr int kShotFrames = 40;

// The state of one windowed run, touched on the interface thread only; the
// window's callbacks reach it through the window's user pointer.
struct WindowRun {
  double lastInputTime = 0.0;
  bool closeRequested = false;
  bool previousFrameWaited = false;
  GLuint offscreenFramebuffer = 0;
  GLuint offscreenTexture = 0;
  int offscreenWidth = 0;
  int offscreenHeight = 0;
  int shotFrames = 0;
  int crashFrames = 0;
  InterfaceState ui;  // the interface context's, which ends before the run
};

WindowRun& windowRun(GLFWwindow* window) {
  return *static_cast<WindowRun*>(glfwGetWindowUserPointer(window));
}

bool envSet(const char* name) { return std::getenv(name) != nullptr; }

void noteInputTime(GLFWwindow* w) { windowRun(w).lastInputTime = glfwGetTime(); }
void onCursorPos(GLFWwindow* w, double, double) { noteInputTime(w); }
void onMouseButton(GLFWwindow* w, int, int, int) { noteInputTime(w); }
void onScroll(GLFWwindow* w, double, double) { noteInputTime(w); }
void onKey(GLFWwindow* w, int, int, int, int) { noteInputTime(w); }
void onChar(GLFWwindow* w, unsigned int) { noteInputTime(w); }
void onFocus(GLFWwindow* w, int focused) {
  noteInputTime(w);
  // Another program may have changed the clipboard meanwhile.
  if (focused) refreshClipboardCheck();
}
void onCursorEnter(GLFWwindow* w, int) { noteInputTime(w); }
void onFramebufferSize(GLFWwindow* w, int, int) { noteInputTime(w); }

void logGlfwError(int code, const char* description) {
  logMessage("GLFW error 0x%x: %s", code, description ? description : "");
}

// Closing goes through the quit action and its unsaved-changes prompt.
void onWindowClose(GLFWwindow* window) {
  glfwSetWindowShouldClose(window, GLFW_FALSE);
  windowRun(window).closeRequested = true;
}

// Ends a start that failed: the message, and no lock left behind, since
// nothing of the user's was open yet.
int fatalStart(const std::string& text) {
  showFatalError(kCantStart, text);
  removeSessionLock();
  return 1;
}

std::string openGlMissingText() {
  const GlInfo probe = probeOpenGl();
  const std::string found = probe.renderer.empty()
                                ? std::string("none")
                                : probe.vendor + " " + probe.renderer + ", OpenGL " + probe.version;
  std::string text =
      "Tarvane needs OpenGL 4.1, which this computer's graphics driver does not "
      "provide.\n\nGraphics found: " +
      found + "\n\n";
  if (probe.renderer.find("GDI Generic") != std::string::npos ||
      probe.vendor.find("Microsoft") != std::string::npos)
    text +=
        "This usually means Windows is using its basic display driver: install the graphics "
        "driver from NVIDIA, AMD or Intel. Remote Desktop and most virtual machines don't "
        "offer OpenGL 4.1 either.";
  else
    text +=
        "Update the graphics driver (from NVIDIA, AMD or Intel). Graphics older than about "
        "2012 can't run Tarvane.";
  return text;
}

// Puts the window at the stored position when that lies well inside a monitor.
void placeWindow(GLFWwindow* window, int x, int y) {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  std::vector<WorkArea> areas(size_t(std::max(count, 0)));
  for (int i = 0; i < count; ++i)
    glfwGetMonitorWorkarea(monitors[i], &areas[i].x, &areas[i].y, &areas[i].w, &areas[i].h);
  if (workAreaForPosition(x, y, areas) >= 0) glfwSetWindowPos(window, x, y);
}

// The per-frame interface scaling: the style is rescaled from its unscaled
// copy only when the target changes.
struct InterfaceScale {
  float contentScale = 1.0f;
  float appliedScale = -1.0f;
  ImVec2 appliedPadding{0.0f, 0.0f};
  ImGuiStyle baseStyle;
  AppConfig* config = nullptr;
};

void refreshInterfaceScale(InterfaceScale& state) {
  const float ui = std::clamp(state.config->settings.uiScale, 0.75f, 2.0f);
  const float target = ui * state.contentScale;
  ImGuiStyle& style = ImGui::GetStyle();
  // A style replaced elsewhere (a theme change) becomes the new base.
  if (state.appliedScale > 0.0f && (style.WindowPadding.x != state.appliedPadding.x ||
                                    style.WindowPadding.y != state.appliedPadding.y)) {
    state.baseStyle = style;
    state.appliedScale = -1.0f;
  }
  if (std::fabs(target - state.appliedScale) > 0.001f) {
    ImGuiStyle scaled = state.baseStyle;
    std::memcpy(scaled.Colors, style.Colors, sizeof scaled.Colors);
    scaled.ScaleAllSizes(target);
    style = scaled;
    setFontScale(target);
    setInterfaceScale(target);
    setLayoutScale(target);
    state.appliedScale = target;
    state.appliedPadding = style.WindowPadding;
  }
  *colourSafeFlag() = state.config->settings.colourSafe;
  ImGuiIO& io = ImGui::GetIO();
  if (state.config->settings.keyboardNav)
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  else
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
}

// Reads the frame back and writes it as a PNG, top row first. The rows are
// turned in our own buffer rather than through the image writer's
// process-wide flip switch.
void writeShot(const std::string& path, int w, int h) {
  const size_t stride = size_t(w) * 4;
  std::vector<unsigned char> pixels(stride * size_t(h));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  std::vector<unsigned char> upright(pixels.size());
  for (int row = 0; row < h; ++row)
    std::memcpy(upright.data() + size_t(row) * stride, pixels.data() + size_t(h - 1 - row) * stride,
                stride);
  if (!stbi_write_png(path.c_str(), w, h, 4, upright.data(), int(stride)))
    logMessage("screenshot not written: %s", path.c_str());
}

void bindOffscreenTarget(WindowRun& run, Renderer& renderer, int w, int h) {
  if (run.offscreenFramebuffer == 0) {
    glGenFramebuffers(1, &run.offscreenFramebuffer);
    glGenTextures(1, &run.offscreenTexture);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, run.offscreenFramebuffer);
  if (w != run.offscreenWidth || h != run.offscreenHeight) {
    glBindTexture(GL_TEXTURE_2D, run.offscreenTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           run.offscreenTexture, 0);
    run.offscreenWidth = w;
    run.offscreenHeight = h;
  }
  renderer.targetFramebuffer = run.offscreenFramebuffer;
}

[[noreturn]] void crashOnPurpose() {
  logMessage("crashing on purpose (TARVANE_CRASH_TEST)");
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  std::abort();
}

// Window hints, the window and its OpenGL 4.1 context; null after a
// failure, which leaves the windowing system ended and its message in error.
GLFWwindow* createAppWindow(const Settings& settings, bool hidden, WindowRun& run,
                            std::string& error) {
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, envSet("TARVANE_GL_DEBUG") ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_SAMPLES, 0);
  glfwWindowHint(GLFW_COCOA_RETINA_FRAMEBUFFER, GLFW_TRUE);
  if (hidden) glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(settings.w, settings.h, "Tarvane", nullptr, nullptr);
  if (!window) {
    error = openGlMissingText();
    glfwTerminate();
    return nullptr;
  }
  placeWindow(window, settings.x, settings.y);
  glfwSetWindowSizeLimits(window, 900, 600, GLFW_DONT_CARE, GLFW_DONT_CARE);
  glfwSetWindowUserPointer(window, &run);
  glfwSetWindowCloseCallback(window, onWindowClose);
  glfwMakeContextCurrent(window);
  if (gladLoadGL(reinterpret_cast<GLADloadfunc>(glfwGetProcAddress)) == 0) {
    glfwDestroyWindow(window);
    glfwTerminate();
    error =
        "OpenGL 4.1 could not be loaded. Update the graphics driver (from NVIDIA, AMD or Intel).";
    return nullptr;
  }
  queryGlInfo();
  if (envSet("TARVANE_GL_DEBUG")) enableGlDebugOutput();
  glfwSwapInterval(1);
  return window;
}

// Dear ImGui over the window: its context with the run's interface state,
// the theme and fonts, the interface scale and the input callbacks.
void startInterface(GLFWwindow* window, AppConfig& config, const std::string& root,
                    InterfaceScale& scale, InterfaceState& ui) {
  Settings& settings = config.settings;
  checkInterfaceVersion();
  ImGui::CreateContext();
  attachInterfaceState(ui);
  ImGui::GetIO().IniFilename = nullptr;
  applyTheme(settings.darkMode, settings.blueprintDark);
  ++settings.themeRevision;
  loadFonts(root);

  scale.config = &config;
  float xScale = 1.0f, yScale = 1.0f;
  glfwGetWindowContentScale(window, &xScale, &yScale);
  scale.contentScale = xScale > 1.01f ? xScale : 1.0f;
  scale.baseStyle = ImGui::GetStyle();
  refreshInterfaceScale(scale);

  glfwSetCursorPosCallback(window, onCursorPos);
  glfwSetMouseButtonCallback(window, onMouseButton);
  glfwSetScrollCallback(window, onScroll);
  glfwSetKeyCallback(window, onKey);
  glfwSetCharCallback(window, onChar);
  glfwSetWindowFocusCallback(window, onFocus);
  glfwSetCursorEnterCallback(window, onCursorEnter);
  glfwSetFramebufferSizeCallback(window, onFramebufferSize);
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  installKeyLatch(window);
  ImGui_ImplOpenGL3_Init("#version 410");
}

void shutdownWindow(Renderer& renderer, GLFWwindow* window) {
  renderer.shutdown();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
}

// The Editor with the renderer's model lookups, started on the resource root.
void startEditor(Editor& editor, AppConfig& config, Renderer& renderer, const std::string& root) {
  editor.appConfig = &config;
  editor.propBounds = modelCacheBounds(renderer.models);
  editor.driveBoundsLookup = driveModelBounds(renderer.models);
  editor.driveSliceLookup = driveModelSlice(renderer.models);
  editor.propShapes = modelCacheShapes(renderer.models);
  editor.init(root);
}

// A frame's events: a script or a shot draws its frames back to back,
// since waiting for events that never come would only stretch the run;
// otherwise an idle window sleeps up to the screen's timeout. Whether the
// frame waited.
bool takeEvents(const WindowRun& run, bool backToBack, bool showStart, Editor& editor) {
  const double now = glfwGetTime();
  const double idle = now - run.lastInputTime;
  if (backToBack) {
    glfwPollEvents();
    return false;
  }
  const double timeout = showStart ? 0.25 : editor.waitTimeout();
  if (timeout > 0.0 && idle > 0.75) {
    glfwWaitEventsTimeout(timeout);
    return true;
  }
  glfwPollEvents();
  return false;
}

// The start screen's frame; the action it returns is posted.
void drawStartScreen(Editor& editor, StartMenu& startMenu,
                     const std::function<void(const AppAction&)>& post) {
  MenuState state;
  state.documentName = editor.documentName();
  state.documentPath = editor.documentPath;
  state.documentOpen = editor.hasDocument;
  state.documentDirty = editor.dirty;
  state.documentIsProject = projectOpen(editor);
  const AppAction action = startMenu.draw(state);
  if (action.type != ActionNone) post(action);
}

// The Editor's pending request, taken and reset before it is acted on.
void takeEditorRequest(Editor& editor, StartMenu& startMenu, bool& showStart,
                       const std::function<void(const AppAction&)>& post) {
  const int32_t code = editor.request;
  const std::string path = editor.requestPath;
  editor.request = RequestNone;
  switch (code) {
    case RequestStartScreen:
    case RequestAbout:
      editor.saveViewPrefs();
      showStart = true;
      startMenu.setPage(code == RequestAbout ? 4 : 0);
      break;
    case RequestQuit:
      post({ActionQuit, {}});
      break;
    case RequestOpen:
      post({ActionOpen, path});
      break;
    case RequestNewMap:
    case RequestNewProject:
      showStart = true;
      startMenu.setPage(0);
      if (code == RequestNewMap)
        startMenu.openNewMapModal();
      else
        startMenu.openNewProjectModal();
      break;
    default:
      break;
  }
}

// The frame drawn into the framebuffer: the start screen's
// background or the editor's view, then the interface over it.
void drawFrame(WindowRun& run, Renderer& renderer, Editor& editor, bool showStart, bool hidden,
               int w, int h) {
  if (hidden && w > 0 && h > 0) bindOffscreenTarget(run, renderer, w, h);
  if (!(w > 0 && h > 0)) return;
  if (showStart) {
    glViewport(0, 0, w, h);
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    editor.render(w, h);
  }
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// The window's title, set only when it changed.
void showTitle(GLFWwindow* window, const std::string& title, std::string& lastTitle) {
  if (title == lastTitle) return;
  glfwSetWindowTitle(window, title.c_str());
  lastTitle = title;
}

// Screenshots, read back before the buffer swap: the script's, and the
// TARVANE_SHOT one, which ends the run.
void takeShots(GLFWwindow* window, WindowRun& run, std::string& pendingShot, const char* shotPath,
               int w, int h) {
  if (!pendingShot.empty()) {
    writeShot(pendingShot, w, h);
    pendingShot.clear();
  }
  if (shotPath && ++run.shotFrames == kShotFrames) {
    writeShot(shotPath, w, h);
    glfwSetWindowShouldClose(window, GLFW_TRUE);
  }
}

// Stretches a frame that began at `start` (the window library's clock) to
// at least that many milliseconds.
void holdFrame(double start, int32_t floorMs) {
  const double left = start + floorMs / 1000.0 - glfwGetTime();
  if (left > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

int runWindowedApp(AppConfig& config, const std::string& root, const StartArgs& args) {
  Settings& settings = config.settings;
  WindowRun run;
  glfwSetErrorCallback(logGlfwError);
  if (!glfwInit()) return fatalStart("The windowing system could not be initialised.");
  setDisplayLinesQuery(monitorDisplayLines);
  logMessage("%s", systemSummary().c_str());

  const bool hidden = envSet("TARVANE_HIDDEN");
  std::string windowError;
  GLFWwindow* window = createAppWindow(settings, hidden, run, windowError);
  if (!window) return fatalStart(windowError);
  InterfaceScale scale;
  startInterface(window, config, root, scale, run.ui);

  AssetCatalog::scan(root + "/assets");
  installAssetLookup();

  Renderer renderer;
  std::string renderError;
  if (!renderer.init(root + "/assets", &renderError)) {
    const GlInfo& gl = glInfo();
    const std::string text = "The graphics driver rejected Tarvane's shaders (" + gl.renderer +
                             ", OpenGL " + gl.version +
                             ").\n\nUpdating the graphics driver usually fixes this.\n\n" +
                             renderError.substr(0, 1500);
    shutdownWindow(renderer, window);
    return fatalStart(text);
  }

  if (args.selfTest) {
    const int code = runSelfTest(window, renderer, config, root, args.selfTestOptions);
    shutdownWindow(renderer, window);
    markCleanExit();
    return code;
  }

  startTelemetry(config);
  Editor editor(&renderer);
  startEditor(editor, config, renderer, root);
  // Its textures and its summary worker end before the GL context does.
  setSummaryTextureHooks(glTextureHooks());
  auto startMenuOwner = std::make_unique<StartMenu>(&config);
  StartMenu& startMenu = *startMenuOwner;
  bool showStart = true;
  if (!args.fileArgument.empty()) {
    if (editor.openPath(args.fileArgument))
      showStart = false;
    else
      startMenu.toast(editor.lastError, true);
  }

  // Every change of document or quit goes through postAppAction, which
  // holds it for the unsaved-changes prompt when there are changes to lose.
  HeldAction& held = heldAction();
  auto applyAppAction = [&](const AppAction& action) {
    if (action.type == ActionQuit) {
      glfwSetWindowShouldClose(window, GLFW_TRUE);
      return;
    }
    // A failure in the editor shows in its status line, the map still open.
    if (!applyDocumentAction(editor, action, showStart) && showStart)
      startMenu.toast(editor.lastError, true);
  };
  auto postAppAction = [&](const AppAction& action) {
    tarvane::postAppAction(editor, held, action, showStart, applyAppAction);
  };
  auto toastError = [&](const std::string& text) { startMenu.toast(text, true); };

  UiScript script;
  InterfaceScriptInput scriptInput(window);
  bool scriptPlaying = false;
  if (const char* scriptPath = std::getenv("TARVANE_SCRIPT"))
    scriptPlaying = script.load(scriptPath);
  const char* shotPath = std::getenv("TARVANE_SHOT");
  const bool crashTest = envSet("TARVANE_CRASH_TEST");
  std::string pendingShot;
  std::string lastTitle;

  double previousTime = glfwGetTime();
  while (!glfwWindowShouldClose(window)) {
    const bool waited = takeEvents(run, scriptPlaying || shotPath, showStart, editor);
    // The script's events come in with the window's own.
    if (scriptPlaying) script.deliverEvents(scriptInput);

    const double t1 = glfwGetTime();
    if (!showStart && !waited && !run.previousFrameWaited)
      sampleFrameTime((t1 - previousTime) * 1000.0);
    run.previousFrameWaited = waited;
    const float dt = float(std::min(0.1, t1 - previousTime));
    previousTime = t1;

    refreshInterfaceScale(scale);

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    applyKeyLatch();
    if (scriptPlaying) {
      pendingShot = script.step(scriptInput);
      scriptInput.apply();
      if (scriptInput.quitRequested) glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
    ImGui::NewFrame();

    if (run.closeRequested) {
      run.closeRequested = false;
      postQuit(editor, held, showStart, applyAppAction);
    }
    if (ctrlHeld() && keyPressedOnce(GLFW_KEY_Q)) postQuit(editor, held, showStart, applyAppAction);

    if (showStart) {
      drawStartScreen(editor, startMenu, postAppAction);
    } else {
      editor.update(dt);
      takeEditorRequest(editor, startMenu, showStart, postAppAction);
    }
    uiUnsavedChanges(editor, held, applyAppAction, toastError);
    ImGui::Render();

    showTitle(window, showStart ? "Tarvane" : editor.windowTitle(), lastTitle);

    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    drawFrame(run, renderer, editor, showStart, hidden, w, h);

    takeShots(window, run, pendingShot, shotPath, w, h);

    glfwSwapBuffers(window);

    if (crashTest && ++run.crashFrames == 10) crashOnPurpose();
    if (scriptPlaying && script.frameFloorMs > 0) holdFrame(t1, script.frameFloorMs);
  }

  glfwGetWindowPos(window, &settings.x, &settings.y);
  glfwGetWindowSize(window, &settings.w, &settings.h);
  if (!showStart) editor.saveViewPrefs();
  config.saveSettings();
  if (!editor.dirty) editor.removeAutosave();
  releaseInstanceFolder(config.paths);
  // A dialog still on screen would keep its task, and so the Editor, waiting.
  endOpenDialogs();
  startMenuOwner.reset();
  setSummaryTextureHooks({});
  shutdownWindow(renderer, window);
  endTelemetrySession();
  markCleanExit();
  return 0;
}

}  // namespace

void installWindowedApp() { installWindowedEntry(runWindowedApp); }

}  // namespace tarvane
