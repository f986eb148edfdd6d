#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/run_tarvane.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

std::string onlineRunText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stand-in web API as a process of its own, stopped at the end.
struct ApiServer {
  pid_t pid = 0;
  std::string log, portFile;

  explicit ApiServer(const std::string& folder)
      : log(folder + "/requests.log"), portFile(folder + "/port") {
    std::vector<std::string> args = {"/usr/bin/python3",
                                     std::string(TARVANE_SOURCE) + "/tests/tools/api_server.py",
                                     "--log",
                                     log,
                                     "--port-file",
                                     portFile,
                                     "--seconds",
                                     "300"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = 0;
  }
  ~ApiServer() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  // The port once the server listens; empty when it never does.
  std::string port() const {
    for (int i = 0; i < 500 && pid > 0; ++i) {
      const std::string text = onlineRunText(portFile);
      if (!text.empty()) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }
};

// A whole windowed run that no setting has allowed to go online: a kept
// usage queue and crash texts of earlier runs wait, the program shows its
// start screen past the sender's delay, and the web API hears nothing.
TEST(OnlineRun, NothingLeavesWithoutConsent) {
  TempFolder t;
  const std::string home = t.folder("home");
  const std::string queue =
      t.file("home/Support/telemetry-queue.json", R"([{"name":"app_start","props":{},"t":1}])");
  const std::string crashA = t.file("home/Support/Crashes/crash-a.txt", "crash: SIGSEGV\n");
  const std::string crashB = t.file("home/Support/Crashes/crash-b.txt", "crash: SIGABRT\n");
  const std::string shot = t / "online.png";
  ApiServer server(t.folder("server"));
  const std::string port = server.port();
  ASSERT_FALSE(port.empty());

  ScopedEnv hidden("TARVANE_HIDDEN", std::nullopt);
  ScopedEnv script("TARVANE_SCRIPT", std::nullopt);
  ScopedEnv noDialogs("TARVANE_NO_DIALOGS", std::nullopt);
  const ToolRun run =
      runTool({TARVANE_EXE}, {"TARVANE_HOME=" + home, "TARVANE_SHOT=" + shot,
                              "TARVANE_API=http://127.0.0.1:" + port, "TARVANE_ANISOTROPY=1",
                              "NO_PROXY=127.0.0.1,localhost", "no_proxy=127.0.0.1,localhost"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(shot));
  EXPECT_EQ(onlineRunText(server.log), "");
  EXPECT_EQ(onlineRunText(crashA), "crash: SIGSEGV\n");
  EXPECT_EQ(onlineRunText(crashB), "crash: SIGABRT\n");
  EXPECT_FALSE(fs::exists(home + "/Support/Crashes/handled"));
  // Nothing gathered without consent is kept for a later run either.
  EXPECT_FALSE(fs::exists(queue));
}

}  // namespace
}  // namespace tarvane
