#pragma once

#include <cstddef>
#include <string>

namespace tarvane {

class Editor;

// A wall-clock time (seconds since 1970) as the local time of day, "HH:MM:SS".
std::string clockText(double seconds);
// The typed name as a file stem: every byte other than an ASCII letter,
// digit, blank, "-" or "_" becomes "_".
std::string snapshotFileStem(const std::string& typedName);

void restoreSnapshot(Editor& editor, size_t index);
void deleteSnapshot(Editor& editor, size_t index);
// On the first save: the snapshots held in memory go to the new folder.
void keepMemorySnapshots(Editor& editor);
void stopCompare(Editor& editor);
// Recomputes compareDiff when the map changed since it was made.
void updateCompare(Editor& editor);
bool compareWithSavedFile(Editor& editor);
bool compareWithSessionStart(Editor& editor);
// Reads another map file for comparing; a failure says so on the status line.
bool compareWithFile(Editor& editor, const std::string& path);

}  // namespace tarvane
