/*
 * Checks moving items to the trash, opening them with the desktop's program and showing them in
 * the file manager, using real files and processes in scratch folders. The trash tests point
 * XDG_DATA_HOME into a temporary folder and read back the stored item and its .trashinfo record.
 * The other tests create a FakeDesktop before the call under test, so that scripts on PATH record
 * the arguments, and then wait for that record.
 */
#include "shell/shell_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// without an exception.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "a%20b" gives "a b". A % with fewer than two characters after it is copied as it stands, while
// one such as "%zz" makes std::stoi throw.
std::string percentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The search text is six characters long, newline included, so the value starts at at + 6. On a
// last line without a newline, end is npos and the huge length makes substr run to the end of the
// text.
std::string trashInfoPath(const std::string& info) {
  const size_t at = info.find("\nPath=");
  if (at == std::string::npos) return {};
  const size_t end = info.find('\n', at + 1);
  return percentDecoded(info.substr(at + 6, end - at - 6));
}

TEST(MoveToRecycleBin, LandsInTheHomeTrashUnderAFreeName) {
  TempFolder t;
  ScopedEnv data("XDG_DATA_HOME", t / "d");
  const std::string first = t.file("work/Ring road.json", "one");
  std::string error = "untouched";
  ASSERT_TRUE(moveToRecycleBin(first, &error));
  EXPECT_EQ(error, "untouched");
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(readAll(t / "d/Trash/files/Ring road.json"), "one");
  const std::string info = readAll(t / "d/Trash/info/Ring road.json.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u);
  EXPECT_EQ(trashInfoPath(info), first);
  EXPECT_NE(info.find("\nDeletionDate="), std::string::npos);

  // A second item of the same name takes another name; the first stays.
  t.file("work/Ring road.json", "two");
  // The "./" must be gone from the record, which is compared with the plain path below.
  ASSERT_TRUE(moveToRecycleBin(t / "work/./Ring road.json"));
  EXPECT_EQ(readAll(t / "d/Trash/files/Ring road.json"), "one");
  int infos = 0;
  for (const auto& e : fs::directory_iterator(t / "d/Trash/info")) {
    ++infos;
    const std::string name = e.path().filename().string();
    if (name == "Ring road.json.trashinfo") continue;
    // Cutting off ".trashinfo" leaves the name of the stored item, so the test need not know how a
    // free name is formed.
    const std::string stored = name.substr(0, name.size() - std::string(".trashinfo").size());
    EXPECT_EQ(readAll(fs::path(t / "d/Trash/files") / stored), "two");
    EXPECT_EQ(trashInfoPath(readAll(e.path())), first);
  }
  EXPECT_EQ(infos, 2);

  // A folder goes whole.
  t.file("work/Project/project.json", "{}");
  ASSERT_TRUE(moveToRecycleBin(t / "work/Project"));
  EXPECT_TRUE(fs::exists(t / "d/Trash/files/Project/project.json"));
}

TEST(MoveToRecycleBin, AMissingPathIsRefused) {
  TempFolder t;
  ScopedEnv data("XDG_DATA_HOME", t / "d");
  std::string error;
  EXPECT_FALSE(moveToRecycleBin(t / "nothing here.json", &error));
  EXPECT_EQ(error, "the Recycle Bin refused it (error 2)");
  EXPECT_FALSE(moveToRecycleBin(t / "nothing here.json"));  // no error text wanted
  EXPECT_FALSE(fs::exists(t / "d/Trash/info/nothing here.json.trashinfo"));
}

// Stand-ins for xdg-open and gdbus first on PATH: each writes its arguments,
// one per NUL, to <name>.args; gdbus exits with GDBUS_EXIT.
struct FakeDesktop {
  // Declared first because the next member builds PATH from this folder. Members are destroyed in
  // reverse, so the folder also outlives both variables.
  TempFolder bin;
  // The old PATH stays behind the scratch folder, since the scripts still need mv.
  ScopedEnv path{"PATH", bin.str() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
  ScopedEnv exitCode{"GDBUS_EXIT", std::string("0")};

  FakeDesktop() {
    for (const char* name : {"xdg-open", "gdbus"}) {
      const std::string log = bin / (std::string(name) + ".args");
      // The arguments collect in a .part file that is renamed after the loop, so a visible .args
      // file is complete. A run without arguments leaves no record.
      const std::string script = bin.file(
          name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '" + log +
                    ".part'; done\n" + "mv '" + log + ".part' '" + log + "'\n" +
                    (std::string(name) == "gdbus" ? "exit \"$GDBUS_EXIT\"\n" : "exit 0\n"));
      chmod(script.c_str(), 0755);
    }
  }
  // The arguments of the program's run, once it has ended its record.
  std::vector<std::string> arguments(const char* name) const {
    const fs::path log = bin / (std::string(name) + ".args");
    // Waits up to about 2000 x 5 ms = 10 s. After that the missing file reads as empty and the
    // result is an empty list.
    for (int i = 0; i < 2000 && !fs::exists(log); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> out;
    std::stringstream in(readAll(log));
    std::string a;
    while (std::getline(in, a, '\0')) out.push_back(a);
    return out;
  }
};

const char* kAwkwardName = "my maps/it's \"odd\" $(touch pwned) & more.json";

TEST(ShellPrograms, OpenWithShellPassesOneArgument) {
  FakeDesktop desktop;
  TempFolder t;
  const std::string file = t.file(kAwkwardName);
  openWithShell(file);
  EXPECT_EQ(desktop.arguments("xdg-open"), std::vector<std::string>{file});
  EXPECT_FALSE(fs::exists(t / "my maps/pwned"));
}

TEST(ShellPrograms, OpenWithShellKeepsAddresses) {
  FakeDesktop desktop;
  openWithShell("https://example.org/a b?q=1");
  EXPECT_EQ(desktop.arguments("xdg-open"), std::vector<std::string>{"https://example.org/a b?q=1"});
}

TEST(ShellPrograms, RevealAsksTheFileManagerForTheEncodedUri) {
  FakeDesktop desktop;
  TempFolder t;
  const std::string file = t.file(kAwkwardName);
  revealInExplorer(file);
  const std::vector<std::string> args = desktop.arguments("gdbus");
  ASSERT_GE(args.size(), 3u);
  EXPECT_NE(std::find(args.begin(), args.end(), "org.freedesktop.FileManager1.ShowItems"),
            args.end());
  // ShowItems takes the URIs and then a startup id, so the list is the last argument but one.
  const std::string items = args[args.size() - 2];
  ASSERT_EQ(items.rfind("['file://", 0), 0u) << items;
  ASSERT_EQ(items.substr(items.size() - 2), "']");
  const std::string uri = items.substr(2, items.size() - 4);
  EXPECT_EQ(uri.find_first_of(" '\"$()&"), std::string::npos) << uri;
  EXPECT_EQ(percentDecoded(uri.substr(7)), file);
  EXPECT_EQ(fileUri(file), uri);
}

TEST(ShellPrograms, RevealFallsBackToOpeningTheFolder) {
  FakeDesktop desktop;
  // Overrides the 0 set by FakeDesktop: the gdbus script still records its call but then reports
  // failure.
  ScopedEnv fails("GDBUS_EXIT", std::string("1"));
  TempFolder t;
  const std::string file = t.file(kAwkwardName);
  revealInExplorer(file);
  EXPECT_EQ(desktop.arguments("xdg-open"), std::vector<std::string>{t / "my maps"});
}

}  // namespace
}  // namespace tarvane
