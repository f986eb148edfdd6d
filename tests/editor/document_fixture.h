#pragma once

// A windowless Editor with user folders of its own in a temporary home, and
// small maps on disk to open.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/editor.h"
#include "files/map_file.h"
#include "shell/user_paths.h"
#include "support/temp_folder.h"

namespace tarvane {

struct DocumentTest : testing::Test {
  TempFolder home;
  AppConfig config;
  Editor editor{nullptr};
  ScopedEnv noCamera{"TARVANE_CAM", std::nullopt};

  DocumentTest() {
    config.paths.root = home / "root";
    config.paths.documents = home.folder("Documents");
    config.paths.maps = home.folder("Documents/Maps");
    config.paths.projects = home.folder("Documents/Projects");
    config.paths.support = home.folder("Support");
    config.paths.autosave = home.folder("Support/Autosave");
    editor.appConfig = &config;
    editor.init(config.paths.root);
  }

  // A map of `nodes` nodes in a row, joined by roads, written to the path.
  static std::string writeMap(const std::string& path, int nodes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    Network net;
    uint32_t previous = 0;
    for (int i = 0; i < nodes; ++i) {
      const uint32_t node = net.addNode(vec3(float(i) * 30.0f, 0.0f, 0.0f));
      if (previous) net.addRoad(previous, node, Profile{});
      previous = node;
    }
    std::string error;
    EXPECT_TRUE(saveMapFile(net, path, &error)) << error;
    return path;
  }

  // One edit: an undo step, then a node more.
  void edit() {
    editor.pushUndo();
    editor.network.addNode(vec3(float(editor.network.nodes.size()) * 7.0f, 0.0f, 5.0f));
  }
};

}  // namespace tarvane
