// The Decals, Signs and Prop tools and the arrow-key nudge: the Editor's
// state handed to the windowless tools, one frame of input at a time.
#include "tools/item_tools.h"

#include "editor/editor.h"
#include "tools/selection.h"

namespace tarvane {

namespace {

// A picked item becomes the primary selection and its drag is armed.
DragState armItemDrag(const ItemRef& item, vec2 mouse) {
  DragState drag;
  drag.active = true;
  drag.item = item;
  drag.mouseStart = mouse;
  drag.mode = DragMove;
  return drag;
}

// The running drag takes the frame; the hover stays on the dragged item.
bool runItemDrag(Editor& e, const ItemToolInput& in) {
  if (!e.drag.active) return false;
  const ItemRef item = e.drag.item;
  e.dragFrame(in.leftDown, in.alt);
  e.hover = PickHit{item.kind, item.id, item.index, vec3(0.0f), 0.0f, 0.0f, 1e30f};
  return true;
}

// A picked item: hovered, selected and armed on a left click, its menu on a
// right click.
void takeItemHit(Editor& e, const PickHit& hit, const ItemToolInput& in) {
  e.hover = hit;
  if (in.leftClicked) {
    e.selected = hit.ref();
    e.drag = armItemDrag(hit.ref(), e.mousePos);
  }
  if (e.contextMenu.contextMenuRequest) {
    e.contextMenu.contextTarget = hit;
    e.contextMenu.contextOpenRequest = true;
  }
}

}  // namespace

void Editor::decalToolFrame(const ItemToolInput& in) {
  if (in.turnKey && !typing) decalRotation = decalTurn(decalRotation, in.shift);
  if (uiHasMouse || runItemDrag(*this, in)) return;
  const Ray ray = mouseRay();
  const PickHit hit = pickDecal(ray);
  if (hit.kind == ItemDecal) return takeItemHit(*this, hit, in);

  Decal decal;
  decal.kind = decalKind;
  decal.rot = decalRotation;
  decal.length = decalLength;
  if (!decalCandidate(pickScene(), ray, in.alt, DragSnap{gridSnap, gridSize}, decal)) return;
  decalPreview(network, geoCache, decal, previewMesh);
  previewVisible = true;
  if (!in.leftClicked) return;
  pushUndo();
  const uint32_t id = addDecal(network, decal);
  if (id == 0) {
    dropLastUndo();
    setStatus(network.noIdLeftText(), 4.0f);
    return;
  }
  geoCache.decalsDirty = true;
  selected = ItemRef{ItemDecal, id, -1};
}

void Editor::signToolFrame(const ItemToolInput& in) {
  if (in.turnKey && !typing) {
    Sign* chosen = selected.kind == ItemSign ? network.findSign(selected.id) : nullptr;
    if (chosen) {
      pushUndo();
      chosen = network.findSign(selected.id);
      chosen->facing = -chosen->facing;
      markRoadDirty(chosen->road);
    } else {
      signFlip = !signFlip;
    }
  }
  if (uiHasMouse || runItemDrag(*this, in)) return;
  const Ray ray = mouseRay();
  const PickHit hit = pickSign(ray);
  // The drag records its own step once it moves: a bare click records none.
  if (hit.kind == ItemSign) return takeItemHit(*this, hit, in);

  SignPlacement place;
  if (!signPlacement(network, pickRoad(ray, 0), signFlip, place)) return;
  Sign sign;
  sign.road = place.road;
  sign.s = place.s;
  sign.lateral = place.lateral;
  sign.facing = place.facing;
  sign.kind = signKind;
  sign.value = signValue;
  if (signPreview(network, geoCache, sign, previewMesh)) previewVisible = true;
  if (!in.leftClicked) return;
  pushUndo();
  const uint32_t id = addSign(network, sign);
  if (id == 0) {
    dropLastUndo();
    setStatus(network.noIdLeftText(), 4.0f);
    return;
  }
  markRoadDirty(sign.road);
  selected = ItemRef{ItemSign, id, -1};
}

void Editor::propToolFrame(const ItemToolInput& in) {
  if (uiHasMouse || runItemDrag(*this, in)) return;
  const Ray ray = mouseRay();
  const PickHit hit = pickProp(ray);
  if (hit.kind != ItemProp) return;
  hover = hit;
  if (in.leftClicked) {
    selected = hit.ref();
    ClickModifiers mods;
    mods.alt = in.alt;
    drag = armDrag(network, geoCache, hit, {}, mousePos, ray, mods);
  }
  if (contextMenu.contextMenuRequest) {
    contextMenu.contextTarget = hit;
    contextMenu.contextOpenRequest = true;
  }
}

void Editor::nudgeFrame(const NudgeKeys& keys) {
  if (typing || mode != ModeEdit || keys.cmd || keys.navHoldsKeyboard) return;
  const int32_t forward = (keys.up ? 1 : 0) - (keys.down ? 1 : 0);
  const int32_t sideways = (keys.right ? 1 : 0) - (keys.left ? 1 : 0);
  if (forward == 0 && sideways == 0) return;
  const bool single =
      selected.kind == ItemNode || selected.kind == ItemCurvePoint || selected.kind == ItemProp;
  if (selection.empty() && !single) return;
  // A list whose points are all gone moves nothing and changes nothing.
  if (!selection.empty() && pointOpItems(network, selection).empty()) return;
  const vec3 move =
      nudgeDisplacement(camera, forward, sideways, nudgeStep(gridSnap, gridSize, keys.shift));
  if (!selection.empty()) {
    applyPointOp(6, 0.0f, move);
  } else {
    pushUndo();
    if (!nudgeItem(network, geoCache, selected, move)) {
      dropLastUndo();
      return;
    }
  }
  dirty = true;
}

}  // namespace tarvane
