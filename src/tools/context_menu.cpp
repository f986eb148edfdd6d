/*
 * Builds the right-click menu as a list of entries and carries out the edits that concern the
 * target alone. contextMenuEntries picks a group menu or one for the target's kind, assembled from
 * small entry builders. The chosen entry then goes to applyItemEdit with the same target, which
 * looks the element up again by id because the map may have changed while the menu was open. A
 * false result leaves the action to the caller.
 */
#include "tools/context_menu.h"

#include <algorithm>
#include <cstdio>

#include "diag/text_format.h"
#include "model/catalog.h"
#include "model/enums.h"
#include "tools/deletes.h"
#include "tools/selection.h"

namespace tarvane {

namespace {

MenuEntry title(const std::string& text) {
  MenuEntry e;
  e.type = EntryTitle;
  e.label = text;
  return e;
}

MenuEntry separator() {
  MenuEntry e;
  e.type = EntrySeparator;
  return e;
}

// The type keeps its default, EntryItem. A disabled entry is still listed, so the menu keeps its
// layout.
MenuEntry item(const std::string& label, int32_t action, const std::string& shortcut = {},
               bool enabled = true) {
  MenuEntry e;
  e.label = label;
  e.action = action;
  e.shortcut = shortcut;
  e.enabled = enabled;
  return e;
}

// op and value are only carried along here; the numbers must match those that Editor::applyPointOp
// understands.
MenuEntry pointOp(const std::string& label, int32_t op, float value) {
  MenuEntry e = item(label, MenuPointOp);
  e.op = op;
  e.value = value;
  return e;
}

// Raise and Lower share op 0 and differ in sign: a step of 0.5 gives the values 0.5 and -0.5. The
// op numbers do not follow the menu order, so reordering the entries must not renumber them.
std::vector<MenuEntry> groupMenu(size_t count, float step) {
  return {
      title(formatText("%d points selected", int(count))),
      pointOp(formatText("Raise %.2f m", double(step)), 0, step),
      pointOp(formatText("Lower %.2f m", double(step)), 0, -step),
      pointOp("Level to average height", 2, 0.0f),
      pointOp("Even grade (first to last)", 4, 0.0f),
      pointOp("Smooth heights", 5, 0.0f),
      pointOp("Snap to terrain", 3, 0.0f),
      pointOp("Straighten (align to first-last line)", 9, 0.0f),
      separator(),
      item("Delete selected points", MenuDeletePoints, "Del"),
      item("Deselect", MenuDeselect),
  };
}

// The number of roads decides the menu: exactly two can be dissolved into one, three or more make
// an intersection with a choice of control.
std::vector<MenuEntry> nodeMenu(const Network& network, const Node& node) {
  const int32_t n = network.nodeDegree(node.id);
  std::vector<MenuEntry> out;
  if (n < 3) {
    out.push_back(title(formatText("Road point #%u  (%d roads)", node.id, n)));
    if (n == 2) out.push_back(item("Dissolve (join roads)", MenuDissolve));
  } else {
    out.push_back(title(formatText("Intersection #%u  (%d roads)", node.id, n)));
    // Relies on the control values being consecutive from ControlPriority to ControlRoundabout. A
    // value added after the last one would not appear until this bound is moved.
    for (int32_t c = ControlPriority; c <= ControlRoundabout; ++c) {
      MenuEntry e = item(junctionControlName(c), MenuControl);
      e.submenu = "Control";
      e.op = c;
      e.checked = node.control == c;
      out.push_back(e);
    }
  }
  // Greyed out below two roads, the same limit at which detachRoads refuses.
  out.push_back(item("Detach roads", MenuDetach, {}, n > 1));
  out.push_back(item("Snap to terrain", MenuSnapNode));
  out.push_back(item(n > 2 ? "Delete intersection" : "Delete point", MenuDelete, "Del"));
  return out;
}

// Straighten is enabled only when there are curve points, since clearing them is all that
// applyItemEdit does for it.
std::vector<MenuEntry> roadMenu(const Road& road) {
  return {
      title(formatText("Road #%u  %s", road.id, road.profile.name.c_str())),
      item("Split here", MenuSplit),
      item("Add curve point here", MenuAddCurvePoint, "dbl-click"),
      item("Straighten", MenuStraighten, {}, !road.ctrl.empty()),
      item("Reverse direction", MenuReverse),
      item("Apply draw profile", MenuApplyProfile),
      item("Use as draw profile", MenuUseProfile),
      item("Delete road", MenuDelete, "Del"),
  };
}

// The kind is an index into the sign table; a negative or too large one gets the plain name
// instead of reading past the end.
std::string signName(int32_t kind) {
  const std::vector<SignKind>& kinds = signKinds();
  return kind >= 0 && size_t(kind) < kinds.size() ? kinds[size_t(kind)].name : "Sign";
}

}  // namespace

std::vector<MenuEntry> contextMenuEntries(const Network& network, const PickHit& target,
                                          const std::vector<ItemRef>& selection, float pointStep) {
  const ItemRef ref = target.ref();
  // This check must stay ahead of the switch, where the results of findNode, findRoad and findSign
  // are dereferenced without a null test.
  if (ref.kind == ItemNone || !itemExists(network, ref)) return {};
  // A right click on an item outside the selection gets that item's own menu, even while several
  // others are selected.
  if (selection.size() > 1 && std::find(selection.begin(), selection.end(), ref) != selection.end())
    return groupMenu(selection.size(), pointStep);
  switch (ref.kind) {
    case ItemNode:
      return nodeMenu(network, *network.findNode(ref.id));
    case ItemRoad:
      return roadMenu(*network.findRoad(ref.id));
    case ItemCurvePoint:
      return {item("Delete curve point", MenuDelete)};
    case ItemDecal:
      return {item("Rotate 180", MenuRotateDecal), item("Delete decal", MenuDelete)};
    case ItemProp:
      return {item("Rotate 90", MenuRotateProp), item("Delete prop", MenuDelete)};
    case ItemSign:
      return {title(signName(network.findSign(ref.id)->kind)),
              item("Face the other direction", MenuFaceOther, "R"),
              item("Move to the other side", MenuOtherSide),
              item("Delete sign", MenuDelete, "Del")};
    default:
      return {};
  }
}

bool applyItemEdit(Network& network, GeoCache& cache, const PickHit& target,
                   const MenuEntry& entry) {
  switch (entry.action) {
    case MenuControl:
    case MenuSnapNode: {
      // The kind is compared before the lookup, because an id alone does not say which table it
      // belongs to.
      Node* node = target.kind == ItemNode ? network.findNode(target.id) : nullptr;
      if (!node) return false;
      if (entry.action == MenuSnapNode) {
        // Only the height changes; x and z stay, so the node drops or rises straight onto the
        // terrain.
        node->pos.y = network.terrain.heightAt(node->pos.x, node->pos.z);
        markNodeDirty(cache, node->id);
      } else {
        node->control = entry.op;
        // The control belongs to the node, but each road that meets there is queued for
        // rebuilding.
        for (uint32_t road : network.roadsAtNode(node->id)) markRoadDirty(network, cache, road);
      }
      return true;
    }
    case MenuStraighten:
    case MenuReverse: {
      Road* road = target.kind == ItemRoad ? network.findRoad(target.id) : nullptr;
      if (!road) return false;
      if (entry.action == MenuReverse) {
        // reverseRoad queues the rebuilding itself, so nothing is marked here.
        reverseRoad(network, cache, target.id);
        return true;
      }
      road->ctrl.clear();
      markRoadDirty(network, cache, target.id);
      return true;
    }
    case MenuRotateDecal: {
      Decal* decal = target.kind == ItemDecal ? network.findDecal(target.id) : nullptr;
      if (!decal) return false;
      decal->rot += 180.0f;
      cache.decalsDirty = true;
      return true;
    }
    case MenuRotateProp: {
      Prop* prop = target.kind == ItemProp ? network.findProp(target.id) : nullptr;
      if (!prop) return false;
      prop->yaw += 90.0f;
      return true;
    }
    case MenuFaceOther:
    case MenuOtherSide: {
      Sign* sign = target.kind == ItemSign ? network.findSign(target.id) : nullptr;
      if (!sign) return false;
      // Moving across flips both values, so a sign at lateral 4 with facing 1 ends at -4 with
      // facing -1. Facing the other way flips facing alone.
      if (entry.action == MenuOtherSide) sign->lateral = -sign->lateral;
      sign->facing = -sign->facing;
      markRoadDirty(network, cache, sign->road);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace tarvane
