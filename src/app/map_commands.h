#pragma once

// Windowless commands that print what the map model can answer. Results go
// to standard output as one JSON document; the return value is the exit code.

// "--presets": the built-in lane presets with their lanes and profile JSON.
int runPresetsCommand();
