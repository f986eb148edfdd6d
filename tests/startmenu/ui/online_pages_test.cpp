/*
 * Checks the start screen's parts that deal with online features, settings and credits: recovery
 * and update cards, crash report uploads, the Settings page and the About page. A fixture draws
 * the menu over a temporary home and sends its requests to a server on the same machine, whose
 * recorded requests show what left the program. Settings are checked both in memory and by reading
 * the settings file again. Usage state is shared by the whole process, so it is reset around each
 * test, and consent has to be set before telemetry is prepared from the config.
 */
#include <assimp/version.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "diag/child_process.h"
#include "diag/diagnostics.h"
#include "kit/ui/theme.h"
#include "online/usage.h"
#include "shell/user_paths.h"
#include "startmenu/ui/start_menu.h"
#include "support/loopback_server.h"
#include "support/temp_folder.h"
#include "support/ui_fixture.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

// The start screen over a temporary home, tall enough to show every page
// whole, with the web API on a loopback server and usage statistics reset.
struct OnlinePages : testing::Test, UiFixture {
  // First, because the environment below is built from its path, and destroyed last for the same
  // reason.
  TempFolder home;
  AppConfig config;
  MenuState state;
  AppAction last;
  std::unique_ptr<StartMenu> menu;
  OnlineRunEnv env{home.str()};

  OnlinePages() {
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 1600.0f);
    ui.buildFonts();
    applyTheme(true, false);
    config.paths.root = home.folder("root");
    config.paths.maps = home.folder("Documents/Maps");
    config.paths.projects = home.folder("Documents/Projects");
    config.paths.mapFolders = {config.paths.maps};
    config.paths.projectFolders = {config.paths.projects};
    config.paths.support = home.folder("Support");
    config.paths.previews = home / "Support/Previews";
    config.paths.autosave = home.folder("Support/Autosave");
    // The usage state outlives a test, so without a reset here and in the destructor one test's
    // update answer could show up in the next.
    resetUsageState();
  }
  ~OnlinePages() override { resetUsageState(); }
  void open() { menu = std::make_unique<StartMenu>(&config); }
  void drawFrame() override {
    const AppAction a = menu->draw(state);
    if (a.type != ActionNone) last = a;
  }
  // Sets all three consents alike: -1 is never asked, 0 is no and 1 is yes.
  void consent(int32_t value) {
    config.settings.usageStats = config.settings.updateCheck = config.settings.crashReports = value;
  }
  // The update check answering with this body, run through the sender.
  void answerUpdate(const std::string& body) {
    // The server lives just for this call, so the reply must have arrived when the send returns.
    // The address and the consent are set first, as preparing and sending depend on them.
    LoopbackServer server(httpReply("200 OK", body));
    env.serveAt(server);
    config.settings.updateCheck = 1;
    prepareTelemetry(config);
    sendUsageAndCheckUpdate(0.0);
  }
  // The page's child window (not a child inside it, such as a text field's).
  static const ImGuiWindow* pageWindow() {
    for (const ImGuiWindow* w : GImGui->Windows) {
      const std::string name = w->Name;
      // "##start/" is 8 characters long, so a search from 9 skips that slash. Another slash
      // further on means a child inside the page, which is passed over.
      if (name.rfind("##start/##content", 0) == 0 && name.find('/', 9) == std::string::npos)
        return w;
    }
    return nullptr;
  }
  // The page's item of that path below the content window, found by
  // sweeping one column near the page's left edge.
  std::optional<ImVec2> findOnPage(const std::string& item, float dx = 12.0f) {
    // Draws once first, so that the window and its size belong to the page now chosen.
    frame();
    const ImGuiWindow* content = pageWindow();
    if (!content) return std::nullopt;
    const ImGuiID id = idOf(std::string(content->Name) + "/" + item);
    // One column is enough, as most items start at the left edge. A larger dx reaches items
    // further right, such as 162 for the second theme choice.
    const float x = content->Pos.x + content->WindowPadding.x + dx;
    for (float y = content->Pos.y + 2.0f; y < content->Pos.y + content->Size.y; y += 4.0f) {
      frameAt(ImVec2(x, y));
      if (GImGui->HoveredId == id) return ImVec2(x, y);
    }
    return std::nullopt;
  }
  // Returns false without clicking when the sweep does not find the item, so callers assert on it.
  bool clickOnPage(const std::string& item, float dx = 12.0f) {
    const std::optional<ImVec2> at = findOnPage(item, dx);
    if (!at) return false;
    click(*at);
    return true;
  }
  std::string settingsFile() const { return config.paths.settingsFile(); }
};

TEST_F(OnlinePages, RecoveryCardNamesTheMapAndDiscardHandsTheAction) {
  const std::string recovered = home.file("Support/Autosave/recovered.json", "{}");
  // The note beside the recovered file holds the path of the map it came from; the card takes the
  // name "Harbour" from there.
  home.file("Support/Autosave/recovered.txt", home / "Documents/Maps/Harbour.json");
  // 300 seconds back, which the card words as 5 minutes.
  fs::last_write_time(recovered, fs::file_time_type::clock::now() - std::chrono::seconds(300));
  open();
  frame();
  EXPECT_NE(drawn().find("Unsavedchangescanberestored"), std::string::npos) << drawn();
  EXPECT_NE(drawn().find("Tarvaneclosedbefore\"Harbour\"wassaved.Autosaved5minutesago."),
            std::string::npos)
      << drawn();
  // The Discard button sits at the card's right: sweep its row.
  const ImGuiWindow* content = pageWindow();
  ASSERT_NE(content, nullptr);
  const ImGuiID discard = idOf(std::string(content->Name) + "/recovery0/discard/##b");
  std::optional<ImVec2> at;
  // Stops at the first hit, since the loop also tests at. The column lies 60 px in from the right
  // padding, inside the Discard button.
  for (float y = content->Pos.y; y < content->Pos.y + 500.0f && !at; y += 6.0f) {
    frameAt(ImVec2(content->Pos.x + content->Size.x - content->WindowPadding.x - 60.0f, y));
    if (GImGui->HoveredId == discard) at = ImVec2(ImGui::GetIO().MousePos);
  }
  ASSERT_TRUE(at.has_value());
  // Restore sits 118 px left of Discard; the shell removes the files later.
  last = {};
  click(ImVec2(at->x - 118.0f, at->y));
  EXPECT_EQ(last.type, ActionRestore);
  EXPECT_EQ(last.path, recovered);
  // Restore hands out its action but keeps the card, unlike Discard below.
  EXPECT_EQ(menu->library.recoveries.size(), 1u);
  last = {};
  moveTo(*at);
  // Pressed and released in two frames by hand, since ImGui buttons act on release. The checks
  // then see the state right after that frame.
  ImGui::GetIO().MouseDown[0] = true;
  frame();
  ImGui::GetIO().MouseDown[0] = false;
  frame();
  EXPECT_EQ(last.type, ActionDiscardRecovery);
  EXPECT_EQ(last.path, recovered);
  EXPECT_TRUE(menu->library.recoveries.empty());
  frame();
  EXPECT_EQ(drawn().find("Unsavedchangescanberestored"), std::string::npos);

  // An unreadable note names no map.
  fs::remove(home / "Support/Autosave/recovered.txt");
  // The recovered file is still on disk, as Discard just took the card off the list. A new scan
  // therefore finds it again, now without its note.
  menu->rescan();
  frame();
  EXPECT_NE(drawn().find("Tarvaneclosedbeforeanunsavedmapwassaved."), std::string::npos);
}

TEST_F(OnlinePages, UpdateCardOnlyForNewerReleases) {
  const std::string notes300(300, 'n');
  struct Case {
    std::string body;
    std::vector<std::string> shown;  // empty: no card
  };
  // Compared with the running 0.9.0: a higher version gives a card, while the same or an empty one
  // gives none. Of the 300 letters of notes 110 are shown, so a run of 111 must not appear.
  const Case cases[] = {
      {R"({"version":"0.9.1"})", {"Tarvane0.9.1isavailable", "Youhave0.9.0.", "Download"}},
      {R"({"version":"0.9.0","notes":"x"})", {}},
      {R"({"version":"","url":"https://a.invalid"})", {}},
      {R"({"version":"1.0.0","notes":")" + notes300 + "\"}",
       {"Tarvane1.0.0isavailable", std::string(110, 'n') + "Download"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Forgets the previous case's answer, which would otherwise still be there for a case that
    // expects no card.
    resetUsageState();
    answerUpdate(c.body);
    open();
    frame();
    const std::string text = drawn();
    if (c.shown.empty()) {
      EXPECT_EQ(text.find("isavailable"), std::string::npos);
    } else {
      EXPECT_EQ(text.find(std::string(111, 'n')), std::string::npos);
    }
    for (const std::string& part : c.shown) EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

// Crash texts of earlier runs in a fresh crash folder, sent by the first
// start-screen frame; in a child process, as diagnostics start once.
TEST_F(OnlinePages, CrashReportsLeaveOnlyWithConsent) {
  struct Case {
    const char* name;
    bool suppressed;
    int32_t consent;
    int reports;
    size_t sent;
  };
  // Consent is 1 in the suppressed case too, so the variable alone has to stop the upload there.
  // The last case has more reports than are sent at once: 5 waiting, 3 sent.
  const Case cases[] = {{"suppressed", true, 1, 2, 0},
                        {"never asked", false, -1, 2, 0},
                        {"no", false, 0, 2, 0},
                        {"yes", false, 1, 2, 2},
                        {"five", false, 1, 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder support;
    LoopbackServer server(httpReply("200 OK", "{}"));
    env.serveAt(server);
    const ChildRun run = runInChild([&] {
      std::optional<ScopedEnv> suppress;
      // Set inside the child, so the variable does not reach the later cases.
      if (c.suppressed) suppress.emplace("TARVANE_HIDDEN", "1");
      initDiagnostics(support.str());
      for (int i = 0; i < c.reports; ++i) {
        // The text names the temporary home so that the requests can be checked for it: the path
        // must arrive as "~/a.json".
        const std::string path = support.file(
            "Crashes/crash-" + std::to_string(i) + ".txt",
            "crash: SIGSEGV report-" + std::to_string(i) + "\nmap " + home.str() + "/a.json\n");
        // Higher numbers are newer: report 0 is dated 10 hours back and report 4 is dated 6 hours
        // back.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(10 - i));
      }
      config.paths.support = support.str();
      consent(c.consent);
      resetUsageState();
      // Comes after the consent and the reset, and before the first frame, which is what starts
      // the uploads.
      prepareTelemetry(config);
      open();
      frame();
      frame();
      // The uploads run on threads of their own: wait for their log lines.
      for (int wait = 0; wait < 500; ++wait) {
        const std::string log = readText(logFilePath());
        size_t lines = 0;
        for (size_t at = log.find("crash report "); at != std::string::npos;
             at = log.find("crash report ", at + 1))
          ++lines;
        if (lines >= c.sent) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return 0;
    });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> requests = server.requests();
    // Compared exactly, so a report sent twice or without consent fails here.
    ASSERT_EQ(requests.size(), c.sent);
    for (const std::string& r : requests) {
      EXPECT_EQ(r.rfind("POST /v1/crash HTTP/1.1\r\n", 0), 0u);
      EXPECT_EQ(r.find(home.str()), std::string::npos);
      EXPECT_NE(r.find("map ~/a.json"), std::string::npos);
    }
    // Newest first: the three newest go out, the two oldest are only moved.
    if (c.reports == 5) {
      for (const std::string& r : requests) {
        for (const char* old : {"report-0", "report-1"}) {
          EXPECT_EQ(r.find(old), std::string::npos) << old;
        }
      }
    }
    size_t waiting = 0, handled = 0;
    for (int i = 0; i < c.reports; ++i) {
      const std::string name = "crash-" + std::to_string(i) + ".txt";
      // exists() adds 0 or 1, so the two sums count the files in each place.
      waiting += fs::exists(support / ("Crashes/" + name));
      handled += fs::exists(support / ("Crashes/handled/" + name));
    }
    // With consent all reports leave the waiting folder, whether sent or not: of five, 3 are sent
    // and 5 end in handled. Without it they all stay where they were.
    EXPECT_EQ(waiting, c.sent > 0 ? 0u : size_t(c.reports));
    EXPECT_EQ(handled, c.sent > 0 ? size_t(c.reports) : 0u);
  }
}

TEST_F(OnlinePages, SettingsPageSavesOnlyChanges) {
  open();
  menu->setPage(PageSettings);
  frame();
  const std::string text = drawn();
  for (const char* part :
       {"Settings", "Preferencesaresavedautomatically.", "Appearance", "Privacyandonlinefeatures",
        "Nothingissentunlessyouswitchitonbelow.", "Checkforupdates", "Sendusagestatistics",
        "Sendcrashreports", "Showwhatissent", "Privacypolicy", "Storage", "Clearpreviewcache"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  for (const char* part : {"Currentlynotloaded:", "stayon", "Thefullreleaseasksfirst"})
    EXPECT_EQ(text.find(part), std::string::npos) << part;

  // The revision goes up by one for each real change of look, so the checks below count from this
  // value.
  const int32_t revision = config.settings.themeRevision;
  ASSERT_TRUE(clickOnPage("theme/Dark"));
  EXPECT_FALSE(fs::exists(settingsFile()));  // the current look: nothing to write
  EXPECT_EQ(config.settings.themeRevision, revision);
  // This is the first change, so the settings file, absent until now, must appear.
  ASSERT_TRUE(clickOnPage("theme/Light", 162.0f));
  EXPECT_FALSE(config.settings.darkMode);
  EXPECT_EQ(config.settings.themeRevision, revision + 1);
  EXPECT_TRUE(fs::exists(settingsFile()));

  ASSERT_TRUE(clickOnPage("bp/Dark"));
  EXPECT_TRUE(config.settings.blueprintDark);
  EXPECT_EQ(config.settings.themeRevision, revision + 2);

  // The same link opens and closes the preview; its text changes, but its ID does not, so one path
  // finds it both times.
  ASSERT_TRUE(clickOnPage("sentpreview/##link"));
  frame();
  EXPECT_NE(drawn().find("\"version\":\"0.9.0\""), std::string::npos);
  EXPECT_NE(drawn().find("Hidewhatissent"), std::string::npos);
  ASSERT_TRUE(clickOnPage("sentpreview/##link"));
  frame();
  EXPECT_EQ(drawn().find("\"version\":\"0.9.0\""), std::string::npos);

  ASSERT_TRUE(clickOnPage("clearcache/##b"));
  EXPECT_EQ(menu->toastText, "Preview cache cleared");
  EXPECT_FALSE(menu->toastIsError);
}

TEST_F(OnlinePages, SlidersStayInTheirRanges) {
  open();
  menu->setPage(PageSettings);
  struct Case {
    const char* item;
    // A pointer to member, so one loop can read the same setting from the live config and from the
    // saved file.
    float Settings::*value;
    float low, high;
  };
  const Case cases[] = {{"Fog", &Settings::fog, 0.0f, 4.0f},
                        {"Sun direction", &Settings::sunAzimuth, 0.0f, 360.0f},
                        {"Sun height", &Settings::sunElevation, 3.0f, 89.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const std::optional<ImVec2> at = findOnPage(c.item);
    ASSERT_TRUE(at.has_value());
    // Drags far past both ends of the slider, so the value must stop at low and then at high.
    for (const float dx : {-2000.0f, 2000.0f}) {
      // Press, move and release each need a frame of their own, because the slider must be active
      // before the mouse moves away. The file is read after the release.
      frameAt(*at, true);
      frameAt(ImVec2(at->x + dx, at->y), true);
      frameAt(ImVec2(at->x + dx, at->y), false);
      EXPECT_EQ(config.settings.*c.value, dx < 0.0f ? c.low : c.high);
      Settings saved;
      ASSERT_TRUE(saved.read(settingsFile()));
      EXPECT_EQ(saved.*c.value, config.settings.*c.value);
    }
  }
}

TEST_F(OnlinePages, PrivacySwitchesSaveAtOnce) {
  prepareTelemetry(config);
  open();
  menu->setPage(PageSettings);
  struct Case {
    const char* item;
    int32_t Settings::*value;
    OnlineFeature feature;
  };
  const Case cases[] = {{"crashreports/##tog", &Settings::crashReports, FeatureCrashReports},
                        {"updatecheck/##tog", &Settings::updateCheck, FeatureUpdateCheck},
                        {"usagestats/##tog", &Settings::usageStats, FeatureUsageStats}};
  // The sender a switch starts may ask: only the loopback server answers.
  LoopbackServer server(httpReply("503 Service Unavailable", ""));
  env.serveAt(server);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Never asked counts as not allowed. The first click goes from -1 to 1 and the second from 1
    // to 0, and each step must reach the file at once.
    EXPECT_EQ(config.settings.*c.value, -1);
    EXPECT_FALSE(onlineFeatureAllowed(c.feature));
    ASSERT_TRUE(clickOnPage(c.item));
    EXPECT_EQ(config.settings.*c.value, 1);
    EXPECT_TRUE(onlineFeatureAllowed(c.feature));
    Settings saved;
    ASSERT_TRUE(saved.read(settingsFile()));
    EXPECT_EQ(saved.*c.value, 1);
    ASSERT_TRUE(clickOnPage(c.item));
    EXPECT_EQ(config.settings.*c.value, 0);
    EXPECT_FALSE(onlineFeatureAllowed(c.feature));
    ASSERT_TRUE(saved.read(settingsFile()));
    EXPECT_EQ(saved.*c.value, 0);
  }
  // A sender started by a switch ends before the server does.
  for (int i = 0; i < 500 && usageSenderRunning(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(usageSenderRunning());
}

TEST_F(OnlinePages, AboutCreditsWhatIsLinked) {
  open();
  menu->setPage(PageAbout);
  frame();
  // Nothing is put into the temporary root, so the notices file cannot be found and the button has
  // to report that.
  ASSERT_TRUE(clickOnPage("notices/##b"));
  EXPECT_EQ(menu->toastText, "THIRD_PARTY_NOTICES.md is missing from this installation.");
  EXPECT_TRUE(menu->toastIsError);

  std::vector<std::string> names;
  for (const SoftwareCredit& row : softwareCreditRows()) names.push_back(row.name);
  // Returns the first credit that begins with this text, or an empty string. Comparing the whole
  // name then checks the version behind it.
  const auto named = [&](const std::string& start) {
    for (const std::string& n : names)
      if (n.rfind(start, 0) == 0) return n;
    return std::string();
  };
  int major = 0, minor = 0, revision = 0;
  // Asks the library itself instead of using the header's macros, which would give the version
  // compiled against.
  glfwGetVersion(&major, &minor, &revision);
  const std::string assimp = std::to_string(aiGetVersionMajor()) + "." +
                             std::to_string(aiGetVersionMinor()) + "." +
                             std::to_string(aiGetVersionPatch());
  // The versions named are those of the libraries the program runs with.
  EXPECT_EQ(named("GLFW "), "GLFW " + std::to_string(major) + "." + std::to_string(minor) + "." +
                                std::to_string(revision));
  EXPECT_EQ(named("Dear ImGui "), std::string("Dear ImGui ") + ImGui::GetVersion());
  EXPECT_EQ(named("Open Asset Import Library"), "Open Asset Import Library (assimp) " + assimp);
  EXPECT_EQ(named("zlib "), std::string("zlib ") + zlibVersion());
  EXPECT_EQ(named("libcurl "),
            std::string("libcurl ") + curl_version_info(CURLVERSION_NOW)->version);
  EXPECT_FALSE(named("pugixml ").empty());
  EXPECT_EQ(named("libOpenDRIVE"), "");
  for (const SoftwareCredit& row : softwareCreditRows()) {
    if (row.name == "Open Sans typeface") {
      EXPECT_EQ(row.licence, "Apache 2.0");
    }
  }
}

TEST_F(OnlinePages, AboutTablesAreAtMostNineHundredPixelsWide) {
  open();
  menu->setPage(PageAbout);
  // 232 px of sidebar and 40 px of padding on each side around the page.
  const std::pair<float, float> cases[] = {{1600.0f, 900.0f}, {232.0f + 80.0f + 600.0f, 600.0f}};
  for (const auto& [display, width] : cases) {
    ImGui::GetIO().DisplaySize = ImVec2(display, 1200.0f);
    // The size changes between cases, so a second frame lets the layout settle before the tables
    // are measured.
    frame();
    frame();
    const ImGuiWindow* content = pageWindow();
    ASSERT_NE(content, nullptr);
    for (const char* table : {"assets", "software"}) {
      const ImGuiTable* t = ImGui::TableFindByID(idOf(std::string(content->Name) + "/" + table));
      ASSERT_NE(t, nullptr) << table;
      EXPECT_FLOAT_EQ(t->OuterRect.GetWidth(), width) << table << " at " << display;
    }
  }
}

TEST_F(OnlinePages, AssetRowsFollowTheirLicence) {
  // The CC0 pack has a credit line that must not be shown, while the CC-BY pack's line must be.
  // The last pack ends in false, and its whole row is left out.
  const std::vector<AssetPack> packs = {
      {"free", "Free pack", "Ann", "CC0 1.0 (public domain)", "https://a.invalid", "", "Say Ann",
       true},
      {"plain", "Plain pack", "Bob", "CC-BY 4.0", "", "", "Models by Bob", true},
      {"hidden", "Hidden pack", "Cy", "Unverified", "", "", "", false},
  };
  ImGui::GetIO().DisplaySize = ImVec2(900.0f, 300.0f);
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900.0f, 300.0f));
    ImGui::Begin("credits");
    // assetCredits adds rows to a table that is already open, so the caller has to begin and end
    // it.
    if (ImGui::BeginTable("assets", 3)) {
      assetCredits(packs);
      ImGui::EndTable();
    }
    ImGui::End();
  };
  // Passes its own drawing function, because no menu is opened in this test and drawFrame would
  // use a null pointer.
  frame(draw);
  const std::string text = drawn();
  for (const char* part : {"Freepack", "Ann", "Plainpack", "ModelsbyBob", "Bob", "CC-BY4.0"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  for (const char* part : {"SayAnn", "Hiddenpack", "Cy"})
    EXPECT_EQ(text.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace tarvane
