#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

// One recently opened map or project.
struct RecentEntry {
  std::string path;  // UTF-8
  bool project = false;
  double time = 0.0;  // seconds since 1970-01-01 UTC, with fractions
};

// The user's preferences, window geometry and recent list: "settings.json"
// in the support folder. Defaults are those of a first run.
struct Settings {
  std::vector<RecentEntry> recent;  // newest first, at most kMaxRecent
  int32_t x = -1;                   // window position; negative: the system places it
  int32_t y = -1;
  int32_t w = 1680;  // window size, screen pixels
  int32_t h = 1020;
  bool shadows = true;
  bool grid = true;
  bool showProps = true;
  float fog = 1.0f;
  float sunAzimuth = 40.0f;  // degrees
  float sunElevation = 48.0f;
  bool allowUnverifiedAssets = false;
  bool autosave = true;
  bool darkMode = true;
  bool blueprintDark = false;
  bool linework = false;
  std::string esmini;
  float uiScale = 1.0f;  // 0.75 .. 2.0
  bool colourSafe = false;
  bool keyboardNav = false;
  bool tourOffered = false;
  std::string simulator = "generic";
  std::string country;
  int32_t usageStats = -1;  // -1 not asked, 0 no, 1 yes
  int32_t crashReports = -1;
  int32_t updateCheck = -1;
  std::string installId;
  int32_t themeRevision = 0;  // counts theme changes; never stored

  // Fills the fields from the file. False when it cannot be read or parsed
  // (nothing changes) or a value has the wrong type (the fields read before
  // it keep their new values).
  bool read(const std::string& path);
  // Replaces the whole file; a failed write leaves the old file whole.
  // Bytes that are not UTF-8 in a stored text are written as U+FFFD.
  bool write(const std::string& path, std::string* error = nullptr) const;
  // The settings as the file holds them: sorted keys, two-space indent.
  std::string toJsonText() const;

  // Records an open at the front; the caller saves.
  void addRecent(const std::string& path, bool isProject);
  void removeRecent(const std::string& path);
};

inline constexpr size_t kMaxRecent = 24;

// Wall-clock seconds since 1970-01-01 UTC.
double nowSeconds();

}  // namespace tarvane
