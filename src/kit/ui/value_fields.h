#pragma once

#include <imgui.h>

#include "kit/ui/undo_on_activate.h"

namespace tarvane {

class Editor;

// Every continuous field of the program (a drag, a slider, a typed field) is
// one call: the field's result and the setter that writes its value through
// the Editor's windowless edits,
//   editField(e, sliderFloat("##dur", &duration, 2.0f, 300.0f), [&] {
//     setScenarioValue(e, index, ValueDuration, -1, duration, true);
//   });
// The undo step is taken when the field becomes active, before its first
// change reaches the map, so a whole drag or all typing until the field is
// left is one step, and a field left with the map as it was leaves none. The
// setter runs when the field changed; it passes fieldStep = true so that the
// edit takes no second step. Call it right after the field: the step belongs
// to the last item drawn. True when the field changed.
template <class Setter>
bool editField(Editor& editor, bool changed, Setter&& setter) {
  undoOnActivate(editor);
  if (changed) setter();
  return changed;
}

// Dear ImGui's drags and sliders, taken by every panel in their stead. Mouse
// drags and clicks work as in the library. A number typed into the field
// (Ctrl+click, a double click on a drag, or Tab into it) lands once, when the
// field is left with Enter, Tab or a click elsewhere: only then is the value
// written and true returned. Escape, or the field going away while typed in,
// leaves the value as it was. The library itself writes every keystroke ("4",
// "4.", "4.2"), and each one would rebuild the map.
// The number fields (inputInt and the like) keep the same: typing lands once
// on leaving, a click on their step buttons changes the value at once.
// The arguments and the ids are those of the library's functions of the same
// names.

bool dragScalar(const char* label, ImGuiDataType type, void* data, float speed,
                const void* min = nullptr, const void* max = nullptr, const char* format = nullptr,
                ImGuiSliderFlags flags = 0);
bool dragScalarN(const char* label, ImGuiDataType type, void* data, int components, float speed,
                 const void* min = nullptr, const void* max = nullptr, const char* format = nullptr,
                 ImGuiSliderFlags flags = 0);
bool sliderScalar(const char* label, ImGuiDataType type, void* data, const void* min,
                  const void* max, const char* format = nullptr, ImGuiSliderFlags flags = 0);

bool dragFloat(const char* label, float* v, float speed = 1.0f, float min = 0.0f, float max = 0.0f,
               const char* format = "%.3f", ImGuiSliderFlags flags = 0);
bool dragFloat2(const char* label, float v[2], float speed = 1.0f, float min = 0.0f,
                float max = 0.0f, const char* format = "%.3f", ImGuiSliderFlags flags = 0);
bool dragFloat3(const char* label, float v[3], float speed = 1.0f, float min = 0.0f,
                float max = 0.0f, const char* format = "%.3f", ImGuiSliderFlags flags = 0);
bool dragFloatRange2(const char* label, float* currentMin, float* currentMax, float speed = 1.0f,
                     float min = 0.0f, float max = 0.0f, const char* format = "%.3f",
                     const char* formatMax = nullptr, ImGuiSliderFlags flags = 0);
bool dragInt(const char* label, int* v, float speed = 1.0f, int min = 0, int max = 0,
             const char* format = "%d", ImGuiSliderFlags flags = 0);
bool sliderFloat(const char* label, float* v, float min, float max, const char* format = "%.3f",
                 ImGuiSliderFlags flags = 0);
bool sliderInt(const char* label, int* v, int min, int max, const char* format = "%d",
               ImGuiSliderFlags flags = 0);

bool inputScalar(const char* label, ImGuiDataType type, void* data, const void* step = nullptr,
                 const void* stepFast = nullptr, const char* format = nullptr,
                 ImGuiInputTextFlags flags = 0);
bool inputScalarN(const char* label, ImGuiDataType type, void* data, int components,
                  const void* step = nullptr, const void* stepFast = nullptr,
                  const char* format = nullptr, ImGuiInputTextFlags flags = 0);
bool inputInt(const char* label, int* v, int step = 1, int stepFast = 100,
              ImGuiInputTextFlags flags = 0);
bool inputInt3(const char* label, int v[3], ImGuiInputTextFlags flags = 0);
bool inputFloat(const char* label, float* v, float step = 0.0f, float stepFast = 0.0f,
                const char* format = "%.3f", ImGuiInputTextFlags flags = 0);
bool inputDouble(const char* label, double* v, double step = 0.0, double stepFast = 0.0,
                 const char* format = "%.6f", ImGuiInputTextFlags flags = 0);

}  // namespace tarvane
