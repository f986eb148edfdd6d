#pragma once

// The autosave folders of runs beside the session's owner: each such run
// keeps its autosave in a folder of its own below the shared autosave folder
// ("instance-" and its process id), locked for as long as it runs, so that a
// later start can tell a closed run's folder from a running one's.

#include <string>
#include <vector>

#include "shell/user_paths.h"

namespace tarvane {

// Makes a fresh instance folder for this run below paths.autosave, takes its
// lock for the rest of the process and points paths.autosave at it;
// paths.autosaveRoot keeps the shared folder. A folder of a closed run with
// the same process id is left alone ("-2", "-3", ... follow the id). False
// when no folder could be made: paths.autosave then names one that is not
// there, so this run's autosaves fail rather than replace the owner's.
bool takeInstanceFolder(UserPaths& paths, long processId);

// At the end of this run, unless it leaves an autosave: its lock file goes,
// then its folder when nothing else is left in it.
void releaseInstanceFolder(const UserPaths& paths);

// Whether the run of an instance folder still runs: its lock is held by
// another process, or, without a lock file (a run that had not taken it yet),
// a process with the folder's id lives.
bool instanceRunning(const std::string& folder);

// The instance folders below the shared autosave folder, other than this
// run's own, whose runs have ended; by name.
std::vector<std::string> closedInstanceFolders(const UserPaths& paths);

// A closed run's folder holding no recovery file: its leftovers (lock, note,
// a half-written autosave) and the folder go.
void removeEmptyInstanceFolder(const std::string& folder);

// A map a run that did not end cleanly left unsaved, set aside at a start.
struct RecoveryFiles {
  std::string mapFile;   // "recovered.json"
  std::string noteFile;  // "recovered.txt", the document path on its first line
};

// The recovery files this run may offer: its own folder's (the shared
// folder's for the session's owner), then every closed instance folder's.
// Only files that exist are listed.
std::vector<RecoveryFiles> listRecoveries(const UserPaths& paths);

}  // namespace tarvane
