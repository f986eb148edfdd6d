/*
 * Gathers facts about the machine and its GL driver and turns them into text. querySystemInfo
 * reads os-release, uname, /proc/cpuinfo and sysinfo, with small parsers that work on plain
 * strings, and formatSystemSummary prints the record as one head line plus a line per display. Two
 * things are shared across the process: the display hook, which has to be set before the query for
 * displays to appear, and the GL record kept in diagnosticsState.
 */
#include "diag/system_info.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <thread>

#include "diag/diagnostics_state.h"
#include "diag/input_file.h"
#include "diag/log.h"

namespace tarvane {

namespace {

// Atomic, so the hook may be installed while another thread queries.
std::atomic<DisplayLinesQuery> gDisplayLinesQuery{nullptr};

// The start of a system file, through the bounded opener. The kernel's
// files give no size, so the read stops at a cap rather than at the size:
// what is looked for stands near the start.
std::string readSmallFile(const char* path) {
  constexpr size_t kCap = 64 << 10;
  InputFile in;
  if (!in.open(path, kSideFileMaxBytes, nullptr)) return {};
  std::FILE* f = in.release(nullptr);
  if (!f) return {};
  std::string text(kCap, '\0');
  // fread may deliver less than the cap; the resize drops the unused zeros, and a failed read
  // leaves an empty text, in which the parsers find no value.
  text.resize(std::fread(text.data(), 1, kCap, f));
  std::fclose(f);
  return text;
}

// os-release values follow shell quoting: '...' is literal, "..." knows the
// escapes \" \\ \$ \` .
std::string unquote(const std::string& raw) {
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else if (quote != 0 && c == quote) {
      quote = 0;
    } else if (quote != '\'' && c == '\\' && i + 1 < raw.size()) {
      // The character after a backslash is taken as it is, so "a\$b" gives a$b. A backslash at the
      // very end has no partner and is kept by the branch below.
      out += raw[++i];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void setDisplayLinesQuery(DisplayLinesQuery query) { gDisplayLinesQuery = query; }

std::string architectureName(const std::string& machine) {
  if (machine == "x86_64" || machine == "amd64") return "x64";
  if (machine == "aarch64" || machine == "arm64") return "arm64";
  // Matches i386 to i686: i686 has four characters and its substr(2) is 86.
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return "x86";
  return machine;
}

std::string osReleaseValue(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  // The equals sign belongs to the prefix, so that the key VERSION does not match a VERSION_ID
  // line.
  const std::string prefix = key + "=";
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, prefix.size(), prefix) == 0) return unquote(line.substr(prefix.size()));
  }
  return {};
}

std::string cpuModelName(const std::string& cpuinfo) {
  std::istringstream lines(cpuinfo);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 10, "model name") != 0) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t start = colon + 1;
    if (start < line.size() && line[start] == ' ') ++start;
    return line.substr(start);
  }
  return {};
}

std::string formatDisplayLine(int32_t width, int32_t height, int32_t refreshHz, float scale,
                              bool primary) {
  char line[160];
  std::snprintf(line, sizeof line, "%dx%d @ %d Hz, scale %.2f%s", width, height, refreshHz,
                static_cast<double>(scale), primary ? " (primary)" : "");
  return line;
}

SystemInfo querySystemInfo() {
  SystemInfo info;
  info.hardwareThreads = static_cast<int32_t>(std::thread::hardware_concurrency());

  std::string release = readSmallFile("/etc/os-release");
  if (release.empty()) release = readSmallFile("/usr/lib/os-release");
  const std::string name = osReleaseValue(release, "NAME");
  if (!name.empty()) info.osName = name;
  info.version = osReleaseValue(release, "VERSION_ID");

  struct utsname uts {};
  if (uname(&uts) == 0) info.architecture = architectureName(uts.machine);

  info.processorName = cpuModelName(readSmallFile("/proc/cpuinfo"));

  struct sysinfo mem {};
  // totalram counts units of mem_unit bytes, and the product is formed in double: 4194304 units of
  // 4096 bytes give 16.0.
  if (sysinfo(&mem) == 0)
    info.memoryGb = static_cast<double>(mem.totalram) * mem.mem_unit / (1024.0 * 1024.0 * 1024.0);

  // Loaded once into a local, so the pointer tested is the pointer called.
  if (DisplayLinesQuery query = gDisplayLinesQuery.load()) info.displayLines = query();
  return info;
}

std::string formatSystemSummary(const SystemInfo& info) {
  char head[512];
  std::snprintf(head, sizeof head, "%s %s (%s), %s, %d threads, %.1f GB RAM", info.osName.c_str(),
                info.version.c_str(), info.architecture.c_str(), info.processorName.c_str(),
                info.hardwareThreads, info.memoryGb);
  // Only the head is bounded by the 512-byte buffer; the display lines are added in full.
  std::string text = head;
  for (const std::string& line : info.displayLines) text += "\ndisplay: " + line;
  return text;
}

std::string systemSummary() { return formatSystemSummary(querySystemInfo()); }

const GlInfo& glInfo() { return diagnosticsState().gl; }

// Neither this nor glInfo takes a lock, so the store has to be over before other threads read.
void storeGlInfo(const GlInfo& info) { diagnosticsState().gl = info; }

void logGlDebugMessage(uint32_t severity, uint32_t type, uint32_t id, const char* message) {
  constexpr uint32_t kSeverityHigh = 0x9146;
  constexpr uint32_t kSeverityMedium = 0x9147;
  constexpr uint32_t kSeverityNotification = 0x826B;
  constexpr int kMaxLogged = 300;  // a driver that repeats itself must not flood the log
  static std::atomic<int> count{0};
  if (severity == kSeverityNotification) return;
  // Notifications returned above and do not use up the 300.
  if (++count > kMaxLogged) return;
  const char* level = severity == kSeverityHigh     ? "high"
                      : severity == kSeverityMedium ? "medium"
                                                    : "low";
  logMessage("GL debug [%s, type 0x%x, id %u]: %s", level, type, id, message ? message : "");
}

std::u16string utf8ToWide(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char lead = s[i];
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    int length = 0;
    uint32_t code = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    }
    // An invalid sequence is replaced as a whole up to its first bad byte,
    // the way the system decoders count replacements.
    size_t used = 1;
    // Lead bytes 0x80 to 0xC1 and those above 0xF4 still have length 0 and are replaced one at a
    // time.
    bool valid = length > 0;
    for (int k = 1; valid && k < length; ++k) {
      const unsigned char b = i + k < n ? s[i + k] : 0;
      const unsigned char lo = k == 1 ? low : 0x80;
      const unsigned char hi = k == 1 ? high : 0xBF;
      if (i + k >= n || b < lo || b > hi) {
        valid = false;
        break;
      }
      // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro sign.
      code = (code << 6) | (b & 0x3F);
      ++used;
    }
    // The bad byte is not counted in used, so it is read again as a lead: E2 82 41 gives U+FFFD
    // and then A.
    i += used;
    if (!valid) {
      out += u'\uFFFD';
    } else if (code >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into the surrogates 0xD83D and 0xDE00.
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

}  // namespace tarvane
