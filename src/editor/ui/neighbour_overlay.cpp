// The maps around the edited project map, drawn over the viewport.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/documents.h"
#include "editor/editor.h"
#include "editor/neighbour_maps.h"
#include "files/project_layout.h"

namespace tarvane {

namespace {

// Draws the edited map's outline and size label, then the neighbouring maps' outlines, names, road
// lines and road ends, all into one ImGui draw list. Positions are worked out in metres, raised a
// little above the ground and projected by worldToScreen; where that returns false, the point,
// label or marker is left out. A neighbour's terrain is sampled in its own frame and then moved by
// toMapFrame, while its lines and ends are used as they stand. The passes run back to front, so
// later ones paint over earlier ones.
ImU32 overlayColour(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }

// The terrain's outline, edge by edge about every 4 m on the ground; runs of
// projected points are drawn solid or every other segment when dashed.
void drawTerrainOutline(const Editor& editor, const Terrain& terrain,
                        const ProjectNeighbour* neighbour, ImDrawList* list, ImU32 colour,
                        float width, bool dashed) {
  const float minX = terrain.originX;
  const float minZ = terrain.originZ;
  // resX counts samples, and samples span one cell fewer: 5 samples at 2 m cover 8 m, so an origin
  // of 100 gives a maxX of 108.
  const float maxX = terrain.originX + float(terrain.resX - 1) * terrain.cell;
  const float maxZ = terrain.originZ + float(terrain.resZ - 1) * terrain.cell;
  // The first corner is repeated so that edge i runs from corners[i] to corners[i + 1] without
  // wrapping the index.
  const vec2 corners[5] = {{minX, minZ}, {maxX, minZ}, {maxX, maxZ}, {minX, maxZ}, {minX, minZ}};
  std::vector<ImVec2> run;
  auto flush = [&] {
    if (run.size() >= 2) {
      if (dashed) {
        // Stepping by two draws points 0-1 and 2-3 and leaves 1-2 as the gap. With five points the
        // last has no partner and draws nothing.
        for (size_t i = 0; i + 1 < run.size(); i += 2)
          list->AddLine(run[i], run[i + 1], colour, width);
      } else {
        list->AddPolyline(run.data(), int(run.size()), colour, 0, width);
      }
    }
    run.clear();
  };
  for (int edge = 0; edge < 4; ++edge) {
    const vec2 a = corners[edge];
    const vec2 b = corners[edge + 1];
    // Each edge runs along one axis, so the larger difference is its full length.
    const int32_t points = outlinePointCount(std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)));
    for (int32_t k = 0; k < points; ++k) {
      const vec2 plan = a + (b - a) * (float(k) / float(points - 1));
      // Rounding in the interpolation can land just past an edge; the clamp keeps the height
      // lookup within the terrain.
      const float x = std::clamp(plan.x, minX, maxX);
      const float z = std::clamp(plan.y, minZ, maxZ);
      vec3 p(x, terrain.heightAt(x, z) + kNeighbourLift, z);
      // The height has to be read first, in the terrain's own frame. After toMapFrame, x and z
      // would no longer index this terrain.
      if (neighbour) p = neighbour->toMapFrame(p);
      vec2 pixel;
      // A point that cannot be projected ends the run, so no line is drawn across the gap.
      if (editor.worldToScreen(p, pixel))
        run.push_back(ImVec2(pixel.x, pixel.y));
      else
        flush();
    }
    // Flushing per edge draws the last run and restarts the dashes at each corner.
    flush();
  }
}

}  // namespace

void Editor::drawNeighbourMaps(ImDrawList* list) {
  const Terrain& own = network.terrain;
  // The dark 6 px line goes under the 3 px orange one and leaves a 1.5 px rim on both sides.
  drawTerrainOutline(*this, own, nullptr, list, overlayColour(20, 20, 20, 140), 6.0f, false);
  drawTerrainOutline(*this, own, nullptr, list, overlayColour(255, 150, 30, 255), 3.0f, false);

  const float width = float(own.resX - 1) * own.cell;
  const float depth = float(own.resZ - 1) * own.cell;
  const float anchorX = own.originX + width * 0.5f;
  vec2 pixel;
  if (worldToScreen(vec3(anchorX, own.heightAt(anchorX, own.originZ) + 0.5f, own.originZ), pixel)) {
    std::string name = "untitled map";
    // An activeMap outside the project's list falls back to the document's file name, then to
    // "untitled map".
    if (project && activeMap >= 0 && activeMap < int32_t(project->maps.size()))
      name = project->maps[size_t(activeMap)].name;
    else if (!documentPath.empty())
      name = pathStem(documentPath);
    char text[160];
    std::snprintf(text, sizeof text, "%s  %.0f x %.0f m", name.c_str(), double(width),
                  double(depth));
    const ImVec2 size = ImGui::CalcTextSize(text);
    // The box leaves 5 px beside the text and 3 px above and below it, and ends 2 px above the
    // anchor.
    list->AddRectFilled(ImVec2(pixel.x - size.x / 2 - 5, pixel.y - size.y - 8),
                        ImVec2(pixel.x + size.x / 2 + 5, pixel.y - 2),
                        overlayColour(255, 150, 30, 220));
    list->AddText(ImVec2(pixel.x - size.x / 2, pixel.y - size.y - 5),
                  overlayColour(20, 20, 20, 255), text);
  }

  for (const ProjectNeighbour& n : neighbours) {
    if (!n.network) continue;
    const Terrain& t = n.network->terrain;
    drawTerrainOutline(*this, t, &n, list, overlayColour(200, 200, 210, 170), 2.0f, true);
    const float cx = t.originX + float(t.resX - 1) * t.cell * 0.5f;
    const float cz = t.originZ + float(t.resZ - 1) * t.cell * 0.5f;
    if (worldToScreen(n.toMapFrame(vec3(cx, t.heightAt(cx, cz) + 1.0f, cz)), pixel)) {
      const ImVec2 size = ImGui::CalcTextSize(n.name.c_str());
      list->AddText(ImVec2(pixel.x - size.x / 2, pixel.y - size.y / 2),
                    overlayColour(230, 230, 240, 200), n.name.c_str());
    }
  }

  std::vector<ImVec2> points;
  for (const NeighbourLine& line : neighbourLines) {
    points.clear();
    for (const vec3& p : line.points)
      if (worldToScreen(p + vec3(0.0f, kNeighbourLift, 0.0f), pixel))
        points.push_back(ImVec2(pixel.x, pixel.y));
    if (points.size() >= 2)
      list->AddPolyline(points.data(), int(points.size()), overlayColour(210, 210, 220, 150), 0,
                        2.5f);
  }

  for (size_t i = 0; i < neighbourEnds.size(); ++i) {
    const NeighbourEnd& end = neighbourEnds[i];
    if (!worldToScreen(end.position + vec3(0.0f, kNeighbourLift, 0.0f), pixel)) continue;
    // A negative hoveredNeighbourEnd matches no index, so no end is highlighted.
    const bool hovered = int32_t(i) == hoveredNeighbourEnd;
    const float s = hovered ? 10.0f : 7.0f;
    const ImU32 colour =
        hovered ? overlayColour(120, 255, 140, 255) : overlayColour(90, 220, 255, 240);
    list->AddQuad(ImVec2(pixel.x, pixel.y - s), ImVec2(pixel.x + s, pixel.y),
                  ImVec2(pixel.x, pixel.y + s), ImVec2(pixel.x - s, pixel.y), colour, 2.5f);
    if (hovered && mode == ModeEdit)
      list->AddText(ImVec2(pixel.x + 12, pixel.y - 8), colour, ("bind to " + end.name).c_str());
  }

  for (const EdgeRoadEnd& end : edgeRoadEnds(network, kNeighbourEndTolerance)) {
    if (!worldToScreen(end.position + vec3(0.0f, kNeighbourLift, 0.0f), pixel)) continue;
    const ImU32 colour = endIsBound(end.position, neighbourEnds) ? overlayColour(90, 230, 120, 255)
                                                                 : overlayColour(255, 170, 60, 255);
    const float s = 6.0f;
    list->AddQuadFilled(ImVec2(pixel.x, pixel.y - s), ImVec2(pixel.x + s, pixel.y),
                        ImVec2(pixel.x, pixel.y + s), ImVec2(pixel.x - s, pixel.y), colour);
    vec2 out;
    // side is a plan vector, so its y goes into the world's z.
    const vec3 ahead = end.position + vec3(end.side.x, 0.0f, end.side.y) * 6.0f;
    if (worldToScreen(ahead, out))
      list->AddLine(ImVec2(pixel.x, pixel.y), ImVec2(out.x, out.y), colour, 2.0f);
  }
}

}  // namespace tarvane
