/*
 * Talks to the GL driver and GLFW and hands what it learns to the windowless part of the
 * diagnostics. queryGlInfo uses the loaded GL functions of the current context and stores the
 * result for the process, while probeOpenGl makes a throwaway context and only returns its
 * findings. Driver messages go through onGlDebugMessage to the log, where they are filtered.
 */
#include "diag/ui/gl_info.h"

#include <glad/gl.h>
// glad provides the GL declarations.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "diag/log.h"

namespace tarvane {

namespace {

using GetStringFn = const GLubyte*(GLAD_API_PTR*)(GLenum);
using DebugMessageCallbackFn = void(GLAD_API_PTR*)(GLDEBUGPROC, const void*);

std::string glText(GetStringFn getString, GLenum name) {
  // glGetString returns null on an error, and a std::string must not be built from null.
  const GLubyte* text = getString(name);
  return text ? reinterpret_cast<const char*>(text) : "?";
}

void GLAD_API_PTR onGlDebugMessage(GLenum, GLenum type, GLuint id, GLenum severity, GLsizei,
                                   const GLchar* message, const void*) {
  logGlDebugMessage(severity, type, id, message);
}

}  // namespace

void queryGlInfo() {
  GlInfo info;
  info.vendor = glText(glGetString, GL_VENDOR);
  info.renderer = glText(glGetString, GL_RENDERER);
  info.version = glText(glGetString, GL_VERSION);
  info.glslVersion = glText(glGetString, GL_SHADING_LANGUAGE_VERSION);
  GLint major = 0, minor = 0;
  // A context that does not know these queries leaves the variables alone, hence the zeros.
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  info.major = major;
  info.minor = minor;
  storeGlInfo(info);
  logMessage("OpenGL: %s | %s | %s | GLSL %s", info.vendor.c_str(), info.renderer.c_str(),
             info.version.c_str(), info.glslVersion.c_str());
}

GlInfo probeOpenGl() {
  GlInfo info;
  // Clears version and profile hints set for an earlier window, which would otherwise be asked for
  // again here.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(64, 64, "probe", nullptr, nullptr);
  if (!window) {
    glfwDefaultWindowHints();
    info.renderer = "no OpenGL context could be created at all";
    return info;
  }
  glfwMakeContextCurrent(window);
  // The loader is not set up for this context: look the one function up.
  if (auto getString = reinterpret_cast<GetStringFn>(glfwGetProcAddress("glGetString"))) {
    info.vendor = glText(getString, GL_VENDOR);
    info.renderer = glText(getString, GL_RENDERER);
    info.version = glText(getString, GL_VERSION);
  }
  glfwMakeContextCurrent(nullptr);
  glfwDestroyWindow(window);
  // Without this the next window would be created hidden too.
  glfwDefaultWindowHints();
  return info;
}

bool enableGlDebugOutput() {
  if (!glfwExtensionSupported("GL_KHR_debug")) return false;
  auto setCallback =
      reinterpret_cast<DebugMessageCallbackFn>(glfwGetProcAddress("glDebugMessageCallback"));
  if (!setCallback) return false;
  // The callback is in place before output is enabled, and synchronous output then calls it inside
  // the GL call that caused the message.
  setCallback(onGlDebugMessage, nullptr);
  glEnable(GL_DEBUG_OUTPUT);
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  logMessage("GL debug output on");
  return true;
}

std::vector<std::string> monitorDisplayLines() {
  std::vector<std::string> lines;
  int count = 0;
  // The array belongs to GLFW and must not be freed; its first entry is the primary monitor.
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  for (int i = 0; monitors && i < count; ++i) {
    const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
    float scaleX = 1.0f, scaleY = 1.0f;
    glfwGetMonitorContentScale(monitors[i], &scaleX, &scaleY);
    if (scaleX <= 0.0f) scaleX = 1.0f;  // GLFW reports 0 when it cannot tell
    lines.push_back(formatDisplayLine(mode ? mode->width : 0, mode ? mode->height : 0,
                                      mode ? mode->refreshRate : 0, scaleX, i == 0));
  }
  return lines;
}

}  // namespace tarvane
