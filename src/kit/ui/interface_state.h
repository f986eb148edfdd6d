#pragma once

#include <cstdint>
#include <vector>

#include "kit/ui/fonts.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"

namespace tarvane {

// What the interface layer keeps for one Dear ImGui context: the theme, the
// fonts, the key latch, the pushed font scales and the logo texture. Whoever
// creates the context holds one for longer than the context (its atlas reads
// the CJK bytes from here) and attaches it right after creating it; the
// drawing code finds it through the current context.
struct InterfaceState {
  ThemeColours theme{};
  LineworkPalette paper{};
  bool colourSafe = false;
  InterfaceFonts fonts;
  KeyLatch keyLatch;
  std::vector<float> pushedScales;  // the scales the pushed faces had before, innermost last
  uint32_t logoTexture = 0;
  // The field whose activation took the last undo step, and the history's
  // moves right after it (undo_on_activate.h).
  uint32_t stepField = 0;
  uint64_t stepMoves = 0;
  bool stepToSettle = false;  // that field was left: settleFieldStep looks at the map
  // The numbers being typed into drags and sliders, held back from their
  // values until the field is left (value_fields.h); frame: the last frame
  // the field was seen typed in.
  struct TypedValue {
    uint32_t id = 0;
    int32_t frame = 0;
    alignas(8) unsigned char value[8] = {};
  };
  std::vector<TypedValue> typedValues;
  // The field whose typing ended (landed or not) in frame typingLeftFrame.
  uint32_t typingLeft = 0;
  int32_t typingLeftFrame = -1;
};

// Makes the state the current context's, through the library's user pointer.
void attachInterfaceState(InterfaceState& state);
// The current context's state; one must be attached.
InterfaceState& interfaceState();

}  // namespace tarvane
