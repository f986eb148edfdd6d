/*
 * Runs usage statistics, the update check and crash reports against a loopback server and a
 * temporary home. A session starts with prepareTelemetry, which reads the queue kept on disk and
 * adds app_start; sending empties what the server accepted, and endTelemetrySession writes
 * session_end for the next run. The queue and counters are state shared by the whole process, so
 * the fixture resets them around each test, and tests that play several sessions reset them in
 * between. The WebApi tests at the end cover the version, text and file helpers without the
 * fixture.
 */
#include "online/usage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "online/web_api.h"
#include "shell/user_paths.h"
#include "support/loopback_server.h"
#include "support/special_inputs.h"
#include "support/temp_folder.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty string,
// so tests that need the file compare or parse what comes back.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The body starts after the blank line that ends the headers; the 4 skips its two CR LF pairs. The
// request must contain that blank line.
std::string bodyOf(const std::string& request) {
  return request.substr(request.find("\r\n\r\n") + 4);
}

std::string requestLine(const std::string& request) {
  return request.substr(0, request.find("\r\n"));
}

// A run's user folders in a temporary home, the web API on a loopback
// server, and none of the variables that suppress usage statistics.
struct Usage : testing::Test {
  // Declared before env, which is built from its path; members are initialised in this order.
  TempFolder home;
  AppConfig config;
  OnlineRunEnv env{home.str()};

  // The reset comes first because the usage state outlives a fixture, and a test must not inherit
  // events or counters from the one before.
  Usage() {
    resetUsageState();
    config.paths.support = home.folder("Support");
  }
  ~Usage() override { resetUsageState(); }
  void serveAt(const LoopbackServer& server) { env.serveAt(server); }
  std::string queueFile() const { return config.paths.support + "/telemetry-queue.json"; }
  // Gives all three settings the same answer: 1 is yes, 0 is no and -1 is never asked. A test that
  // wants them to differ changes single settings after this call.
  void consent(int32_t value) {
    config.settings.usageStats = value;
    config.settings.updateCheck = value;
    config.settings.crashReports = value;
  }
};

// Offers a release newer than the running 0.9.0 to the update check and accepts everything else.
// Searching backwards from position 0 can only match at the start, which makes rfind a prefix
// test.
std::string okEvents(const std::string& request) {
  if (request.rfind("GET /v1/latest", 0) == 0)
    return httpReply("200 OK",
                     R"({"version":"0.9.1","url":"https://example.invalid/d","notes":""})");
  return httpReply("200 OK", "{}");
}

TEST_F(Usage, OnlyConsentOneSendsAndKeepsTheQueue) {
  struct Case {
    const char* name;
    bool suppressed;
    int32_t consent;
  };
  // The first case has consent and is suppressed all the same, so it shows that suppression wins
  // over a yes.
  const Case cases[] = {
      {"suppressed", true, 1}, {"never asked", false, -1}, {"no", false, 0}, {"yes", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetUsageState();
    LoopbackServer server(okEvents);
    serveAt(server);
    // Set for the suppressed case alone and destroyed with the iteration, so the cases after it
    // run without the variable.
    std::optional<ScopedEnv> suppress;
    if (c.suppressed) suppress.emplace("TARVANE_SCRIPT", "x");
    const std::string kept = R"([{"name":"earlier","props":{},"t":5}])";
    home.file("Support/telemetry-queue.json", kept);
    consent(c.consent);

    const bool sender = prepareTelemetry(config);
    EXPECT_EQ(sender, c.consent == 1 && !c.suppressed);
    sendUsageAndCheckUpdate(0.0);
    uploadCrashReport("{}", {});  // the upload itself asks nobody; callers decide
    if (c.consent != 1 || c.suppressed) {
      EXPECT_FALSE(onlineFeatureAllowed(FeatureCrashReports));
      EXPECT_FALSE(onlineFeatureAllowed(FeatureUsageStats));
      EXPECT_FALSE(onlineFeatureAllowed(FeatureUpdateCheck));
      const std::vector<std::string> requests = server.requests();
      // The one request is the direct crash upload above; neither events nor an update check went
      // out. The assertion also guards requests[0].
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requestLine(requests[0]), "POST /v1/crash HTTP/1.1");
      EXPECT_EQ(latestRelease().version, "");
      // Not even in memory: switching on later sends nothing of the file.
      for (const Json& event : usageQueue()) EXPECT_NE(event["name"], "earlier");
      endTelemetrySession();
      // Without consent the file from the earlier run is removed, and ending the session writes no
      // new one.
      EXPECT_FALSE(fs::exists(queueFile()));
      continue;
    }
    EXPECT_TRUE(onlineFeatureAllowed(FeatureCrashReports));
    const std::vector<std::string> requests = server.requests();
    // Three calls reach the server in a fixed order: events, update check, crash report. The
    // checks below index the requests by that order.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requestLine(requests[0]), "POST /v1/events HTTP/1.1");
    const std::string body = bodyOf(requests[0]);
    const Json events = Json::parse(body);
    EXPECT_EQ(events.dump(), body);  // compact, keys sorted
    EXPECT_TRUE(
        std::regex_match(events["installId"].get<std::string>(), std::regex("[0-9a-f]{32}")));
    // The id is created on the way and kept in the settings, so later runs can send the same one.
    EXPECT_EQ(events["installId"], config.settings.installId);
    EXPECT_EQ(events["os"], "linux");
    EXPECT_EQ(events["version"], "0.9.0");
    // Events kept from the earlier run go ahead of this run's app_start.
    ASSERT_EQ(events["events"].size(), 2u);
    EXPECT_EQ(events["events"][0]["name"], "earlier");
    EXPECT_EQ(events["events"][1]["name"], "app_start");
    EXPECT_TRUE(events["events"][1]["props"].contains("previousSessionCrashed"));
    EXPECT_EQ(requestLine(requests[1]), "GET /v1/latest?version=0.9.0&os=linux HTTP/1.1");
    EXPECT_EQ(requestLine(requests[2]), "POST /v1/crash HTTP/1.1");
    EXPECT_EQ(latestRelease().version, "0.9.1");
    EXPECT_EQ(latestRelease().url, "https://example.invalid/d");
    EXPECT_FALSE(fs::exists(queueFile()));  // accepted
    endTelemetrySession();
    // The events already accepted do not come back: the file written at the end of the session
    // holds session_end and nothing else.
    const Json keptNow = Json::parse(fileText(queueFile()));
    ASSERT_EQ(keptNow.size(), 1u);
    EXPECT_EQ(keptNow[0]["name"], "session_end");
  }
}

// The queue kept between runs is read at start: one that is no readable
// file, or 64 GB of nothing, starts an empty queue at once.
TEST_F(Usage, SpecialQueueFilesStartAnEmptyQueueAtOnce) {
  // Without consent the queue file would not be taken up at all, and the inputs below would prove
  // nothing.
  consent(1);
  config.settings.installId = "0123456789abcdef0123456789abcdef";
  // The runs as another user reach the queue's place.
  fs::permissions(home.path, fs::perms(0755));
  TempFolder t;
  std::vector<SpecialInput> inputs = makeSpecialInputs(t, ".json");
  // The cast comes before the shift because 64 << 30 does not fit a 32-bit int.
  inputs.push_back({"64 GB sparse", makeSparseFile(t, "big.json", off_t(64) << 30), ""});
  for (const SpecialInput& input : inputs) {
    SCOPED_TRACE(input.name);
    resetUsageState();
    std::error_code ec;
    // Removes the link of the previous round, not the file it points to, so every input stays in
    // place. The error code keeps remove from throwing.
    fs::remove(queueFile(), ec);
    fs::create_symlink(input.path, queueFile());
    const auto started = std::chrono::steady_clock::now();
    // The names come back as one string with a space after each. Comparing the whole string shows
    // that app_start is there and that no other event joined it.
    const std::optional<std::string> names = asOtherUser([&] {
      prepareTelemetry(config);
      std::string text;
      for (const Json& event : usageQueue()) text += event["name"].get<std::string>() + " ";
      return text;
    });
    ASSERT_TRUE(names) << "cannot run as another user";
    EXPECT_EQ(*names, "app_start ");
    EXPECT_LT(std::chrono::steady_clock::now() - started, kRefusalBound);
  }
  // The target behind the link keeps its full size, so starting an empty queue did not truncate
  // it.
  EXPECT_EQ(fs::file_size(t / "big.json"), uint64_t(64) << 30);
}

TEST_F(Usage, RefusedEventsStayAndAcceptedOnesGo) {
  consent(1);
  // With the update check off, a send makes one request only, which the count of requests further
  // down relies on.
  config.settings.updateCheck = 0;
  home.file("Support/telemetry-queue.json", R"([{"name":"earlier","props":{},"t":5}])");
  {
    LoopbackServer refusing(httpReply("503 Service Unavailable", ""));
    serveAt(refusing);
    prepareTelemetry(config);
    // Taken after the start and before the send, so the comparison below shows that a refusal
    // leaves the file byte for byte as it was.
    const std::string before = fileText(queueFile());
    testing::internal::CaptureStderr();
    sendUsageAndCheckUpdate(0.0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("usage statistics not sent (503 ); kept for later\n"), std::string::npos)
        << err;
    EXPECT_EQ(fileText(queueFile()), before);
    // The two are earlier, from the file, and app_start.
    EXPECT_EQ(usageQueue().size(), 2u);
  }
  // An event queued while the request is under way stays queued.
  LoopbackServer accepting([](const std::string&) {
    // Runs while the sender waits for its reply. By then the queue holds three events, of which
    // two were sent; acceptance may remove just those two, so clearing the whole queue would lose
    // this one.
    queueUsageEvent("meanwhile", Json::object());
    return httpReply("200 OK", "");
  });
  serveAt(accepting);
  sendUsageAndCheckUpdate(0.0);
  EXPECT_EQ(accepting.requests().size(), 1u);
  EXPECT_FALSE(fs::exists(queueFile()));
  const Json left = usageQueue();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["name"], "meanwhile");
}

TEST_F(Usage, BrokenQueueFilesStartEmpty) {
  consent(1);
  // The file must hold a JSON array. An object, cut-off text and a bare number are each dropped
  // without failing the start, which still queues app_start.
  for (const char* text : {R"({"name":"x"})", "[{\"name\":", "", "42"}) {
    SCOPED_TRACE(text);
    resetUsageState();
    home.file("Support/telemetry-queue.json", text);
    prepareTelemetry(config);
    const Json queue = usageQueue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0]["name"], "app_start");
  }
}

TEST_F(Usage, TheThousandAndFirstEventDropsTheOldest) {
  // Nothing calls prepareTelemetry here, so no app_start takes a place. The queue holds 1000
  // events: e1000 pushes out e0, and e1 becomes the front.
  for (int i = 0; i < 1001; ++i) queueUsageEvent("e" + std::to_string(i), Json::object());
  const Json queue = usageQueue();
  ASSERT_EQ(queue.size(), 1000u);
  EXPECT_EQ(queue.front()["name"], "e1");
  EXPECT_EQ(queue.back()["name"], "e1000");
}

TEST_F(Usage, SuppressedRunsCountNothing) {
  // Set before the start, and with consent given, so the variable alone accounts for the empty
  // queue and the missing counters.
  ScopedEnv hiddenRun{"TARVANE_HIDDEN", "1"};
  consent(1);
  prepareTelemetry(config);
  countUsage("tool.road", 3);
  sampleFrameTime(16.0);
  EXPECT_TRUE(usageQueue().empty());
  EXPECT_EQ(usagePreviewText().find("thisSessionSoFar"), std::string::npos);
}

TEST_F(Usage, PreviewShowsCountersOnlyOnceThereAreSome) {
  prepareTelemetry(config);
  const Json before = Json::parse(usagePreviewText());
  EXPECT_FALSE(before.contains("thisSessionSoFar"));
  EXPECT_EQ(before["os"], "linux");
  EXPECT_EQ(before["events"].size(), 1u);
  countUsage("tool.road", 2);
  countUsage("tool.road", 1);
  const Json after = Json::parse(usagePreviewText());
  // Counts under one name add up: 2 and 1 become 3.
  EXPECT_EQ(after["thisSessionSoFar"], Json({{"tool.road", 3}}));
}

TEST_F(Usage, SessionEndReportsFrames) {
  consent(1);
  prepareTelemetry(config);
  // With a single sample all three percentiles are that sample, reported as 16.7. The expected
  // value goes through float because 16.7f widened to double is not the double 16.7.
  sampleFrameTime(16.66);
  endTelemetrySession();
  Json queue = Json::parse(fileText(queueFile()));
  Json frames = queue.back()["props"]["frames"];
  EXPECT_EQ(frames["count"], 1);
  for (const char* p : {"p50", "p95", "p99"}) EXPECT_EQ(frames[p], double(16.7f)) << p;

  // Begins a second session on the same folder. The file still holds events of the first, so the
  // checks below read the last entry.
  resetUsageState();
  prepareTelemetry(config);
  // Adds 300 rounds of 0 to 99 ms. The count must stay exact at this number of samples.
  for (int i = 0; i < 30000; ++i) sampleFrameTime(double(i % 100));
  endTelemetrySession();
  queue = Json::parse(fileText(queueFile()));
  frames = queue.back()["props"]["frames"];
  EXPECT_EQ(frames["count"], 30000);
  // Nothing was counted in this session, and the field is still present as an empty object.
  EXPECT_EQ(queue.back()["props"]["counts"], Json::object());
}

TEST_F(Usage, CrashBodyIsFreeOfTheHomeFolderAndOfBrokenText) {
  // The closing byte opens a two-byte UTF-8 character whose second byte is absent, as when a
  // report is cut off. Parsing rejects invalid UTF-8, so the body must have been repaired before
  // it was written.
  const std::string report = home.file(
      "Support/Crashes/crash-1.txt", "crash: SIGSEGV\nopened " + home.str() + "/maps/a.json\n\xC3");
  const std::string body = crashReportBody(report);
  const Json parsed = Json::parse(body);  // valid UTF-8 despite the cut character
  // Searches the whole body, not just the report field, so the home folder may not slip in through
  // another field either.
  EXPECT_EQ(body.find(home.str()), std::string::npos);
  EXPECT_NE(parsed["report"].get<std::string>().find("opened ~/maps/a.json"), std::string::npos);
  EXPECT_EQ(parsed["os"], "linux");
  EXPECT_EQ(parsed["installId"], "");  // before the start
}

// Each report goes with the log of the run that crashed, written beside it.
TEST_F(Usage, CrashBodyCarriesTheCrashedRunsOwnLog) {
  // The log is found through the report's name: crash-2.txt goes with crash-2.log in the same
  // folder.
  const std::string report = home.file("Support/Crashes/crash-2.txt", "crash: abort\n");
  home.file("Support/Crashes/crash-2.log", "the run beside it\n");
  EXPECT_EQ(Json::parse(crashReportBody(report))["log"], "the run beside it\n");
}

// A link put in place of the report or its log is not followed: the body
// would carry whatever file it names off the machine.
TEST_F(Usage, CrashBodyFollowsNoLink) {
  const std::string secret = home.file("secret.txt", "not for the report\n");
  // Crash 3 is a real report with a linked log, crash 4 is itself a link. In both cases the body
  // is still built, with the linked part left blank.
  const std::string report = home.file("Support/Crashes/crash-3.txt", "crash: abort\n");
  std::filesystem::create_symlink(secret, home / "Support/Crashes/crash-3.log");
  std::filesystem::create_symlink(secret, home / "Support/Crashes/crash-4.txt");
  EXPECT_EQ(Json::parse(crashReportBody(report))["log"], "");
  EXPECT_EQ(Json::parse(crashReportBody(home / "Support/Crashes/crash-4.txt"))["report"], "");
}

TEST(WebApi, NewerVersions) {
  // The running version is 0.9.0. Parts compare as numbers, so 0.10.0 is newer because 10 exceeds
  // 9, although it sorts lower as text. A lone 1 wins on its first part, and text that is no
  // version is never newer.
  const std::pair<const char*, bool> cases[] = {{"0.10.0", true}, {"1", true},      {"0.9.1", true},
                                                {"0.9.0", false}, {"0.8.9", false}, {"abc", false},
                                                {"", false}};
  for (const auto& [text, newer] : cases) EXPECT_EQ(isNewerVersion(text), newer) << text;
}

TEST(WebApi, UserPathsBecomeTilde) {
  struct Case {
    std::optional<std::string> profile, home;
    std::string in, out;
  };
  // With a profile folder set, its last part is replaced on its own too, which turns
  // /home/tester/b into /home/~/b. A home of / must replace nothing, or every slash would become a
  // tilde. With neither variable set the text stays as it is.
  const Case cases[] = {
      {std::nullopt, "/home/tester", "/home/tester/b and /home/testerx", "~/b and ~x"},
      {"C:\\Users\\tester", "/home/other",
       "C:\\Users\\tester\\Documents\\a.json and /home/tester/b",
       "~\\Documents\\a.json and /home/~/b"},
      {std::nullopt, "/", "/etc/passwd", "/etc/passwd"},
      {std::nullopt, std::nullopt, "/home/tester", "/home/tester"},
  };
  for (const Case& c : cases) {
    // Both variables are controlled in every case, so the folders of whoever runs the tests cannot
    // affect the result.
    ScopedEnv profile("USERPROFILE", c.profile);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(scrubUserPaths(c.in), c.out) << c.in;
  }
}

TEST(WebApi, PrefixesKeepWholeCharacters) {
  // The literal is split before c because a hex escape takes every hex digit that follows, and c
  // is one.
  const std::string text =
      "ab\xC3\xA9"
      "c\xE2\x82\xAC";  // "abéc€"
  // The characters start at bytes 0, 1, 2, 4 and 5, and the text is 8 bytes long. A limit of 3
  // would cut the two-byte character, so the prefix ends at 2; a limit of 6 falls inside the
  // three-byte one and ends at 5.
  const std::pair<size_t, std::string> cases[] = {{2, "ab"},
                                                  {3, "ab"},
                                                  {4, "ab\xC3\xA9"},
                                                  {6,
                                                   "ab\xC3\xA9"
                                                   "c"},
                                                  {8, text},
                                                  {100, text}};
  for (const auto& [bytes, prefix] : cases) EXPECT_EQ(utf8Prefix(text, bytes), prefix) << bytes;
}

TEST(WebApi, BaseAndTails) {
  {
    ScopedEnv api("TARVANE_API", "");
    EXPECT_EQ(apiBase(), kBuiltInApiBase);
    // The .invalid domain is reserved and never resolves, so a run on the built-in base reaches no
    // real host.
    EXPECT_NE(std::string(kBuiltInApiBase).find(".invalid"), std::string::npos);
  }
  ScopedEnv api("TARVANE_API", "http://127.0.0.1:9");
  EXPECT_EQ(apiBase(), "http://127.0.0.1:9");
  TempFolder t;
  const std::string file = t.file("f.txt", "0123456789");
  // The limit counts bytes from the end: 4 of the ten keep 6789, and a limit beyond the size
  // returns the whole file.
  EXPECT_EQ(fileTail(file, 4), "6789");
  EXPECT_EQ(fileTail(file, 40), "0123456789");
  EXPECT_EQ(fileTail(t / "missing", 4), "");
}

}  // namespace
}  // namespace tarvane
