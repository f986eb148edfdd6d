#pragma once

// The bounded opener moved to diag/, the lowest folder that reads a file;
// readers not yet pointed there find it here.
#include "diag/input_file.h"
