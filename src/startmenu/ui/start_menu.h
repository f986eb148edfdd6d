#pragma once

#include <string>

#include "shell/app_action.h"

namespace tarvane {

struct AppConfig;

// What the start screen shows of the open document.
struct MenuState {
  std::string documentName;
  std::string documentPath;
  bool hasDocument = false;
  bool dirty = false;
  bool projectOpen = false;
};

// The start screen: for now the product name and its message toast.
class StartMenu {
 public:
  explicit StartMenu(AppConfig* config) : config_(config) {}

  // Draws one frame; returns the action the user chose (type 0: none).
  AppAction draw(const MenuState& state);
  void setPage(int page) { page_ = page; }
  // Shows a message for 6 s, red when it is an error.
  void toast(const std::string& text, bool error);
  void openNewMapModal() {}
  void openNewProjectModal() {}

 private:
  AppConfig* config_;
  int page_ = 0;
  std::string toastText_;
  bool toastError_ = false;
  double toastUntil_ = 0.0;
};

}  // namespace tarvane
