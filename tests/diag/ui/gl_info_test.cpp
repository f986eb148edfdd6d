// Runs under a virtual X server (xvfb-run) with Mesa's software renderer.
#include "diag/ui/gl_info.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "child_process.h"
#include "diag/system_info.h"

using namespace tarvane;

TEST(GlInfo, DescribesTheDriverOfAHidden41CoreWindow) {
  ASSERT_TRUE(glfwInit());
  // The summary's last line comes from this query, so it has to be set first; the pattern's
  // closing $ then checks that nothing follows the display line.
  setDisplayLinesQuery(monitorDisplayLines);
  const std::string summary = systemSummary();
  EXPECT_TRUE(std::regex_search(
      summary,
      std::regex(
          R"(\), .*, \d+ threads, \d+\.\d GB RAM\ndisplay: 1920x1080 @ \d+ Hz, scale 1\.00 \(primary\)$)")))
      << summary;
  // The query is a global setting and would otherwise outlast this test.
  setDisplayLinesQuery(nullptr);

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(320, 200, "test", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  glfwMakeContextCurrent(window);
  // The loader needs the context made current above; no gl call works before it.
  ASSERT_NE(gladLoadGL(glfwGetProcAddress), 0);

  // The capture starts ahead of queryGlInfo because the pattern below ties the "OpenGL:" line to
  // the start of the log.
  testing::internal::CaptureStderr();
  queryGlInfo();
  const bool debugOn = enableGlDebugOutput();
  glEnable(0xFFFF);  // an invalid enum: the driver reports it through the callback
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(std::regex_search(
      log,
      std::regex(
          R"(^OpenGL: Mesa[^|]* \| llvmpipe \(.+\) \| 4\.\d \(Core Profile\) Mesa .+ \| GLSL 4\.\d0\n)")))
      << log;
  EXPECT_EQ(glInfo().vendor.rfind("Mesa", 0), 0u);  // "Mesa" or "Mesa/X.org"
  EXPECT_EQ(glInfo().major, 4);
  EXPECT_GE(glInfo().minor, 1);
  // The version text has to begin with the numbers held apart: major 4 and minor 5 need a text
  // that starts with "4.5".
  EXPECT_EQ(glInfo().version.rfind(
                std::to_string(glInfo().major) + "." + std::to_string(glInfo().minor), 0),
            0u);
  EXPECT_TRUE(debugOn);
  EXPECT_NE(log.find("GL debug output on\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(GL debug \[high, type 0x824c, id \d+\]: .+)")))
      << log;

  // The probe starts with no context current. glInfo() still answers from what queryGlInfo stored,
  // which gives the vendor to compare with.
  glfwMakeContextCurrent(nullptr);
  const GlInfo probe = probeOpenGl();
  EXPECT_EQ(probe.vendor, glInfo().vendor);
  EXPECT_NE(probe.renderer.find("llvmpipe"), std::string::npos);
  EXPECT_FALSE(probe.version.empty());
  EXPECT_EQ(probe.glslVersion, "");
  EXPECT_EQ(probe.major, 0);

  glfwDestroyWindow(window);
  glfwTerminate();
}

TEST(GlInfo, ProbeWithoutADisplay) {
  // The display variables are removed in a child, so this process keeps its own. The lambda's
  // result is the exit code: 0 only when the renderer text matches and the vendor is empty.
  const ChildRun run = runInChild([] {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    glfwInit();  // fails without a display
    const GlInfo probe = probeOpenGl();
    return probe.renderer == "no OpenGL context could be created at all" && probe.vendor.empty()
               ? 0
               : 1;
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
}
