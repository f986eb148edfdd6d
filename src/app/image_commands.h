#pragma once

namespace tarvane {

// "--preview", "--illustrations", "--make-icon", "--sign-atlas" and
// "--make-ico": pictures drawn without a GL context. Returns the exit code.
int imageCommand(int argc, char** argv);
// "--list-assets [filter]": loads every catalogue model and reports it.
int listAssetsCommand(int argc, char** argv);

}  // namespace tarvane
