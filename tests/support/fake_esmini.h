#pragma once

// A stand-in for the outside OpenSCENARIO player in tests: a script at
// <folder>/bin/esmini that records its arguments (one per NUL) and its
// working folder beside bin/, then prints what a player's check prints.

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace tarvane {

struct FakeEsmini {
  TempFolder folder;
  std::string program;

  // plain: only lines a summary keeps none of.
  explicit FakeEsmini(bool plain = false) {
    program =
        folder.file("bin/esmini", std::string("#!/bin/sh\n"
                                              "out=\"${0%/bin/esmini}\"\n"
                                              "for a in \"$@\"; do printf '%s\\0' \"$a\" >> "
                                              "\"$out/args.bin\"; done\n"
                                              "pwd -P > \"$out/folder.txt\"\n"
                                              "while [ -e \"$out/hold\" ]; do sleep 0.02; done\n") +
                                      (plain ? "echo 'Loading the scenario'\n"
                                               "echo 'Done'\n"
                                             : "echo 'An Error'\n"
                                               "echo 'a WARNING' >&2\n"
                                               "echo 'collision'\n"
                                               "echo 'quit'\n"
                                               "echo 'Step 100'\n") +
                                      "touch \"$out/ended\"\n");
    chmod(program.c_str(), 0755);
  }

  std::string str() const { return folder.str(); }
  // While held, the player waits before it prints anything.
  void hold() const { folder.file("hold"); }
  void release() const { std::remove((folder / "hold").c_str()); }
  bool started() const { return exists("folder.txt"); }
  bool ended() const { return exists("ended"); }
  bool exists(const std::string& name) const {
    struct stat s {};
    return ::stat((folder / name).c_str(), &s) == 0;
  }

  std::vector<std::string> arguments() const {
    std::ifstream file(folder / "args.bin", std::ios::binary);
    std::stringstream in;
    in << file.rdbuf();
    std::vector<std::string> out;
    std::string a;
    while (std::getline(in, a, '\0')) out.push_back(a);
    return out;
  }
  std::string workingFolder() const {
    std::ifstream file(folder / "folder.txt");
    std::string line;
    std::getline(file, line);
    return line;
  }
};

}  // namespace tarvane
