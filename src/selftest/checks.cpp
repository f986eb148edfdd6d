/*
 * Runs self-test checks and turns what each one finds into a row of group, name, status, detail
 * and time. Some checks only judge values the caller gathered, such as driver strings, memory size
 * or frame times; others do real work on disk by writing, saving, exporting and reading back. They
 * share no state, so the caller chooses the order, except that importing the OpenDRIVE file again
 * needs a path where one was already exported. Failures of the saver, importer and export job come
 * back as a FAIL row with their message as the detail.
 */
#include "selftest/checks.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "diag/input_file.h"
#include "editor/autosave.h"
#include "files/map_file.h"
#include "import/odr_import.h"
#include "render/map_raster.h"
#include "render/rgba_image.h"

namespace tarvane {

namespace {

// The cast to unsigned char is needed because tolower is undefined for the negative values a plain
// char can hold.
std::string lowered(std::string text) {
  for (char& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// A time of 0 stands for a check that is not timed; the text report then prints no time.
CheckResult row(const char* group, const std::string& name, CheckStatus status, std::string detail,
                double ms) {
  CheckResult r;
  r.group = group;
  r.name = name;
  r.status = status;
  r.detail = std::move(detail);
  r.ms = ms;
  return r;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty search text is found at every position, so the loop below would never end.
  if (from.empty()) return;
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

double millisecondsSince(double startSeconds) { return (steadySeconds() - startSeconds) * 1000.0; }

CheckResult glDriverCheck(const GlInfo& gl) {
  // Major decides first: 5.0 and 4.1 are good, 4.0 and 3.3 are not.
  const bool good = gl.major > 4 || (gl.major == 4 && gl.minor >= 1);
  // Both strings are joined and lowered so that a software renderer is found in either one,
  // however it is capitalised.
  const std::string seen = lowered(gl.renderer + " " + gl.vendor);
  bool software = false;
  for (const char* name : {"llvmpipe", "softpipe", "swiftshader", "gdi generic", "basic render"})
    software = software || seen.find(name) != std::string::npos;
  std::string detail = gl.vendor + " \xC2\xB7 " + gl.renderer + " \xC2\xB7 OpenGL " + gl.version;
  if (software) detail += " (software rendering: slow; install the graphics driver)";
  // A version that is too old outranks software rendering: llvmpipe at 3.3 gives FAIL, with the
  // software note still in the detail.
  const CheckStatus status = !good ? CheckFail : software ? CheckWarn : CheckPass;
  return row("Graphics", "OpenGL 4.1 driver", status, detail, 0.0);
}

CheckResult computerCheck(const SystemInfo& info) {
  // Names too long for the buffer are cut by snprintf, which keeps the terminating zero.
  char detail[400];
  std::snprintf(detail, sizeof detail, "%s %s (%s), %s, %d threads, %.1f GB RAM",
                info.osName.c_str(), info.version.c_str(), info.architecture.c_str(),
                info.processorName.c_str(), int(info.hardwareThreads), info.memoryGb);
  // A reading of 0 gives no warning, while 2 GB does and exactly 3.5 GB passes.
  const bool little = info.memoryGb > 0.0 && info.memoryGb < 3.5;
  return row("System", "Computer", little ? CheckWarn : CheckPass, detail, 0.0);
}

CheckResult displaysCheck(const SystemInfo& info, int32_t windowW, int32_t windowH,
                          int32_t framebufferW, int32_t framebufferH, float scale) {
  std::string detail;
  for (const std::string& line : info.displayLines) detail += (detail.empty() ? "" : "; ") + line;
  if (detail.empty()) detail = "(not reported)";
  char window[160];
  std::snprintf(window, sizeof window, "; this window %dx%d (pixels %dx%d), scale %.2f",
                int(windowW), int(windowH), int(framebufferW), int(framebufferH), double(scale));
  return row("System", "Displays", CheckPass, detail + window, 0.0);
}

CheckResult fileWriteCheck(const std::string& name, const std::filesystem::path& folder) {
  const double start = steadySeconds();
  std::error_code ec;
  // The error is not looked at here: a folder that could not be made shows up as a failed write
  // below.
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = folder / "tarvane-self-test.tmp";
  const std::string text = "Tarvane \xE2\x9C\x93";
  // A leftover of any kind (a pipe would hold the write) goes first.
  std::filesystem::remove(file, ec);
  bool wrote = false;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the state is read flushes the buffer, so an error on the last bytes, such as
    // a full disk, still counts as a failed write.
    out.close();
    wrote = !out.fail();
  }
  std::string back;
  // After a failed read the text is emptied, so whatever the read left behind cannot pass the
  // comparison.
  if (!readInputFile(file.string(), kSideFileMaxBytes, back, nullptr)) back.clear();
  std::filesystem::remove(file, ec);
  const bool good = wrote && back == text;
  return row("Files", name, good ? CheckPass : CheckFail, folder.string(),
             millisecondsSince(start));
}

CheckResult lookCheck(const std::string& look, double msPerFrame, uint32_t glError,
                      double contrast) {
  char text[128];
  std::snprintf(text, sizeof text, "%.1f ms per frame, picture contrast %.0f", msPerFrame,
                contrast);
  std::string detail = text;
  CheckStatus status = CheckPass;
  // An OpenGL error and a blank picture both add to the detail, and slowness is looked at only
  // while the row still passes. With no error, 80 ms at contrast 40 gives WARN; 80 ms at contrast
  // 1 gives FAIL without the slow note.
  if (glError != 0) {
    std::snprintf(text, sizeof text, ", OpenGL error 0x%x", unsigned(glError));
    detail += text;
    status = CheckFail;
  }
  if (contrast < kBlankContrast) {
    detail += ", the picture is blank";
    status = CheckFail;
  } else if (status == CheckPass && msPerFrame > kSlowFrameMs) {
    detail += " (slow)";
    status = CheckWarn;
  }
  return row("Rendering", look, status, detail, msPerFrame);
}

// Standard deviation of the luminance, from running sums in one pass. The weights add up to 1, so
// the result is on the 0 to 255 scale: half black and half white samples have mean 127.5 and
// contrast 127.5. The picture must be tightly packed, four bytes per pixel with no padding between
// rows.
double pictureContrast(const unsigned char* rgba, int32_t width, int32_t height) {
  double sum = 0.0, sumSquares = 0.0;
  int64_t samples = 0;
  for (int32_t y = 0; y < height; y += 4)
    for (int32_t x = 0; x < width; x += 4) {
      // Widened before multiplying, so that the offset into a large picture does not overflow 32
      // bits.
      const unsigned char* p = rgba + (size_t(y) * size_t(width) + size_t(x)) * 4;
      const double l = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
      sum += l;
      sumSquares += l * l;
      ++samples;
    }
  // Dividing by 1 when there are no samples avoids 0/0; a single sample divides by 1 anyway.
  const double n = samples < 2 ? 1.0 : double(samples);
  const double mean = sum / n;
  const double variance = sumSquares / n - mean * mean;
  // Rounding can leave the variance of a uniform picture slightly below zero, where the root would
  // be NaN.
  return variance > 0.0 ? std::sqrt(variance) : 0.0;
}

// "Linework 2D" becomes "Linework-2D.png". A multi-byte character gives one dash for each of its
// bytes, and names that differ only in replaced characters share a file name.
std::string shotFileName(const std::string& name) {
  std::string file = name;
  for (char& ch : file)
    if (!std::isalnum(static_cast<unsigned char>(ch)) || static_cast<unsigned char>(ch) >= 0x80)
      ch = '-';
  return file + ".png";
}

CheckResult saveAndOpenCheck(const Network& town, const std::filesystem::path& path,
                             const MapLoader& load) {
  const double start = steadySeconds();
  const std::string file = path.string();
  std::string error;
  bool good = saveMapFile(town, file, &error);
  // Loading is tried only after a successful save, so the error text is that of the step that
  // failed.
  if (good) {
    Network loaded;
    good = load ? load(loaded, file, &error) : loadMapFile(loaded, file, &error);
    good = good && loaded.roads.size() == town.roads.size() &&
           loaded.nodes.size() == town.nodes.size();
  }
  const double ms = millisecondsSince(start);
  return row("Files", "Save and open a map (Unicode name)", good ? CheckPass : CheckFail,
             good ? path.filename().string() : error, ms);
}

CheckResult previewCheck(const Network& town, const std::filesystem::path& png) {
  const double start = steadySeconds();
  const bool written = rasterizeMap(town, 512).savePng(png.string());
  return row("Files", "Blueprint preview", written ? CheckPass : CheckFail,
             written ? "512 px" : "could not write the PNG", millisecondsSince(start));
}

// The format index must be 0 to 11: it is used unchecked in the table, and the same number goes to
// the job, so the table's order must match the job's.
CheckResult exportCheck(const Network& town, const GeoCache& cache, int32_t formatIndex,
                        const std::filesystem::path& folder, const std::string& root,
                        const ExportRunner& run) {
  const SelfTestExport& format = kSelfTestExports[formatIndex];
  const std::filesystem::path path =
      folder / std::filesystem::path(std::string("Test town") + format.extension);
  ExportJobData job;
  job.network = town;
  job.cache = cache;
  // Set on the job's own copy of the cache; the caller's cache keeps its setting.
  job.cache.gpuUpload = false;
  job.path = path.string();
  job.assetFolder = root + "/assets";
  job.formatIndex = formatIndex;
  job.scenarioChoice = 0;
  job.odrMinor = 6;
  job.oscMinor = 2;
  const double start = steadySeconds();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const ExportOutcome outcome = run ? run(job) : runExportJob(job);
  bool written = std::filesystem::exists(path, ec);
  if (written) {
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // An empty file counts as not written. A path that exists but whose size cannot be read counts
    // as written.
    written = ec || size != 0;
  }
  std::string message = outcome.message;
  // Shortens the full path in the job's message to the file name, before the message is cut to
  // length, so the path does not use up the room.
  replaceAll(message, job.path, path.filename().string());
  const double ms = millisecondsSince(start);
  const bool good = outcome.success && written;
  // A job that reports success without leaving a file fails with its own text, since the job's
  // message would speak of success.
  const std::string detail =
      outcome.success && !written ? std::string("no file was written") : utf8Prefix(message, 300);
  return row("Exports", format.name, good ? CheckPass : CheckFail, detail, ms);
}

CheckResult importBackCheck(const std::filesystem::path& xodr) {
  const double start = steadySeconds();
  Network imported;
  std::string error;
  const bool read = importOpenDrive(imported, xodr.string(), &error);
  const double ms = millisecondsSince(start);
  // An import that succeeds but yields no roads fails too, with "0 roads" as the detail.
  const bool good = read && !imported.roads.empty();
  return row("Exports", "Import the OpenDRIVE again", good ? CheckPass : CheckFail,
             read ? std::to_string(imported.roads.size()) + " roads" : error, ms);
}

CheckResult modelsCheck(size_t models, const std::string& root) {
  if (models == 0)
    return row("Assets", "3D models", CheckWarn, "no 3D models found in " + root + "/assets", 0.0);
  return row("Assets", "3D models", CheckPass, std::to_string(models) + " models", 0.0);
}

}  // namespace tarvane
