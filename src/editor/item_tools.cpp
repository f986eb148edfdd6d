// The Decals, Signs and Prop tools and the arrow-key nudge: the Editor's
// state handed to the windowless tools, one frame of input at a time.
#include "tools/item_tools.h"

#include "editor/editor.h"
#include "editor/editor_picking.h"
#include "editor/item_tools.h"
#include "editor/status_selection_modes.h"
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
  // True tells the tool that the frame is spent: it neither picks nor places while a drag runs.
  if (!e.drag.active) return false;
  // Copied before dragFrame, which gets the whole Editor, so the hover does not depend on what it
  // leaves in e.drag.
  const ItemRef item = e.drag.item;
  dragFrame(e, in.leftDown, in.alt);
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
  // Separate from the left click: the menu opens on the hit itself and leaves the selection as it
  // was.
  if (e.contextMenu.contextMenuRequest) {
    e.contextMenu.contextTarget = hit;
    e.contextMenu.contextOpenRequest = true;
  }
}

}  // namespace

// The order decides who gets the frame: the turn key, then the interface, a running drag, an
// existing decal under the pointer, and last the placing of a new one. Turning comes first so that
// it works even while the interface has the mouse.
void decalToolFrame(Editor& editor, const ItemToolInput& in) {
  if (in.turnKey && !editor.typing)
    editor.decalRotation = decalTurn(editor.decalRotation, in.shift);
  // The || stops at uiHasMouse, so a running drag does not advance while the interface has the
  // mouse.
  if (editor.uiHasMouse || runItemDrag(editor, in)) return;
  const Ray ray = editor.mouseRay();
  const PickHit hit = editor.pickDecal(ray);
  if (hit.kind == ItemDecal) return takeItemHit(editor, hit, in);

  // A local candidate built afresh each frame; the network is not touched until the click.
  Decal decal;
  decal.kind = editor.decalKind;
  decal.rot = editor.decalRotation;
  decal.length = editor.decalLength;
  if (!decalCandidate(pickScene(editor), ray, in.alt, DragSnap{editor.gridSnap, editor.gridSize},
                      decal))
    return;
  decalPreview(editor.network, editor.geoCache, decal, editor.previewMesh);
  editor.previewVisible = true;
  if (!in.leftClicked) return;
  // The step is taken before adding, so undo returns to the map without the decal. If no id is
  // left (0), the step is dropped again, or the next undo would appear to do nothing.
  editor.pushUndo();
  const uint32_t id = addDecal(editor.network, decal);
  if (id == 0) {
    editor.dropLastUndo();
    setStatus(editor, editor.network.noIdLeftText(), 4.0f);
    return;
  }
  editor.geoCache.decalsDirty = true;
  editor.selected = ItemRef{ItemDecal, id, -1};
}

// The turn key has two meanings: with a sign selected it turns that sign as an undoable edit,
// otherwise it flips the side used for the next sign placed. After that the frame runs as in
// decalToolFrame.
void signToolFrame(Editor& editor, const ItemToolInput& in) {
  if (in.turnKey && !editor.typing) {
    Sign* chosen =
        editor.selected.kind == ItemSign ? editor.network.findSign(editor.selected.id) : nullptr;
    if (chosen) {
      editor.pushUndo();
      // Found again after the undo step rather than trusting the earlier pointer.
      chosen = editor.network.findSign(editor.selected.id);
      // Facing is a signed value, so negating it turns the sign round and a second press restores
      // it.
      chosen->facing = -chosen->facing;
      editor.markRoadDirty(chosen->road);
    } else {
      editor.signFlip = !editor.signFlip;
    }
  }
  if (editor.uiHasMouse || runItemDrag(editor, in)) return;
  const Ray ray = editor.mouseRay();
  const PickHit hit = editor.pickSign(ray);
  // The drag records its own step once it moves: a bare click records none.
  if (hit.kind == ItemSign) return takeItemHit(editor, hit, in);

  SignPlacement place;
  // No place on a road under the pointer means no preview, and a click does nothing.
  if (!signPlacement(editor.network, editor.pickRoad(ray, 0), editor.signFlip, place)) return;
  Sign sign;
  sign.road = place.road;
  sign.s = place.s;
  sign.lateral = place.lateral;
  sign.facing = place.facing;
  sign.kind = editor.signKind;
  sign.value = editor.signValue;
  if (signPreview(editor.network, editor.geoCache, sign, editor.previewMesh))
    editor.previewVisible = true;
  if (!in.leftClicked) return;
  editor.pushUndo();
  const uint32_t id = addSign(editor.network, sign);
  if (id == 0) {
    editor.dropLastUndo();
    setStatus(editor, editor.network.noIdLeftText(), 4.0f);
    return;
  }
  // Signs are rebuilt with their road, so the road is marked here where a decal sets its own flag.
  editor.markRoadDirty(sign.road);
  editor.selected = ItemRef{ItemSign, id, -1};
}

// Selects, drags and opens the menu of existing props; nothing is placed here. The drag is armed
// by armDrag, which also gets the ray and the alt key, instead of armItemDrag.
void propToolFrame(Editor& editor, const ItemToolInput& in) {
  if (editor.uiHasMouse || runItemDrag(editor, in)) return;
  const Ray ray = editor.mouseRay();
  const PickHit hit = editor.pickProp(ray);
  if (hit.kind != ItemProp) return;
  editor.hover = hit;
  if (in.leftClicked) {
    editor.selected = hit.ref();
    ClickModifiers mods;
    mods.alt = in.alt;
    editor.drag = armDrag(editor.network, editor.geoCache, hit, {}, editor.mousePos, ray, mods);
  }
  if (editor.contextMenu.contextMenuRequest) {
    editor.contextMenu.contextTarget = hit;
    editor.contextMenu.contextOpenRequest = true;
  }
}

void nudgeFrame(Editor& editor, const NudgeKeys& keys) {
  if (editor.typing || editor.mode != ModeEdit || keys.cmd || keys.navHoldsKeyboard) return;
  // Opposite keys cancel: up with down gives 0, while up with right gives 1 and 1, a diagonal
  // move.
  const int32_t forward = (keys.up ? 1 : 0) - (keys.down ? 1 : 0);
  const int32_t sideways = (keys.right ? 1 : 0) - (keys.left ? 1 : 0);
  if (forward == 0 && sideways == 0) return;
  // These kinds can be nudged from the primary selection alone. A non-empty selection list takes
  // precedence over it below.
  const bool single = editor.selected.kind == ItemNode || editor.selected.kind == ItemCurvePoint ||
                      editor.selected.kind == ItemProp;
  if (editor.selection.empty() && !single) return;
  // A list whose points are all gone moves nothing and changes nothing.
  if (!editor.selection.empty() && pointOpItems(editor.network, editor.selection).empty()) return;
  const vec3 move = nudgeDisplacement(editor.camera, forward, sideways,
                                      nudgeStep(editor.gridSnap, editor.gridSize, keys.shift));
  if (!editor.selection.empty()) {
    editor.applyPointOp(6, 0.0f, move);
  } else {
    editor.pushUndo();
    // When nothing moved, the step just taken is dropped and the document is not marked changed.
    if (!nudgeItem(editor.network, editor.geoCache, editor.selected, move)) {
      editor.dropLastUndo();
      return;
    }
  }
  editor.dirty = true;
}

}  // namespace tarvane
