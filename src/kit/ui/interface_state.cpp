/*
 * Keeps a pointer to the state in the current context's io.UserData, so switching contexts
 * switches the state found.
 */
#include "kit/ui/interface_state.h"

#include <imgui.h>

namespace tarvane {

void attachInterfaceState(InterfaceState& state) { ImGui::GetIO().UserData = &state; }

InterfaceState& interfaceState() {
  void* state = ImGui::GetIO().UserData;
  IM_ASSERT(state && "no InterfaceState attached to this context");
  return *static_cast<InterfaceState*>(state);
}

}  // namespace tarvane
