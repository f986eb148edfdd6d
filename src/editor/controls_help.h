#pragma once

// The Controls window's reference card as data: sections of key and
// description rows.

#include <cstddef>

namespace tarvane {

struct ControlsRow {
  const char* key;
  const char* text;
  bool shortcut = false;  // the key is shown through shortcutLabel
};

struct ControlsSection {
  const char* title;
  const ControlsRow* rows;
  size_t count;
};

// The sections in window order.
const ControlsSection* controlsSections(size_t& count);

}  // namespace tarvane
