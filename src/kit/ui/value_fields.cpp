#include "kit/ui/value_fields.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "kit/ui/interface_state.h"

namespace tarvane {

namespace {

using TypedValue = InterfaceState::TypedValue;

// The library's text field left in this frame by Escape, as it decides: a
// click elsewhere or Enter in the same frame leave it with the text instead.
bool leftWithEscape() {
  const bool cancel = ImGui::IsKeyPressedMap(ImGuiKey_Escape) ||
                      ImGui::IsNavInputTest(ImGuiNavInput_Cancel, ImGuiInputReadMode_Pressed);
  const bool enter = ImGui::IsKeyPressedMap(ImGuiKey_Enter) ||
                     ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter) ||
                     (ImGui::IsNavInputTest(ImGuiNavInput_Activate, ImGuiInputReadMode_Pressed) &&
                      !ImGui::IsKeyPressedMap(ImGuiKey_Space)) ||
                     ImGui::IsNavInputTest(ImGuiNavInput_Input, ImGuiInputReadMode_Pressed);
  return cancel && !enter && !ImGui::GetIO().MouseClicked[0];
}

// Whether the number of the field id is being typed: the text input of a drag
// or slider (its TempInputIsActive), or the text of an input field.
bool dragTyping(ImGuiID id) { return ImGui::TempInputIsActive(id); }
bool inputTyping(ImGuiID id) { return ImGui::GetActiveID() == id; }

// One field of the id label gives: draw(value) draws it over a copy of the
// value. While typing(id), the copy is a scratch value kept here from frame
// to frame and the caller's value stays; the frame the typing ends lands it.
// Anything else (a drag, a step button) writes the value at once.
template <class Draw>
bool typedField(const char* label, ImGuiDataType type, void* data, bool (*typing)(ImGuiID),
                Draw&& draw) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  const ImGuiID id = window->GetIDNoKeepAlive(label);
  const size_t size = ImGui::DataTypeGetInfo(type)->Size;
  const int32_t frame = ImGui::GetFrameCount();
  InterfaceState& state = interfaceState();
  std::vector<TypedValue>& typed = state.typedValues;
  // A field missing from the last frame lost what was typed into it, as the
  // library lost its text.
  std::erase_if(typed, [&](const TypedValue& t) { return t.frame < frame - 1; });
  auto it =
      std::find_if(typed.begin(), typed.end(), [&](const TypedValue& t) { return t.id == id; });
  const bool wasTyped = it != typed.end();
  const bool typingBefore = typing(id);

  ImGuiDataTypeTempStorage value;
  std::memcpy(&value, wasTyped ? it->value : data, size);
  const bool changed = draw(&value);

  if (typing(id)) {
    if (!wasTyped) it = typed.insert(typed.end(), TypedValue{id, frame, {}});
    it->frame = frame;
    std::memcpy(it->value, &value, size);
    return false;
  }
  if (wasTyped) {
    typed.erase(it);
    state.typingLeft = id;
    state.typingLeftFrame = frame;
    if (typingBefore && leftWithEscape()) return false;
    if (std::memcmp(&value, data, size) == 0) return false;
    std::memcpy(data, &value, size);
    return true;
  }
  if (changed) std::memcpy(data, &value, size);
  return changed;
}

// The parts of a vector field side by side, each drawn by field(part) under
// its index, then the label: the ids and layout of the library's ...N fields.
template <class Field>
bool eachPart(const char* label, ImGuiDataType type, void* data, int components, Field&& field) {
  if (ImGui::GetCurrentWindow()->SkipItems) return false;
  const float spacing = ImGui::GetStyle().ItemInnerSpacing.x;
  const size_t size = ImGui::DataTypeGetInfo(type)->Size;
  bool changed = false;
  ImGui::BeginGroup();
  ImGui::PushID(label);
  ImGui::PushMultiItemsWidths(components, ImGui::CalcItemWidth());
  for (int i = 0; i < components; ++i) {
    ImGui::PushID(i);
    if (i > 0) ImGui::SameLine(0.0f, spacing);
    changed |= field(static_cast<char*>(data) + size * size_t(i));
    ImGui::PopID();
    ImGui::PopItemWidth();
  }
  ImGui::PopID();
  const char* labelEnd = ImGui::FindRenderedTextEnd(label);
  if (label != labelEnd) {
    ImGui::SameLine(0.0f, spacing);
    ImGui::TextEx(label, labelEnd);
  }
  ImGui::EndGroup();
  return changed;
}

}  // namespace

bool dragScalar(const char* label, ImGuiDataType type, void* data, float speed, const void* min,
                const void* max, const char* format, ImGuiSliderFlags flags) {
  return typedField(label, type, data, dragTyping, [&](void* value) {
    return ImGui::DragScalar(label, type, value, speed, min, max, format, flags);
  });
}

bool sliderScalar(const char* label, ImGuiDataType type, void* data, const void* min,
                  const void* max, const char* format, ImGuiSliderFlags flags) {
  return typedField(label, type, data, dragTyping, [&](void* value) {
    return ImGui::SliderScalar(label, type, value, min, max, format, flags);
  });
}

// As the library's DragScalarN, each part through dragScalar.
bool dragScalarN(const char* label, ImGuiDataType type, void* data, int components, float speed,
                 const void* min, const void* max, const char* format, ImGuiSliderFlags flags) {
  return eachPart(label, type, data, components, [&](void* part) {
    return dragScalar("", type, part, speed, min, max, format, flags);
  });
}

bool dragFloat(const char* label, float* v, float speed, float min, float max, const char* format,
               ImGuiSliderFlags flags) {
  return dragScalar(label, ImGuiDataType_Float, v, speed, &min, &max, format, flags);
}

bool dragFloat2(const char* label, float v[2], float speed, float min, float max,
                const char* format, ImGuiSliderFlags flags) {
  return dragScalarN(label, ImGuiDataType_Float, v, 2, speed, &min, &max, format, flags);
}

bool dragFloat3(const char* label, float v[3], float speed, float min, float max,
                const char* format, ImGuiSliderFlags flags) {
  return dragScalarN(label, ImGuiDataType_Float, v, 3, speed, &min, &max, format, flags);
}

// As the library's DragFloatRange2: each end bounded by the other.
bool dragFloatRange2(const char* label, float* currentMin, float* currentMax, float speed,
                     float min, float max, const char* format, const char* formatMax,
                     ImGuiSliderFlags flags) {
  if (ImGui::GetCurrentWindow()->SkipItems) return false;
  const float spacing = ImGui::GetStyle().ItemInnerSpacing.x;
  const bool unbounded = min >= max;
  ImGui::PushID(label);
  ImGui::BeginGroup();
  ImGui::PushMultiItemsWidths(2, ImGui::CalcItemWidth());

  const float minMin = unbounded ? -FLT_MAX : min;
  const float minMax = unbounded ? *currentMax : std::min(max, *currentMax);
  const ImGuiSliderFlags minFlags = flags | (minMin == minMax ? ImGuiSliderFlags_ReadOnly : 0);
  bool changed = dragScalar("##min", ImGuiDataType_Float, currentMin, speed, &minMin, &minMax,
                            format, minFlags);
  ImGui::PopItemWidth();
  ImGui::SameLine(0.0f, spacing);

  const float maxMin = unbounded ? *currentMin : std::max(min, *currentMin);
  const float maxMax = unbounded ? FLT_MAX : max;
  const ImGuiSliderFlags maxFlags = flags | (maxMin == maxMax ? ImGuiSliderFlags_ReadOnly : 0);
  changed |= dragScalar("##max", ImGuiDataType_Float, currentMax, speed, &maxMin, &maxMax,
                        formatMax ? formatMax : format, maxFlags);
  ImGui::PopItemWidth();
  ImGui::SameLine(0.0f, spacing);

  ImGui::TextEx(label, ImGui::FindRenderedTextEnd(label));
  ImGui::EndGroup();
  ImGui::PopID();
  return changed;
}

bool dragInt(const char* label, int* v, float speed, int min, int max, const char* format,
             ImGuiSliderFlags flags) {
  return dragScalar(label, ImGuiDataType_S32, v, speed, &min, &max, format, flags);
}

bool sliderFloat(const char* label, float* v, float min, float max, const char* format,
                 ImGuiSliderFlags flags) {
  return sliderScalar(label, ImGuiDataType_Float, v, &min, &max, format, flags);
}

bool sliderInt(const char* label, int* v, int min, int max, const char* format,
               ImGuiSliderFlags flags) {
  return sliderScalar(label, ImGuiDataType_S32, v, &min, &max, format, flags);
}

// The library's text input has the id of the label, with step buttons or
// without (those are pushed under it).
bool inputScalar(const char* label, ImGuiDataType type, void* data, const void* step,
                 const void* stepFast, const char* format, ImGuiInputTextFlags flags) {
  return typedField(label, type, data, inputTyping, [&](void* value) {
    return ImGui::InputScalar(label, type, value, step, stepFast, format, flags);
  });
}

// As the library's InputScalarN, each part through inputScalar.
bool inputScalarN(const char* label, ImGuiDataType type, void* data, int components,
                  const void* step, const void* stepFast, const char* format,
                  ImGuiInputTextFlags flags) {
  return eachPart(label, type, data, components, [&](void* part) {
    return inputScalar("", type, part, step, stepFast, format, flags);
  });
}

bool inputInt(const char* label, int* v, int step, int stepFast, ImGuiInputTextFlags flags) {
  const char* format = (flags & ImGuiInputTextFlags_CharsHexadecimal) ? "%08X" : "%d";
  return inputScalar(label, ImGuiDataType_S32, v, step > 0 ? &step : nullptr,
                     stepFast > 0 ? &stepFast : nullptr, format, flags);
}

bool inputInt3(const char* label, int v[3], ImGuiInputTextFlags flags) {
  return inputScalarN(label, ImGuiDataType_S32, v, 3, nullptr, nullptr, "%d", flags);
}

bool inputFloat(const char* label, float* v, float step, float stepFast, const char* format,
                ImGuiInputTextFlags flags) {
  flags |= ImGuiInputTextFlags_CharsScientific;
  return inputScalar(label, ImGuiDataType_Float, v, step > 0.0f ? &step : nullptr,
                     stepFast > 0.0f ? &stepFast : nullptr, format, flags);
}

bool inputDouble(const char* label, double* v, double step, double stepFast, const char* format,
                 ImGuiInputTextFlags flags) {
  flags |= ImGuiInputTextFlags_CharsScientific;
  return inputScalar(label, ImGuiDataType_Double, v, step > 0.0 ? &step : nullptr,
                     stepFast > 0.0 ? &stepFast : nullptr, format, flags);
}

}  // namespace tarvane
