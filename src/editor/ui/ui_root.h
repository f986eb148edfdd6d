#pragma once

#include "editor/editor.h"

namespace tarvane {

void uiSaveMapModal(Editor& editor);
void uiOpenMapModal(Editor& editor);

}  // namespace tarvane
