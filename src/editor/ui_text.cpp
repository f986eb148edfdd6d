/*
 * Turns times, shortcut names and overflow measurements into short interface texts. The age and
 * overflow texts are built anew on each call, while shortcut labels are kept in a cache guarded by
 * a mutex. An overflow text goes from overflowMessage to reportOverflow, which remembers the last
 * one printed in the shared UiLayout.
 */
#include "editor/ui_text.h"

#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <string_view>

#include "editor/ui_layout.h"
#include "shell/settings.h"

namespace tarvane {

namespace {

std::string countText(const char* unit, int n) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s") + " ago";
}

// The local date as "%e %b %Y" in the C locale without the leading blank,
// spelt out here so that no locale the process might set changes it.
std::string localDate(double time) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = std::time_t(time);
  std::tm tm{};
  // localtime_r fills the caller's own tm, so no static result is shared between threads. A time
  // it cannot convert gives an empty text.
  if (!localtime_r(&t, &tm)) return {};
  // tm_year counts from 1900, so 126 is printed as 2026.
  return std::to_string(tm.tm_mday) + " " + kMonths[tm.tm_mon % 12] + " " +
         std::to_string(tm.tm_year + 1900);
}

}  // namespace

std::string relativeTime(double time) { return relativeTime(time, nowSeconds()); }

std::string relativeTime(double time, double now) {
  if (time <= 0.0) return {};
  const double d = now - time;
  // A time later than now gives a negative difference and also reads "just now".
  if (d < 60.0) return "just now";
  // The fraction is dropped: 119 seconds give 1.98 and read "1 minute ago".
  if (d < 3600.0) return countText("minute", int(d / 60.0));
  if (d < 86400.0) return countText("hour", int(d / 3600.0));
  // This covers 24 up to 48 hours of elapsed time, not the previous calendar day.
  if (d < 172800.0) return "yesterday";
  if (d < 604800.0) return std::to_string(int(d / 86400.0)) + " days ago";
  return localDate(time);
}

const char* shortcutLabel(const char* text) {
  if (!text) return "";
  // Node-based: a stored label never moves when others are added.
  static std::map<std::string, std::string, std::less<>> cache;
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  const std::string_view key(text);
  // The transparent comparator std::less<> lets the view be looked up without building a string,
  // so a cached label costs no such allocation.
  auto it = cache.find(key);
  if (it == cache.end()) {
    std::string shown;
    for (std::size_t i = 0; i < key.size();) {
      // compare stops at the end of the key, so the last characters are not read past. "Cmd+S"
      // becomes "Ctrl+S".
      if (key.compare(i, 3, "Cmd") == 0) {
        shown += "Ctrl";
        i += 3;
      } else {
        shown += key[i++];
      }
    }
    it = cache.emplace(std::string(key), std::move(shown)).first;
  }
  return it->second.c_str();
}

std::string overflowMessage(const char* where, const char* window, float overflow) {
  // Written as a negation so that a NaN overflow also gives an empty message.
  if (!(overflow > 1.0f)) return {};
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "overflow: %s (%s) by %.0f px", where ? where : "",
                window ? window : "", double(overflow));
  return buffer;
}

bool reportOverflow(const std::string& message, std::FILE* out) {
  std::string& last = uiLayout().lastOverflow;
  // Only the latest message is remembered, so two that alternate are printed each time.
  if (message.empty() || message == last) return false;
  std::fprintf(out, "%s\n", message.c_str());
  std::fflush(out);
  last = message;
  return true;
}

bool overflowReportsOn() {
  static const bool on = std::getenv("TARVANE_OVERFLOW") != nullptr;
  return on;
}

}  // namespace tarvane
