// The viewport context menu: draws the entries the windowless menu list
// gives for the target and runs the chosen one once the popup has ended.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "editor/editor.h"
#include "editor/editor_deletes.h"
#include "kit/ui/imgui_layer.h"

namespace tarvane {

namespace {

// A tool's request opens the popup once.
void takeContextOpenRequest(ContextMenuState& s) {
  if (!s.contextOpenRequest) return;
  ImGui::OpenPopup("##ctx");
  s.contextOpenRequest = false;
}

// The entries in order, a submenu's entries under its name; the one
// clicked, or null.
const MenuEntry* contextMenuItems(const std::vector<MenuEntry>& entries) {
  const MenuEntry* chosen = nullptr;
  for (size_t i = 0; i < entries.size();) {
    const MenuEntry& e = entries[i];
    if (!e.submenu.empty()) {
      const bool open = ImGui::BeginMenu(e.submenu.c_str());
      for (; i < entries.size() && entries[i].submenu == e.submenu; ++i) {
        const MenuEntry& sub = entries[i];
        if (open && ImGui::MenuItem(sub.label.c_str(), nullptr, sub.checked, sub.enabled))
          chosen = &sub;
      }
      if (open) ImGui::EndMenu();
      continue;
    }
    if (e.type == EntryTitle) {
      ImGui::TextDisabled("%s", e.label.c_str());
      ImGui::Separator();
    } else if (e.type == EntrySeparator) {
      ImGui::Separator();
    } else if (ImGui::MenuItem(e.label.c_str(), e.shortcut.empty() ? nullptr : e.shortcut.c_str(),
                               false, e.enabled)) {
      chosen = &e;
    }
    ++i;
  }
  return chosen;
}

}  // namespace

void Editor::uiContextMenu() {
  if (!contextMenuShown(*this)) return;
  takeContextOpenRequest(contextMenu);
  if (!ImGui::BeginPopup("##ctx")) return;
  const std::vector<MenuEntry> entries = contextMenuEntries(*this);
  if (entries.empty()) {
    // Nothing to offer for this kind, or the item has gone.
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const MenuEntry* chosen = contextMenuItems(entries);
  // Escape closes the menu, as it does every other menu, and nothing else.
  if (!chosen && keyPressedOnce(GLFW_KEY_ESCAPE)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  if (chosen) runMenuEntry(*this, *chosen);
}

}  // namespace tarvane
