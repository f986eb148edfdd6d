// The files the program reads at start, before its window (the settings and
// the desktop's user folders), as inputs that are no readable file: the
// start goes on at once with the defaults, says why once, and leaves the
// input as it was. Without a display the start then ends with its usual
// message, which is where these runs stop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "app/run_tarvane.h"
#include "support/special_inputs.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace fs = std::filesystem;

namespace {

size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What a special input is: its type and size, to see that nothing changed it.
std::string kindOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "none";
  return std::to_string(info.st_mode & S_IFMT) + " " + std::to_string(info.st_size);
}

}  // namespace

TEST(StartInputs, SpecialStartFilesLeaveTheDefaultsAtOnce) {
  const struct {
    const char* name;
    const char* place;  // below the test's folder
    std::string message;
  } files[] = {
      {"settings", "home/Support/settings.json", "settings not read, defaults kept: "},
      {"user folders", "config/user-dirs.dirs", "user folders not read, usual ones kept: "},
  };
  for (const auto& file : files) {
    TempFolder t;
    const std::string target = t / file.place;
    fs::create_directories(fs::path(target).parent_path());
    const struct {
      const char* name;
      std::function<void()> make;
      std::string reason;
    } inputs[] = {
        {"pipe", [&] { ::mkfifo(target.c_str(), 0644); }, "not a regular file"},
        {"folder", [&] { fs::create_directory(target); }, "Is a directory"},
        {"64 GB sparse",
         [&] { makeSparseFile(t, fs::relative(target, t.path).string(), off_t(64) << 30); },
         "too large (68.7 GB; at most 16.8 MB)"},
    };
    for (const auto& input : inputs) {
      SCOPED_TRACE(std::string(file.name) + ", " + input.name);
      std::error_code ec;
      fs::remove_all(target, ec);
      input.make();
      const std::string before = kindOf(target);
      const auto started = std::chrono::steady_clock::now();
      const ToolRun run =
          runWindowed(t / "home", {}, {"DISPLAY=", "XDG_CONFIG_HOME=" + (t / "config")});
      EXPECT_LT(std::chrono::steady_clock::now() - started, kRefusalBound);
      EXPECT_EQ(run.code, 1) << run.err;
      EXPECT_EQ(countOf(run.err, file.message), 1u) << run.err;
      EXPECT_EQ(countOf(run.err, file.message + target + ": " + input.reason + "\n"), 1u)
          << run.err;
      EXPECT_EQ(countOf(run.err, "FATAL: Tarvane can't start"), 1u) << run.err;
      EXPECT_EQ(kindOf(target), before);
    }
  }
}
