#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

// The computer the program runs on, for the log, crash reports and the
// self-test. A field whose query fails keeps its start value.
struct SystemInfo {
  std::string osName = "Linux";  // NAME of os-release, e.g. "Debian GNU/Linux"
  std::string version;           // VERSION_ID of os-release, e.g. "12"
  std::string architecture;      // "x64", "arm64", "x86", else the kernel's machine name
  std::string processorName;     // the first "model name" of /proc/cpuinfo, untrimmed
  int32_t hardwareThreads = 0;
  double memoryGb = 0;  // total physical memory in units of 2^30 bytes
  std::vector<std::string> displayLines;
};

// The OpenGL driver of the window's context; empty texts and zeros until
// queryGlInfo has run.
struct GlInfo {
  std::string vendor;
  std::string renderer;
  std::string version;
  std::string glslVersion;
  int32_t major = 0;
  int32_t minor = 0;
};

// The window library lists the monitors; it installs this hook at start-up
// so that this windowless library can describe them. Without it the display
// list is empty.
using DisplayLinesQuery = std::vector<std::string> (*)();
void setDisplayLinesQuery(DisplayLinesQuery query);

SystemInfo querySystemInfo();
// "<os> <version> (<arch>), <cpu>, N threads, X.X GB RAM", then one
// "\ndisplay: <line>" per display.
std::string systemSummary();
std::string formatSystemSummary(const SystemInfo& info);

// "%dx%d @ %d Hz, scale %.2f" with " (primary)" for the first monitor.
std::string formatDisplayLine(int32_t width, int32_t height, int32_t refreshHz, float scale,
                              bool primary);

// Pieces of querySystemInfo, open for tests.
std::string architectureName(const std::string& machine);
// The value of KEY=value in os-release text, unquoted; empty when absent.
std::string osReleaseValue(const std::string& text, const std::string& key);
// The first "model name" of /proc/cpuinfo text; empty when there is none.
std::string cpuModelName(const std::string& cpuinfo);

// The process-wide record filled by queryGlInfo; written once on the
// interface thread before any reader starts.
const GlInfo& glInfo();
void storeGlInfo(const GlInfo& info);

// Logs one debug message of the GL driver: notifications are skipped, and
// after the 300th other message nothing more is logged.
void logGlDebugMessage(uint32_t severity, uint32_t type, uint32_t id, const char* message);

// UTF-8 to UTF-16; each invalid sequence becomes U+FFFD.
std::u16string utf8ToWide(const std::string& text);

}  // namespace tarvane
