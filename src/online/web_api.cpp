/*
 * Helpers for the web requests: the base address, version comparison, install ids, and the reading
 * and scrubbing of text for crash reports. They keep no state between calls; apiBase and
 * scrubUserPaths read the environment each time.
 */
#include "online/web_api.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "diag/input_file.h"
#include "diag/version.h"

namespace tarvane {

namespace {

void versionParts(const std::string& text, int parts[3]) {
  // sscanf leaves unmatched parts untouched, so "2.1" relies on this to give 2, 1, 0.
  parts[0] = parts[1] = parts[2] = 0;
  std::sscanf(text.c_str(), "%d.%d.%d", &parts[0], &parts[1], &parts[2]);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty text is found at every position, and the loop would not end.
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string withSlashes(std::string text, char from, char to) {
  for (char& c : text)
    if (c == from) c = to;
  return text;
}

}  // namespace

std::string apiBase() {
  const char* base = std::getenv("TARVANE_API");
  return base && *base ? base : kBuiltInApiBase;
}

bool isNewerVersion(const std::string& version) {
  int given[3], ours[3];
  versionParts(version, given);
  versionParts(kVersionText, ours);
  // The first differing part decides, as a number: 1.10.0 is newer than 1.9.5.
  for (int i = 0; i < 3; ++i)
    if (given[i] != ours[i]) return given[i] > ours[i];
  return false;
}

std::string makeInstallId() {
  std::random_device device;
  // The device gives 32 bits a call, so two calls fill the 64-bit seed.
  const uint64_t high = uint64_t(device()) << 32;
  const uint64_t seed =
      uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ (high | device());
  std::mt19937_64 twister(seed);
  const unsigned long long a = twister(), b = twister();
  char text[40];
  std::snprintf(text, sizeof text, "%016llx%016llx", a, b);
  return text;
}

std::string scrubUserPaths(const std::string& text) {
  // On Linux USERPROFILE is unset: the home folder is HOME.
  const char* profile = std::getenv("USERPROFILE");
  if (!profile || std::string(profile).size() <= 1) profile = std::getenv("HOME");
  if (!profile) return text;
  const std::string home = profile;
  // A home of "/" would turn every slash into "~".
  if (home.size() <= 1) return text;
  std::string out = text;
  const std::string forward = withSlashes(home, '\\', '/');
  // Whole home paths go first: once "/home/sam" had become "/home/~", it would no longer match.
  for (const std::string& form : {home, forward, withSlashes(home, '/', '\\')})
    replaceAll(out, form, "~");
  const size_t cut = forward.find_last_of('/');
  const std::string user = cut == std::string::npos ? forward : forward.substr(cut + 1);
  if (user.size() <= 1) return out;
  for (const char* prefix : {"Users\\", "Users/", "home/"})
    replaceAll(out, prefix + user, std::string(prefix) + "~");
  return out;
}

std::string fileTail(const std::string& path, size_t bytes) {
  // Only the tail is read, so any size will do; a pipe or folder gives nothing.
  InputFile in;
  if (!in.openOwn(path, UINT64_MAX, nullptr) || in.size() == 0) return {};
  const uint64_t size = in.size();
  const uint64_t start = size > bytes ? size - bytes : 0;
  std::FILE* f = in.release(nullptr);
  if (!f) return {};
  std::string text;
  if (::fseeko(f, off_t(start), SEEK_SET) == 0) {
    text.resize(size_t(size - start));
    // Trims the text to what was really read, should the file have shrunk meanwhile.
    text.resize(std::fread(text.data(), 1, text.size(), f));
  }
  std::fclose(f);
  return text;
}

}  // namespace tarvane
