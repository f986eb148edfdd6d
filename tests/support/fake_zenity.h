#pragma once

// A stand-in for the system's file dialog program in tests.

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace tarvane {

// A stand-in "zenity" first on PATH: it records its arguments (one per
// NUL), prints ZENITY_REPLY and exits with ZENITY_EXIT.
struct FakeZenity {
  TempFolder bin;
  std::string log = bin / "args.bin";
  ScopedEnv path{"PATH", bin.str() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
  ScopedEnv logEnv{"ZENITY_LOG", log};
  ScopedEnv reply{"ZENITY_REPLY", std::string()};
  ScopedEnv exitCode{"ZENITY_EXIT", std::string("0")};

  FakeZenity() {
    const std::string script =
        bin.file("zenity",
                 "#!/bin/sh\n"
                 "touch \"$ZENITY_LOG.started\"\n"
                 "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$ZENITY_LOG\"; "
                 "done\n"
                 "if [ -n \"$ZENITY_SLEEP\" ]; then exec sleep \"$ZENITY_SLEEP\"; fi\n"
                 "printf '%s\\n' \"$ZENITY_REPLY\"\n"
                 "exit \"$ZENITY_EXIT\"\n");
    chmod(script.c_str(), 0755);
  }

  std::vector<std::string> arguments() const {
    std::vector<std::string> out;
    std::ifstream file(log, std::ios::binary);
    std::stringstream in;
    in << file.rdbuf();
    std::string a;
    while (std::getline(in, a, '\0')) out.push_back(a);
    return out;
  }
};

// The stand-in as an interactive run sees it: a display, and none of the
// variables that keep the dialogs away.
struct InteractiveDialogs : FakeZenity {
  ScopedEnv display{"DISPLAY", std::string(":0")};
  ScopedEnv none{"TARVANE_NO_DIALOGS", std::nullopt};
  ScopedEnv hidden{"TARVANE_HIDDEN", std::nullopt};
  ScopedEnv script{"TARVANE_SCRIPT", std::nullopt};
};

}  // namespace tarvane
