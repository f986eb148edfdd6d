#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in scenario_import.cpp.

// The .xosc at the path as a new scenario, one undo step, selected; the
// status line says how it went and the panel lists the import's notes.
bool importScenarioFile(Editor& editor, const std::string& path);

}  // namespace tarvane
