// The Underlays section of the Georeference window: adding underlays from
// files and one block of controls for each underlay of the map.
#include <imgui.h>

#include <cmath>
#include <string>

#include "editor/documents.h"
#include "editor/editor.h"
#include "import/underlay_place.h"
#include "kit/ui/icons.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"
#include "validate/ui/path_prompt.h"

namespace tarvane {

namespace {

constexpr const char* kUnderlayPrompt = "Add an underlay";
constexpr double kUnderlayPi = 3.14159265358979;

// Refers to the item submitted last, so it has to follow its widget directly; draw list calls in
// between do no harm because they submit no item.
void underlayTip(const char* text) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

void mutedLine(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, themeColours().mutedText);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

// Kinds other than 1 and 2 read as an image, matching uiUnderlays, which gives raster controls to
// whatever is not kind 2.
const char* underlayKindWord(int32_t kind) {
  return kind == 1 ? "elevation" : kind == 2 ? "points" : "image";
}

// The eye of the visibility button, struck through while hidden.
bool visibilityButton(bool visible, float h) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  // Taken before the button is submitted, because InvisibleButton moves the cursor on; the icon
  // and the strike are then painted over the button's square.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##vis", ImVec2(h, h));
  const ImU32 colour =
      ImGui::ColorConvertFloat4ToU32(visible ? themeColours().text : themeColours().faint);
  drawIcon(list, IconEye, ImVec2(at.x + h * 0.5f, at.y + h * 0.5f), 0.62f * h, colour, 1.5f);
  if (!visible)
    list->AddLine(ImVec2(at.x + 0.8f * h, at.y + 0.2f * h),
                  ImVec2(at.x + 0.2f * h, at.y + 0.8f * h), colour, 1.5f);
  underlayTip(visible ? "Hide it" : "Show it");
  return clicked;
}

// The adding of an underlay: the button, the path prompt, the files kept in step.
void underlayAddRow(Editor& e) {
  separatorText("Underlays");
  mutedLine("Reference images, elevation models and point clouds from files, under the roads.");
  if (iconButton("addunder", IconPlus, "Add from a file...", ImVec2(0.0f, 0.0f), ButtonPlain,
                 "GeoTIFF (uncompressed, LZW, Deflate or PackBits), PNG or JPEG with a world file "
                 "(.pgw / .jgw / .wld),\nelevation models as single-band GeoTIFF, LiDAR as LAS "
                 "1.0 - 1.4.\nPlaced by their coordinate system when the map is georeferenced."))
    underlayDialog(e);
  // The path prompt is opened here, not where the request is raised, so that OpenPopup and
  // pathPromptModal use the same name under the same ID stack. Emptying the buffer keeps the
  // previous path from showing up again.
  if (e.underlayPathRequested) {
    e.underlayPathRequested = false;
    e.underlayPathBuffer[0] = '\0';
    ImGui::OpenPopup(kUnderlayPrompt);
  }
  std::string chosen;
  if (pathPromptModal(kUnderlayPrompt, e.underlayPathBuffer, chosen)) e.addUnderlay(chosen);
  // Runs after a possible add, and before uiUnderlays walks the underlays and their files side by
  // side by index.
  e.syncUnderlayFiles();
}

// One underlay's title line: visibility, name, kind and a failed read.
void underlayTitle(Editor& e, Underlay& u, const UnderlayFile& file, float h) {
  if (visibilityButton(u.visible, h)) {
    u.visible = !u.visible;
    e.dirty = true;
  }
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(u.name.c_str());
  ImGui::SameLine();
  ImGui::TextColored(themeColours().mutedText, "%s", underlayKindWord(u.kind));
  if (file.failed) {
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    drawSeverityMarker(ImGui::GetWindowDrawList(), ImVec2(at.x + 7.0f, at.y + h * 0.5f), 6.0f, 1,
                       1.0f);
    // The marker is only painted and takes no room in the layout. The Dummy reserves its space and
    // gives the hover test below an item to refer to.
    ImGui::Dummy(ImVec2(14.0f, h));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", file.message.c_str());
  }
}

// A point cloud's point size and colouring.
void pointCloudControls(Editor& e, Underlay& u, const UnderlayFile& file) {
  const PointCloud& cloud = file.cloud;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(100.0f);
  if (sliderFloat("##ps", &u.pointSize, 1.0f, 8.0f, "size %.0f px")) e.dirty = true;
  static const char* const kColourings[] = {"Colour by height", "Colour by intensity",
                                            "Colour by class", "Its own colours"};
  // The file's own colours are the last entry, so shortening the list to 3 hides just that choice
  // on a cloud without colours.
  const int32_t items = cloud.hasColours ? 4 : 3;
  ImGui::SetNextItemWidth(160.0f);
  // A stored colourBy outside the offered items, such as 3 on a cloud without colours, shows an
  // empty preview instead of indexing past them.
  const char* preview = u.colourBy >= 0 && u.colourBy < items ? kColourings[u.colourBy] : "";
  if (ImGui::BeginCombo("##cb", preview)) {
    for (int32_t k = 0; k < items; ++k)
      if (ImGui::Selectable(kColourings[k], u.colourBy == k)) {
        u.colourBy = k;
        e.dirty = true;
      }
    ImGui::EndCombo();
  }
  ImGui::TextColored(themeColours().mutedText, "%zu of %zu points shown", cloud.positions.size(),
                     size_t(cloud.totalPoints));
}

// An elevation model's height offset and its transfer to the terrain.
void elevationControls(Editor& e, size_t index, Underlay& u) {
  // Continues the line of the button that rasterControls drew last.
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90.0f);
  if (dragFloat("##hoff", &u.heightOffset, 0.1f, -2000.0f, 2000.0f, "%+.1f m")) e.dirty = true;
  underlayTip("Added to its heights (e.g. the map's height 0 above sea level).");
  if (ImGui::Button("Apply to the terrain")) applyUnderlayToTerrain(e, index);
  underlayTip(
      "The ground takes the model's heights where it covers the map. Roads keep their own "
      "heights.");
}

// A raster's place: centre, scale and rotation, or where its file puts it.
void rasterControls(Editor& e, size_t index, Underlay& u, const UnderlayFile& file) {
  const UnderlayRaster& raster = file.raster;
  const double w = raster.width, rh = raster.height;
  const std::array<double, 6>& a = u.affine;
  // The affine applied to pixel position (w/2, h/2). With a = {100, 0.5, 0, 200, 0, 0.5} and a
  // raster of 400 x 200 pixels, the centre is (200, 250).
  float centre[2] = {float(a[0] + a[1] * w / 2 + a[2] * rh / 2),
                     float(a[3] + a[4] * w / 2 + a[5] * rh / 2)};
  // Scale and rotation are the length and direction of the step from one column to the next: a[1]
  // = 0 and a[4] = 0.5 give 0.5 m per pixel at 90 degrees. The row step a[2], a[5] is not looked
  // at, so a differing row scale or a shear does not show in these fields.
  float m = float(std::hypot(a[1], a[4]));
  float r = float(std::atan2(a[4], a[1]) * 180.0 / kUnderlayPi);
  // Captures by reference, so it sees centre, m and r as the widgets below leave them. The whole
  // placement is passed whichever field was edited; the fields themselves are derived anew from
  // the affine on each call.
  auto place = [&] { placeUnderlayAt(e, index, centre, m, r, true); };
  ImGui::SetNextItemWidth(180.0f);
  editField(e, dragFloat2("centre", centre, 0.25f, -1000000.0f, 1000000.0f, "%.1f m"), place);
  ImGui::SetNextItemWidth(90.0f);
  editField(e, dragFloat("m / px", &m, 0.001f, 0.001f, 100.0f, "%.3f"), place);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(80.0f);
  editField(e, dragFloat("rotation", &r, 0.1f, -180.0f, 180.0f, "%.1f deg"), place);
  // Overwrites the affine and the note, so manual placement is lost. Where the georeference cannot
  // be used, placeUnderlayRaster centres the raster on the terrain and the note says why.
  if (ImGui::SmallButton("Place by its georeference")) {
    placeUnderlayRaster(e.network, raster, u.affine, &u.note);
    e.dirty = true;
  }
  underlayTip("Back to where the file says it is (when the map and the file are georeferenced).");
  if (u.kind == 1) elevationControls(e, index, u);
}

// The view to the underlay's middle.
void goToUnderlay(Editor& e, const Underlay& u, const UnderlayFile& file) {
  const std::array<double, 6>& a = u.affine;
  const double w = file.raster.width, rh = file.raster.height;
  if (u.kind == 2 && !file.cloud.positions.empty()) {
    // A cloud of one point, the middle of the bounding box, goes through the same placement as the
    // real cloud. The bounds have to be copied along because placeUnderlayPoints interpolates
    // between their corners, or centres on their middle.
    PointCloud middle;
    middle.positions.push_back((file.cloud.min + file.cloud.max) * 0.5);
    middle.epsg = file.cloud.epsg;
    middle.min = file.cloud.min;
    middle.max = file.cloud.max;
    std::vector<vec3> placedPoints;
    placeUnderlayPoints(e.network, middle, placedPoints);
    e.camera.target =
        placedPoints.empty() ? vec3(0.0f) : placedPoints.front() + vec3(0.0f, u.heightOffset, 0.0f);
  } else {
    // Rasters, and clouds without points, take the middle from the affine and the view height from
    // the terrain there.
    const float x = float(a[0] + a[1] * w / 2 + a[2] * rh / 2);
    const float z = float(a[3] + a[4] * w / 2 + a[5] * rh / 2);
    e.camera.target = vec3(x, e.network.terrain.heightAt(x, z), z);
  }
}

}  // namespace

void Editor::uiUnderlays() {
  underlayAddRow(*this);

  const float h = ImGui::GetFrameHeight();
  // Stays -1 unless a Remove button was pressed during the loop.
  int32_t removal = -1;
  // Index i addresses both lists, so the loop stops at the end of the shorter one.
  for (size_t i = 0; i < network.underlays.size() && i < underlayLayers.underlayFiles.size(); ++i) {
    Underlay& u = network.underlays[i];
    const UnderlayFile& file = underlayLayers.underlayFiles[i];
    // Labels such as "##op" and "Remove" repeat for each underlay; the pushed index keeps their
    // ImGui IDs apart.
    ImGui::PushID(std::to_string(i).c_str());
    underlayTitle(*this, u, file, h);
    ImGui::Indent(h + 6.0f);
    // The note about the placement takes precedence over the message from reading the file.
    if (!u.note.empty())
      mutedLine(u.note);
    else if (!file.message.empty())
      mutedLine(file.message);

    ImGui::SetNextItemWidth(140.0f);
    if (sliderFloat("##op", &u.opacity, 0.05f, 1.0f, "opacity %.2f")) dirty = true;
    if (u.kind == 2) {
      pointCloudControls(*this, u, file);
    } else {
      rasterControls(*this, i, u, file);
    }
    if (ImGui::SmallButton("Go there")) goToUnderlay(*this, u, file);
    ImGui::SameLine();
    if (ImGui::SmallButton("Remove")) removal = int32_t(i);
    ImGui::Unindent(h + 6.0f);
    ImGui::PopID();
  }
  // Removal waits until the loop is over: erasing an underlay inside it would shift the indices
  // and leave u and file referring to the wrong elements while the rest of the block is still
  // drawn.
  if (removal >= 0) removeUnderlay(*this, size_t(removal));
}

}  // namespace tarvane
