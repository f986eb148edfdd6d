#pragma once

#include <string>

namespace tarvane {

// What the desktop does with a path or a web address. The program runs
// (xdg-open, gdbus) get their arguments as they are, never through a
// shell, and are reaped on a thread of their own.

// Moves the file or folder to the user's trash (the freedesktop.org Trash:
// the home trash, or the trash at the top of another file system). False,
// and the error text "the Recycle Bin refused it (error N)" with the
// system's error number, when it could not.
bool moveToRecycleBin(const std::string& path, std::string* error = nullptr);

// Opens a file, folder or web address with the desktop's default program.
void openWithShell(const std::string& pathOrUrl);

// Shows the file selected in the file manager; without one that answers,
// opens its folder.
void revealInExplorer(const std::string& path);

// The path as a "file://" URI, every byte but the unreserved ones and '/'
// percent-encoded; the path made absolute first.
std::string fileUri(const std::string& path);

}  // namespace tarvane
