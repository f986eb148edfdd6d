#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/start_args.h"
#include "selftest/checks.h"
#include "selftest/self_test_state.h"
#include "shell/file_dialogs.h"
#include "shell/user_paths.h"

struct GLFWwindow;

namespace tarvane {

class Renderer;

// One picture a check took, kept as a texture for the summary.
struct SelfTestShot {
  std::string name;
  std::string file;  // the PNG in the run's "shots" folder
  uint32_t texture = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// One run of the system self-test in its window. The window, renderer and
// configuration are borrowed from the shell for the run.
struct SelfTest : SelfTestState {
  GLFWwindow* window = nullptr;
  Renderer* renderer = nullptr;
  AppConfig* config = nullptr;
  std::string root;
  std::vector<SelfTestShot> shots;
  std::string step;
  DialogTask dialog;
  // The summary's state: the last report write and unsaved answers.
  bool reportWritten = false;
  std::string reportError;
  bool changed = false;
  // Reads the saved map back: the map reader unless set.
  MapLoader loadMap;

  // The whole run; 0 when no check failed, else 1.
  int run();
  void progress(const std::string& stepName);
  void record(const CheckResult& row);
  void record(const std::string& group, const std::string& name, CheckStatus status,
              const std::string& detail, double ms);
  // One whole frame of the System Check window with content below its title.
  void drawFrame(const std::function<void()>& content);
  // The window's interface alone, between the library's NewFrame and Render.
  void drawWindow(const std::function<void()>& content);
  void progressContent();
  bool closing() const;

  void checkSystem();
  void checkFileWrite(const std::string& name, const std::filesystem::path& folder);
  void checkRendering();
  void checkSaveAndOpen();
  void checkEditor();
  // Saving and opening, then the editor only when the map came back whole.
  void checkMapAndEditor();
  void checkExports();
  // Reads the bound read framebuffer into a PNG in "shots" and a texture.
  SelfTestShot takeShot(const std::string& name, int32_t width, int32_t height, double& contrast);

  std::string reportText() const;
  bool writeReport(std::string& error);
  // writeReport with its log line; keeps the outcome for the summary.
  void writeReportLogged();

  // The interactive summary, until "Done" or the window closes.
  void summary();
  // Its parts, one frame at a time.
  void openSummary();
  void pollDialog();
  // Draws the summary; true when "Done" was pressed.
  bool summaryContent();
  // Rewrites the report when an answer changed and no field is being edited.
  void afterSummaryFrame();
};

int runSelfTest(GLFWwindow* window, Renderer& renderer, AppConfig& config, const std::string& root,
                const SelfTestOptions& options);

}  // namespace tarvane
