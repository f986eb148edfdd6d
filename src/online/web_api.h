#pragma once

#include <cstddef>
#include <string>

#include "model/utf8_text.h"

namespace tarvane {

// The web API's base: TARVANE_API when set and not empty, else the built-in
// address. The built-in one names a reserved host that never resolves: the
// project runs no server yet, so a run without TARVANE_API reaches nobody.
std::string apiBase();
inline constexpr const char* kBuiltInApiBase = "https://api.tarvane.invalid";
inline constexpr const char* kDownloadPage = "https://tarvane.invalid/download";
inline constexpr const char* kPrivacyPage = "https://tarvane.invalid/privacy";
// The system the requests name.
inline constexpr const char* kApiOs = "linux";

// Whether the version text is newer than this build's, compared as up to
// three "%d.%d.%d" numbers (a part that does not parse is 0).
bool isNewerVersion(const std::string& version);

// 32 lower-case hexadecimal digits, made once per installation.
std::string makeInstallId();

// The text with the user's home folder (USERPROFILE, else HOME) written as
// "~", in its own, "/" and "\" spellings, and the user's name after
// "Users\", "Users/" and "home/" as "~".
std::string scrubUserPaths(const std::string& text);

// The last bytes of a file the program wrote (all of a shorter one); empty
// when unreadable or a symbolic link, which is not followed.
std::string fileTail(const std::string& path, size_t bytes);

}  // namespace tarvane
