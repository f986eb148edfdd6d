#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace tarvane {

// A fresh folder under the system's temporary folder, removed with its
// content when the test ends.
struct TempFolder {
  std::filesystem::path path;

  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvane-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = std::filesystem::canonical(pattern);
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string str() const { return path.string(); }
  std::string operator/(const std::string& relative) const { return (path / relative).string(); }

  // Writes a small file, creating its folders.
  std::string file(const std::string& relative, const std::string& text = "x") const {
    const std::filesystem::path p = path / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p.string();
  }
  std::string folder(const std::string& relative) const {
    std::filesystem::create_directories(path / relative);
    return (path / relative).string();
  }
};

// Sets (or with nullopt unsets) an environment variable for one scope.
struct ScopedEnv {
  std::string name;
  std::optional<std::string> old;

  ScopedEnv(const char* variable, std::optional<std::string> value) : name(variable) {
    if (const char* was = getenv(variable)) old = was;
    if (value)
      setenv(variable, value->c_str(), 1);
    else
      unsetenv(variable);
  }
  ~ScopedEnv() {
    if (old)
      setenv(name.c_str(), old->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
};

// Changes the working directory for one scope.
struct ScopedWorkingDir {
  std::filesystem::path old = std::filesystem::current_path();
  explicit ScopedWorkingDir(const std::string& dir) { std::filesystem::current_path(dir); }
  ~ScopedWorkingDir() {
    std::error_code ec;
    std::filesystem::current_path(old, ec);
  }
};

}  // namespace tarvane
