/*
 * Draws the interface's line icons, its isometric pictograms and its logo straight into a Dear
 * ImGui draw list, as strokes that scale with the requested size. drawIcon and drawPictogram check
 * their arguments, build a pen holding the centre, half size, stroke width and colours, and pass
 * it to the switch that covers the requested index. The cases there give coordinates in units of
 * half the size, and the pen turns them into pixels. The split between the switches compares enum
 * values, so the order of the icon and pictogram enums in the header must match the groups here.
 * drawLogo stands apart: it shows the texture whose id is kept in the interface state, or strokes
 * the logo's lines when that id is 0.
 */
#include "kit/ui/icons.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "kit/ui/interface_state.h"
#include "kit/ui/theme.h"
#include "model/types.h"
#include "render/app_logo.h"

namespace tarvane {

namespace {

ImVec2 operator+(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

// Icon drawing in units of half the icon's size around its centre, y down;
// mirror -1 flips left and right.
struct IconPen {
  ImDrawList* list;
  ImVec2 centre;
  // Half the icon's size in pixels, so unit coordinates of -1 and 1 fall on the edges of the
  // icon's square.
  float h;
  // The base stroke width in pixels. The f arguments below multiply it, so relative weights hold
  // whatever width the caller picks.
  float t;
  ImU32 colour;
  float mirror = 1.0f;

  // The one place where mirror acts on coordinates. With centre x 50, h 10 and mirror -1, a = 0.5
  // lands at x 45 instead of 55.
  ImVec2 at(float a, float b) const { return ImVec2(centre.x + mirror * a * h, centre.y + b * h); }
  void line(float a0, float b0, float a1, float b1, float f = 1.0f) const {
    list->AddLine(at(a0, b0), at(a1, b1), colour, t * f);
  }
  void poly(std::initializer_list<ImVec2> units, bool closed, float f = 1.0f) const {
    // A fixed buffer avoids an allocation for each outline. A list may hold at most 40 points; the
    // longest passed in here has seven.
    ImVec2 points[40];
    int n = 0;
    for (const ImVec2& u : units) points[n++] = at(u.x, u.y);
    list->AddPolyline(points, n, colour, closed ? ImDrawFlags_Closed : ImDrawFlags_None, t * f);
  }
  // The corners are in units, but rounding goes to the draw list as it is, in pixels, so a caller
  // that wants it to scale multiplies by h.
  void rect(float a0, float b0, float a1, float b1, float f = 1.0f, float rounding = 0.0f) const {
    list->AddRect(at(a0, b0), at(a1, b1), colour, rounding, 0, t * f);
  }
  // The radius is in units and is scaled by h, unlike the radius of dot.
  void circle(float a, float b, float r, int segments, float f = 1.0f) const {
    list->AddCircle(at(a, b), r * h, colour, segments, t * f);
  }
  // The radius is in pixels, so callers derive it from t or h. A segment count of 0 lets Dear
  // ImGui choose one to suit the radius.
  void dot(float a, float b, float radius) const {
    list->AddCircleFilled(at(a, b), radius, colour, 0);
  }
  // Angles from +x towards +y (clockwise on screen), mirrored with the pen.
  void arcPath(float a, float b, float r, float from, float to, int segments) const {
    // Flipping x turns an angle a into pi - a, which negates the cosine and keeps the sine. The
    // quarter turn from 0 to pi/2 thus becomes pi to pi/2 and is swept the other way, so the path
    // still joins the points added before and after it.
    if (mirror < 0.0f) {
      from = kPi - from;
      to = kPi - to;
    }
    // Only adds to the list's current path. The caller must finish with PathStroke, or the points
    // would run into the next path drawn.
    list->PathArcTo(at(a, b), r * h, from, to, segments);
  }
  void arc(float a, float b, float r, float from, float to, int segments, float f = 1.0f) const {
    arcPath(a, b, r, from, to, segments);
    list->PathStroke(colour, ImDrawFlags_None, t * f);
  }
  // Reads exactly four points: start, two control points and end. A shorter list would be read
  // past its end.
  void cubic(std::initializer_list<ImVec2> p, float f = 1.0f) const {
    const ImVec2* q = p.begin();
    list->AddBezierCubic(at(q[0].x, q[0].y), at(q[1].x, q[1].y), at(q[2].x, q[2].y),
                         at(q[3].x, q[3].y), colour, t * f, 0);
  }
  // Reads exactly three points: start, control point and end.
  void quadratic(std::initializer_list<ImVec2> p, float f = 1.0f) const {
    const ImVec2* q = p.begin();
    list->AddBezierQuadratic(at(q[0].x, q[0].y), at(q[1].x, q[1].y), at(q[2].x, q[2].y), colour,
                             t * f, 0);
  }
};

void undoIcon(const IconPen& pen) {
  // One continuous path, so the corners join properly. The arc's centre at y 0.23 with radius 0.55
  // puts its top at -0.32, level with the upper line, and its bottom at 0.78, level with the lower
  // one.
  pen.list->PathLineTo(pen.at(-0.72f, -0.32f));
  pen.list->PathLineTo(pen.at(0.2f, -0.32f));
  pen.arcPath(0.2f, 0.23f, 0.55f, -kPi / 2.0f, kPi / 2.0f, 12);
  pen.list->PathLineTo(pen.at(-0.3f, 0.78f));
  pen.list->PathStroke(pen.colour, ImDrawFlags_None, pen.t);
  // The two strokes of the arrow head start at the tip, which is also the first point of the path
  // above.
  pen.line(-0.72f, -0.32f, -0.4f, -0.64f);
  pen.line(-0.72f, -0.32f, -0.4f, 0.0f);
}

// Isometric pictogram drawing: screen points in units of half the size, or
// model points (u, v, z) with z up.
struct PictogramPen {
  ImDrawList* list;
  ImVec2 centre;
  float h;
  // Stroke width in pixels, the same for every stroke of a pictogram; emphasis comes from the two
  // colours instead.
  float w;
  ImU32 main;
  ImU32 second;

  ImVec2 at(float a, float b) const { return ImVec2(centre.x + a * h, centre.y + b * h); }
  // The usual 30 degree isometric projection, with 0.866 and 0.5 as its cosine and sine. A step of
  // 1 in u moves by (0.866, 0.5), right and down; a step of 1 in v by (-0.866, 0.5), left and
  // down; a step of 1 in z straight up by 1.
  ImVec2 iso(float u, float v, float z) const { return at((u - v) * 0.866f, (u + v) * 0.5f - z); }
  void line(float a0, float b0, float a1, float b1, bool secondary = false) const {
    list->AddLine(at(a0, b0), at(a1, b1), secondary ? second : main, w);
  }
  void poly(std::initializer_list<ImVec2> units, bool closed, bool secondary = false) const {
    // Takes units and converts them before calling stroke, which expects pixels. The vector grows
    // to fit, so there is no limit on the number of points.
    std::vector<ImVec2> points;
    points.reserve(units.size());
    for (const ImVec2& u : units) points.push_back(at(u.x, u.y));
    stroke(points, closed, secondary);
  }
  // The points must already be in pixels, as at and iso return them.
  void stroke(const std::vector<ImVec2>& points, bool closed, bool secondary = false) const {
    list->AddPolyline(points.data(), int(points.size()), secondary ? second : main,
                      closed ? ImDrawFlags_Closed : ImDrawFlags_None, w);
  }
  void isoArc(float u, float v, float z, float r, float a0, float a1,
              bool secondary = false) const {
    std::vector<ImVec2> points;
    // Twenty segments need 21 points, both ends included. For a full turn the last point falls
    // back on the first, which is why the line is stroked open.
    for (int k = 0; k <= 20; ++k) {
      const float a = a0 + (a1 - a0) * float(k) / 20.0f;
      points.push_back(iso(u + r * std::cos(a), v + r * std::sin(a), z));
    }
    stroke(points, false, secondary);
  }
  void cone(float baseR, float baseZ, float apexZ) const {
    const ImVec2 apex = iso(0.0f, 0.0f, apexZ);
    // At -45 and 135 degrees the projected base reaches furthest right and left: x is 1.22 times
    // the radius either way and y stays at the centre's height. The sides drop from the apex to
    // these points.
    for (float a : {-kPi / 4.0f, 3.0f * kPi / 4.0f})
      list->AddLine(apex, iso(baseR * std::cos(a), baseR * std::sin(a), baseZ), main, w);
    // The half turn from -45 to 135 degrees passes through 45, where u and v are both positive, so
    // this is the near half of the base. The far half, hidden by the cone, is not drawn.
    isoArc(0.0f, 0.0f, baseZ, baseR, -kPi / 4.0f, 3.0f * kPi / 4.0f);
  }
  // A car: a thin box 0.56 long along u and 0.32 wide along v.
  void slab(float u, float v) const {
    // The order is back, right, front, left. The loop and the bottom edge below rely on these
    // indices.
    const ImVec2 top[4] = {iso(u - 0.28f, v - 0.16f, 0.0f), iso(u + 0.28f, v - 0.16f, 0.0f),
                           iso(u + 0.28f, v + 0.16f, 0.0f), iso(u - 0.28f, v + 0.16f, 0.0f)};
    list->AddPolyline(top, 4, main, ImDrawFlags_Closed, w);
    // A shift down the screen in pixels, equal to lowering z by 0.22. It uses the operator+
    // defined above.
    const ImVec2 drop(0.0f, 0.22f * h);
    // The visible corners: right (1), front (2) and left (3).
    const ImVec2 bottom[3] = {top[3] + drop, top[2] + drop, top[1] + drop};
    list->AddPolyline(bottom, 3, main, ImDrawFlags_None, w);
    for (int k = 1; k <= 3; ++k) list->AddLine(top[k], top[k] + drop, main, w);
  }
  // A flat rhombus centred on (a, b), half extents (rx, ry), with its two
  // front sides drawn down by depth.
  void plate(float a, float b, float rx, float ry, float depth, bool sidesSecondary) const {
    poly({{a, b - ry}, {a + rx, b}, {a, b + ry}, {a - rx, b}}, true);
    // Runs down from the left corner, along the lower front edges and up to the right corner. The
    // upper edges are left out because the rhombus above has already drawn them.
    poly({{a - rx, b}, {a - rx, b + depth}, {a, b + ry + depth}, {a + rx, b + depth}, {a + rx, b}},
         false, sidesSecondary);
    line(a, b + ry, a, b + ry + depth, sidesSecondary);
  }
  // A two-line arrow head at end, pointing away from `from`.
  void head(ImVec2 from, ImVec2 end) const {
    const ImVec2 tip = at(end.x, end.y), back = at(from.x, from.y);
    ImVec2 d(tip.x - back.x, tip.y - back.y);
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // Equal points have no direction, and the division below would be by zero, so no head is
    // drawn.
    if (len <= 0.0f) return;
    // Scales the direction to 0.22 units, so the head keeps its size however far apart the two
    // points are.
    d = ImVec2(d.x / len * 0.22f * h, d.y / len * 0.22f * h);
    const float c = 0.866f, s = 0.5f;  // heads at 30 degrees either side
    // Steps back from the tip along the direction turned by 30 degrees; the next line turns it the
    // other way.
    list->AddLine(tip, ImVec2(tip.x - (d.x * c - d.y * s), tip.y - (d.y * c + d.x * s)), main, w);
    list->AddLine(tip, ImVec2(tip.x - (d.x * c + d.y * s), tip.y - (d.y * c - d.x * s)), main, w);
  }
};

// The road slab of the Roads and Lanes pictograms: u -0.855..0.855, v
// -0.378..near(k) at the 13 stations u(k), top z 0.05 and bottom z -0.094.
void laneSlab(const PictogramPen& pen) {
  constexpr float kTop = 0.05f, kBottom = -0.094f;
  float u[13], v[13];
  for (int k = 0; k <= 12; ++k) {
    // Runs from 0.855 at k = 0 down to -0.855 at k = 12, so index 0 is the right-hand end on
    // screen.
    u[k] = 0.9f * (0.95f - 1.9f * float(k) / 12.0f);
    // A smoothstep that widens the slab: t is 0 up to u = -0.18 and 1 from u = 0.45 on. The near
    // edge therefore moves from v = 0.9 * 0.42 = 0.378 at the far left to 0.9 * 0.72 = 0.648 at
    // the right, without a kink.
    const float t = std::clamp((u[k] / 0.9f + 0.2f) / 0.7f, 0.0f, 1.0f);
    v[k] = 0.9f * (0.42f + 0.3f * (3.0f * t * t - 2.0f * t * t * t));
  }
  // The outline goes from the far right corner to the near edge, along it from right to left, then
  // to the far left corner; closing it draws the straight far edge.
  std::vector<ImVec2> top{pen.iso(0.855f, -0.378f, kTop)};
  for (int k = 0; k <= 12; ++k) top.push_back(pen.iso(u[k], v[k], kTop));
  top.push_back(pen.iso(-0.855f, -0.378f, kTop));
  pen.stroke(top, true);
  std::vector<ImVec2> sides{pen.iso(u[12], v[12], kTop)};
  // Goes backwards, from left to right, so that the path carries on from the left corner it has
  // just dropped from. It then closes off the right-hand end face, leaving the hidden faces out.
  for (int k = 12; k >= 0; --k) sides.push_back(pen.iso(u[k], v[k], kBottom));
  sides.push_back(pen.iso(0.855f, -0.378f, kBottom));
  sides.push_back(pen.iso(0.855f, -0.378f, kTop));
  pen.stroke(sides, false);
  pen.list->AddLine(pen.iso(u[0], v[0], kTop), pen.iso(u[0], v[0], kBottom), pen.main, pen.w);
  // The line v = 0 on the top face, already projected: u = -0.855 and z = 0.05 give x = -0.74 and
  // y = -0.4275 - 0.05, about -0.477. It has to change with the slab's length or height.
  pen.line(-0.74f, -0.477f, 0.74f, 0.378f, true);
  std::vector<ImVec2> lane;
  // Halving v keeps this line midway between v = 0 and the near edge, so it spreads with the slab,
  // from 0.189 at the left to 0.324 at the right.
  for (int k = 0; k <= 12; ++k) lane.push_back(pen.iso(u[k], v[k] * 0.5f, kTop));
  pen.stroke(lane, false, true);
}

// Icons 0 to 12: the shell's buttons, files and navigation.
void drawShellIcon(IconPen& p, int icon) {
  switch (icon) {
    case IconPlus:
      p.line(-0.8f, 0.0f, 0.8f, 0.0f);
      p.line(0.0f, -0.8f, 0.0f, 0.8f);
      break;
    case IconFolder:
      p.poly({{-0.9f, -0.65f},
              {-0.3f, -0.65f},
              {-0.12f, -0.42f},
              {0.9f, -0.42f},
              {0.9f, 0.7f},
              {-0.9f, 0.7f}},
             true);
      p.line(-0.9f, -0.18f, 0.9f, -0.18f);
      break;
    case IconHouse:
      p.poly({{-0.9f, -0.05f}, {0.0f, -0.85f}, {0.9f, -0.05f}}, false);
      // The walls start at y -0.28, just under the roof line, which passes x = 0.62 at about -0.3.
      p.poly({{-0.62f, -0.28f}, {-0.62f, 0.8f}, {0.62f, 0.8f}, {0.62f, -0.28f}}, false);
      p.rect(-0.18f, 0.25f, 0.18f, 0.8f);
      break;
    case IconCurveFrame:
      p.rect(-0.85f, -0.85f, 0.85f, 0.85f);
      p.cubic({{-0.85f, 0.35f}, {-0.2f, 0.35f}, {0.1f, -0.4f}, {0.85f, -0.4f}}, 1.4f);
      break;
    case IconTiles:
      p.rect(-0.9f, -0.9f, -0.12f, -0.12f);
      p.rect(0.12f, -0.9f, 0.9f, -0.12f);
      p.rect(-0.9f, 0.12f, -0.12f, 0.9f);
      p.rect(0.12f, 0.12f, 0.9f, 0.9f);
      break;
    case IconGear: {
      p.circle(0.0f, 0.0f, 0.32f, 16);
      ImVec2 teeth[32];
      for (int k = 0; k < 32; ++k) {
        const float a = float(k) * kPi / 16.0f;
        // Four points make one tooth, two on the outer radius and two on the inner. The 32 points,
        // 11.25 degrees apart, give eight teeth, and the closed flag joins the last to the first.
        const float r = (k % 4) < 2 ? 0.88f : 0.62f;
        teeth[k] = p.at(r * std::cos(a), r * std::sin(a));
      }
      p.list->AddPolyline(teeth, 32, p.colour, ImDrawFlags_Closed, p.t);
      break;
    }
    case IconInfo:
      p.circle(0.0f, 0.0f, 0.9f, 24);
      p.line(0.0f, -0.1f, 0.0f, 0.5f, 1.2f);
      p.dot(0.0f, -0.42f, 0.9f * p.t);
      break;
    case IconMagnifier:
      p.circle(-0.15f, -0.15f, 0.58f, 20);
      // The handle begins just outside the lens: on the diagonal the circle ends at -0.15 + 0.58 *
      // 0.707, about 0.26.
      p.line(0.28f, 0.28f, 0.85f, 0.85f, 1.3f);
      break;
    case IconBack:
      p.line(0.8f, 0.0f, -0.7f, 0.0f);
      p.line(-0.75f, 0.0f, -0.2f, -0.55f);
      p.line(-0.75f, 0.0f, -0.2f, 0.55f);
      break;
    case IconBin:
      p.line(-0.85f, -0.6f, 0.85f, -0.6f);
      p.line(-0.3f, -0.6f, -0.3f, -0.88f);
      p.line(-0.3f, -0.88f, 0.3f, -0.88f);
      p.line(0.3f, -0.88f, 0.3f, -0.6f);
      p.poly({{-0.65f, -0.6f}, {-0.52f, 0.88f}, {0.52f, 0.88f}, {0.65f, -0.6f}}, false);
      break;
    case IconClock:
      p.circle(0.0f, 0.0f, 0.88f, 24);
      p.line(0.0f, 0.0f, 0.0f, -0.55f);
      p.line(0.0f, 0.0f, 0.4f, 0.2f);
      break;
    case IconPower:
      // Leaves a gap of about 54 degrees centred on the top: it starts at -1.1 and ends at 4.24,
      // and the middle of what remains is 3 pi / 2. The upright stroke passes through the gap.
      p.arc(0.0f, 0.0f, 0.75f, -1.1f, 4.24f, 24);
      p.line(0.0f, -0.95f, 0.0f, -0.1f);
      break;
    case IconDie:
      p.rect(-0.8f, -0.8f, 0.8f, 0.8f);
      for (const ImVec2& d : {ImVec2(-0.4f, -0.4f), ImVec2(0.4f, 0.4f), ImVec2(0.0f, 0.0f),
                              ImVec2(0.4f, -0.4f), ImVec2(-0.4f, 0.4f)})
        p.dot(d.x, d.y, 0.95f * p.t);
      break;
    default:
      break;
  }
}

// Icons 13 to 25: editing and the things on the map.
void drawMapIcon(IconPen& p, int icon) {
  switch (icon) {
    case IconPencil:
      p.poly({{-0.8f, 0.8f}, {-0.75f, 0.35f}, {0.45f, -0.85f}, {0.85f, -0.45f}, {-0.35f, 0.75f}},
             true);
      break;
    case IconCopy:
      p.rect(-0.85f, -0.4f, 0.35f, 0.85f);
      // The sheet behind, left open where the front one covers it: it starts on the front sheet's
      // top edge and ends on its right edge.
      p.poly({{-0.4f, -0.4f}, {-0.4f, -0.85f}, {0.85f, -0.85f}, {0.85f, 0.4f}, {0.35f, 0.4f}},
             false);
      break;
    case IconEye:
      // A quadratic curve reaches only halfway to its control point here, so the lids peak at
      // 0.475 and leave room for the iris of radius 0.28.
      p.quadratic({{-0.9f, 0.0f}, {0.0f, -0.95f}, {0.9f, 0.0f}});
      p.quadratic({{-0.9f, 0.0f}, {0.0f, 0.95f}, {0.9f, 0.0f}});
      p.circle(0.0f, 0.0f, 0.28f, 14);
      break;
    case IconTick:
      p.line(-0.75f, 0.05f, -0.2f, 0.6f, 1.2f);
      p.line(-0.2f, 0.6f, 0.8f, -0.55f, 1.2f);
      break;
    case IconPointer:
      p.poly({{-0.5f, -0.9f},
              {-0.5f, 0.6f},
              {-0.16f, 0.26f},
              {0.1f, 0.88f},
              {0.34f, 0.78f},
              {0.08f, 0.17f},
              {0.55f, 0.15f}},
             true);
      break;
    case IconRoad:
      p.line(-0.3f, -0.9f, -0.9f, 0.9f);
      p.line(0.3f, -0.9f, 0.9f, 0.9f);
      // Dashes thicken towards the viewer.
      p.line(0.0f, -0.82f, 0.0f, -0.58f, 0.9f);
      p.line(0.0f, -0.3f, 0.0f, 0.02f);
      p.line(0.0f, 0.34f, 0.0f, 0.9f, 1.15f);
      break;
    case IconStreetLamp:
      p.line(-0.35f, 0.92f, -0.35f, -0.45f);
      p.cubic({{-0.35f, -0.45f}, {-0.35f, -0.85f}, {0.05f, -0.85f}, {0.35f, -0.82f}});
      p.poly({{0.12f, -0.82f}, {0.72f, -0.82f}, {0.58f, -0.55f}, {0.26f, -0.55f}}, true);
      p.line(-0.7f, 0.92f, 0.0f, 0.92f);
      break;
    case IconMountains:
      p.poly({{-0.95f, 0.72f}, {-0.38f, -0.3f}, {-0.08f, 0.18f}, {0.3f, -0.72f}, {0.95f, 0.72f}},
             true);
      p.poly({{0.1f, -0.25f}, {0.22f, -0.14f}, {0.34f, -0.3f}, {0.5f, -0.14f}}, false, 0.85f);
      break;
    case IconDrop:
      p.list->PathLineTo(p.at(0.0f, -0.92f));
      // The angles are where lines from the tip touch the circle. The tip is 1.22 from the centre
      // and the radius 0.62, so the touching points lie acos(0.62 / 1.22), about 1.037 radians,
      // either side of straight up. Changing the radius or the tip means recomputing both the
      // start and the sweep, or the sides will meet the arc at a kink.
      p.arcPath(0.0f, 0.3f, 0.62f, -0.534f, -0.534f + 4.209f, 20);
      p.list->PathStroke(p.colour, ImDrawFlags_Closed, p.t);
      p.arc(0.0f, 0.3f, 0.36f, 1.95f, 2.85f, 6, 0.85f);
      break;
    case IconFirTree:
      p.poly({{0.0f, -0.95f},
              {0.48f, -0.28f},
              {0.24f, -0.28f},
              {0.72f, 0.38f},
              {-0.72f, 0.38f},
              {-0.24f, -0.28f},
              {-0.48f, -0.28f}},
             true);
      p.line(0.0f, 0.38f, 0.0f, 0.95f, 1.1f);
      break;
    case IconCube:
      p.poly({{0.0f, -0.92f},
              {0.82f, -0.46f},
              {0.82f, 0.46f},
              {0.0f, 0.92f},
              {-0.82f, 0.46f},
              {-0.82f, -0.46f}},
             true);
      p.line(-0.82f, -0.46f, 0.0f, 0.0f);
      p.line(0.82f, -0.46f, 0.0f, 0.0f);
      p.line(0.0f, 0.0f, 0.0f, 0.92f);
      break;
    case IconGrid:
      p.rect(-0.85f, -0.85f, 0.85f, 0.85f);
      // A third of 0.85 is 0.283, so the lines split the frame into three equal columns and rows.
      for (float c : {-0.283f, 0.283f}) {
        p.line(c, -0.85f, c, 0.85f, 0.8f);
        p.line(-0.85f, c, 0.85f, c, 0.8f);
      }
      break;
    case IconAngle:
      p.line(-0.85f, 0.75f, 0.9f, 0.75f);
      p.line(-0.85f, 0.75f, 0.45f, -0.85f);
      // Starts at -0.888 because the slanted line rises 1.6 over a run of 1.3, and ends at 0 on
      // the base line.
      p.arc(-0.85f, 0.75f, 0.95f, -0.888f, 0.0f, 10, 0.85f);
      break;
    default:
      break;
  }
}

// Icons 26 to 40: commands, panels and tools.
void drawCommandIcon(IconPen& p, int icon) {
  switch (icon) {
    case IconUndo:
      undoIcon(p);
      break;
    case IconRedo:
      // Redo is undo flipped. This changes the caller's pen, which does no harm because drawIcon
      // builds a new one for each call.
      p.mirror = -1.0f;
      undoIcon(p);
      break;
    case IconChevronUp:
      p.line(-0.6f, 0.3f, 0.0f, -0.3f);
      p.line(0.0f, -0.3f, 0.6f, 0.3f);
      break;
    case IconChevronDown:
      p.line(-0.6f, -0.3f, 0.0f, 0.3f);
      p.line(0.0f, 0.3f, 0.6f, -0.3f);
      break;
    case IconSnapGrid:
      for (float c : {-0.3f, 0.3f}) {
        p.line(-0.95f, c, 0.95f, c);
        p.line(c, -0.95f, c, 0.95f);
      }
      // Clears the centre cell so the dot reads on either theme.
      p.list->AddRectFilled(p.at(-0.31f, -0.31f), p.at(0.31f, 0.31f),
                            ImGui::GetColorU32(ImGuiCol_WindowBg));
      // Must follow the fill, which would otherwise hide it. The radius is multiplied by h because
      // dot takes pixels.
      p.dot(0.0f, 0.0f, 0.2f * p.h);
      break;
    case IconWrench:
      p.arc(0.35f, -0.35f, 0.45f, 0.9f, 5.4f, 14);
      p.line(0.06f, -0.06f, -0.8f, 0.8f, 1.6f);
      break;
    case IconSwap:
      p.line(-0.85f, -0.35f, 0.8f, -0.35f);
      p.line(0.8f, -0.35f, 0.45f, -0.7f);
      p.line(0.85f, 0.35f, -0.8f, 0.35f);
      p.line(-0.8f, 0.35f, -0.45f, 0.7f);
      break;
    case IconNoEntry:
      p.circle(0.0f, 0.0f, 0.85f, 20, 1.2f);
      // The ends lie 0.6 * 1.414, about 0.85, from the centre, so the stroke just meets the
      // circle.
      p.line(-0.6f, -0.6f, 0.6f, 0.6f, 1.2f);
      break;
    case IconRuler:
      p.line(-0.9f, 0.45f, 0.45f, -0.9f);
      p.line(-0.45f, 0.9f, 0.9f, -0.45f);
      p.line(-0.9f, 0.45f, -0.45f, 0.9f);
      p.line(0.45f, -0.9f, 0.9f, -0.45f);
      // The ticks start on the ruler's upper left edge, where x + y is -0.45, at steps of 0.27
      // that cut it into five equal parts. They alternate between short and long.
      p.line(-0.63f, 0.18f, -0.47f, 0.34f, 0.8f);
      p.line(-0.36f, -0.09f, -0.1f, 0.17f, 0.8f);
      p.line(-0.09f, -0.36f, 0.07f, -0.2f, 0.8f);
      p.line(0.18f, -0.63f, 0.44f, -0.37f, 0.8f);
      break;
    case IconHistory:
      // Begins at about (-0.59, -0.54), where the two strokes below form the arrow head, so the
      // arrow points backwards round the dial.
      p.arc(0.0f, 0.0f, 0.8f, -2.4f, 3.0f, 18);
      p.line(-0.6f, -0.53f, -0.62f, -0.15f);
      p.line(-0.6f, -0.53f, -0.25f, -0.5f);
      p.line(0.0f, 0.0f, 0.0f, -0.5f);
      p.line(0.0f, 0.0f, 0.35f, 0.2f);
      break;
    case IconLayers:
      for (int k = 0; k < 3; ++k) {
        const float d = 0.4f * float(k);
        // Each sheet sits 0.4 below the one before. The top one gets the full width so that it
        // stands out.
        p.poly({{0.0f, -0.7f + d}, {0.85f, -0.35f + d}, {0.0f, d}, {-0.85f, -0.35f + d}}, true,
               k == 0 ? 1.0f : 0.8f);
      }
      break;
    case IconTerminal:
      p.rect(-0.9f, -0.6f, 0.9f, 0.6f, 1.0f, 0.15f * p.h);
      p.line(-0.55f, -0.2f, -0.25f, 0.05f);
      p.line(-0.25f, 0.05f, -0.55f, 0.3f);
      p.line(0.0f, 0.3f, 0.5f, 0.3f);
      break;
    case IconTwoPages:
      p.rect(-0.9f, -0.75f, 0.05f, 0.75f);
      p.rect(-0.05f, -0.45f, 0.9f, 0.95f, 0.8f);
      break;
    case IconKey:
      p.circle(-0.45f, 0.0f, 0.42f, 20);
      p.line(-0.03f, 0.0f, 0.9f, 0.0f);
      p.line(0.55f, 0.0f, 0.55f, 0.4f);
      p.line(0.85f, 0.0f, 0.85f, 0.32f);
      break;
    case IconPulse:
      p.poly({{-0.95f, 0.1f},
              {-0.45f, 0.1f},
              {-0.2f, -0.65f},
              {0.15f, 0.7f},
              {0.4f, 0.1f},
              {0.95f, 0.1f}},
             false);
      break;
    default:
      break;
  }
}

// Pictograms 0 to 6: selecting, roads, props and the ground tools.
void drawGroundPictogram(const PictogramPen& p, int kind) {
  switch (kind) {
    case PictogramSelect:
      // The same outline as the one below, moved by 0.13 right and down and drawn first, so the
      // main colour lies over it where they cross.
      p.poly({{-0.45f, -0.83f},
              {-0.45f, 0.63f},
              {-0.1f, 0.31f},
              {0.15f, 0.91f},
              {0.39f, 0.81f},
              {0.14f, 0.21f},
              {0.59f, 0.19f}},
             true, true);
      p.poly({{-0.58f, -0.96f},
              {-0.58f, 0.5f},
              {-0.23f, 0.18f},
              {0.02f, 0.78f},
              {0.26f, 0.68f},
              {0.01f, 0.08f},
              {0.46f, 0.06f}},
             true);
      // Joins corners of the main outline to their shifted copies, which gives the pointer its
      // thickness. The offset must stay equal to the shift between the two outlines.
      for (const ImVec2& c :
           {ImVec2(-0.58f, 0.5f), ImVec2(0.02f, 0.78f), ImVec2(0.26f, 0.68f), ImVec2(0.46f, 0.06f)})
        p.line(c.x, c.y, c.x + 0.13f, c.y + 0.13f, true);
      break;
    case PictogramRoads:
      p.poly({{-0.413f, -0.666f}, {1.068f, 0.189f}, {0.413f, 0.566f}, {-1.068f, -0.289f}}, true);
      p.poly({{-1.068f, -0.289f},
              {-1.068f, -0.144f},
              {0.413f, 0.71f},
              {1.068f, 0.333f},
              {1.068f, 0.189f}},
             false);
      p.line(0.413f, 0.566f, 0.413f, 0.71f);
      p.line(-0.624f, -0.41f, -0.405f, -0.284f);
      p.line(-0.234f, -0.185f, -0.016f, -0.059f);
      p.line(0.156f, 0.04f, 0.374f, 0.166f);
      p.line(0.546f, 0.265f, 0.701f, 0.355f);
      p.line(-0.505f, -0.614f, 0.976f, 0.241f, true);
      p.line(-0.976f, -0.341f, 0.505f, 0.514f, true);
      break;
    case PictogramProp:
      p.plate(0.0f, 0.85f, 0.346f, 0.2f, 0.1f, true);
      p.line(0.0f, 0.85f, 0.0f, -0.72f);
      // The arm leaves the top of the post and ends at x 0.727, the left corner of the lamp plate
      // drawn next (0.901 - 0.174).
      p.list->AddBezierCubic(p.at(0.0f, -0.72f), p.at(0.0f, -0.95f), p.at(0.346f, -0.98f),
                             p.at(0.727f, -0.9f), p.main, p.w, 0);
      p.plate(0.901f, -0.9f, 0.174f, 0.1f, 0.08f, false);
      break;
    case PictogramTerrain:
      p.poly({{0.0f, -0.38f}, {1.386f, 0.42f}, {0.0f, 1.22f}, {-1.386f, 0.42f}}, true, true);
      // The edge to the peak's far foot is hidden by the slopes, so it takes the second colour.
      p.line(-0.191f, -0.09f, 0.0f, -0.74f, true);
      p.poly({{-0.831f, 0.54f}, {-0.191f, -0.09f}, {0.883f, 0.31f}}, false, true);
      for (const ImVec2& c : {ImVec2(0.883f, 0.31f), ImVec2(0.225f, 0.89f), ImVec2(-0.831f, 0.54f)})
        p.line(0.0f, -0.74f, c.x, c.y);
      p.poly({{0.883f, 0.31f}, {0.225f, 0.89f}, {-0.831f, 0.54f}}, false);
      break;
    case PictogramWater: {
      p.poly({{0.0f, -0.67f}, {1.247f, 0.05f}, {0.0f, 0.77f}, {-1.247f, 0.05f}}, true);
      p.poly({{-1.247f, 0.05f}, {-1.247f, 0.55f}, {0.0f, 1.27f}, {1.247f, 0.55f}, {1.247f, 0.05f}},
             false);
      p.line(0.0f, 0.77f, 0.0f, 1.27f);
      const float lines[3] = {-0.32f, 0.08f, 0.46f};
      for (int i = 0; i < 3; ++i) {
        std::vector<ImVec2> wave;
        for (int k = 0; k <= 16; ++k) {
          const float u = -0.56f + 1.12f * float(k) / 16.0f;
          // Sixteen steps of pi / 4 make two full waves, 0.07 high either side of the line. They
          // are projected at z = -0.05, the height of the box's top face.
          const float v = lines[i] - 0.07f * std::sin(float(k) * kPi / 4.0f);
          wave.push_back(p.iso(u, v, -0.05f));
        }
        p.stroke(wave, false, i == 2);
      }
      break;
    }
    case PictogramFoliage:
      p.isoArc(0.0f, 0.0f, -0.95f, 0.34f, 0.0f, 2.0f * kPi, true);
      p.line(0.0f, 0.95f, 0.0f, 0.42f);
      // The lower cone's apex, at 0.5, reaches above the upper cone's base at 0.2, so the two
      // tiers overlap.
      p.cone(0.6f, -0.3f, 0.5f);
      p.cone(0.42f, 0.2f, 0.98f);
      break;
    case PictogramDelete:
      p.isoArc(0.0f, 0.0f, -0.78f, 0.4f, -kPi / 4.0f, 3.0f * kPi / 4.0f);
      p.isoArc(0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 2.0f * kPi);
      p.isoArc(0.0f, 0.0f, 0.66f, 0.56f, 0.0f, 2.0f * kPi);
      // The sides join the widest points of the rim and the bottom: 1.225 times the radii 0.5 and
      // 0.4 gives x 0.612 and 0.49, and y is the negated z. Changing a radius or height above
      // means changing these numbers too.
      p.line(0.612f, -0.5f, 0.49f, 0.78f);
      p.line(-0.612f, -0.5f, -0.49f, 0.78f);
      p.line(0.328f, -0.064f, 0.263f, 0.889f, true);
      p.line(0.0f, -0.007f, 0.0f, 0.934f, true);
      p.line(-0.328f, -0.064f, -0.262f, 0.889f, true);
      p.line(0.686f, -0.66f, 0.612f, -0.5f, true);
      p.line(-0.686f, -0.66f, -0.612f, -0.5f, true);
      p.poly({{-0.242f, -0.66f}, {-0.242f, -0.82f}, {0.242f, -0.82f}, {0.242f, -0.66f}}, false);
      break;
    default:
      break;
  }
}

// Pictograms 7 to 12: lanes, structures, traffic and scenarios.
void drawStructurePictogram(const PictogramPen& p, int kind) {
  switch (kind) {
    case PictogramLanes:
      laneSlab(p);
      break;
    case PictogramPiers:
      p.poly({{-0.468f, -1.05f}, {1.091f, -0.15f}, {0.468f, 0.21f}, {-1.091f, -0.69f}}, true);
      p.poly({{-1.091f, -0.69f},
              {-1.091f, -0.55f},
              {0.468f, 0.35f},
              {1.091f, -0.01f},
              {1.091f, -0.15f}},
             false);
      p.line(0.468f, 0.21f, 0.468f, 0.35f);
      p.poly({{-0.393f, -0.183f},
              {-0.393f, -0.083f},
              {-0.168f, 0.047f},
              {0.393f, -0.277f},
              {0.393f, -0.377f}},
             false);
      p.line(-0.225f, -0.18f, -0.225f, 0.92f);
      p.line(0.0f, -0.05f, 0.0f, 1.05f);
      p.line(0.225f, -0.18f, 0.225f, 0.92f);
      p.poly({{-0.225f, 0.92f}, {0.0f, 1.05f}, {0.225f, 0.92f}}, false);
      p.poly({{0.0f, 0.22f}, {1.212f, 0.92f}, {0.0f, 1.62f}, {-1.212f, 0.92f}}, true, true);
      break;
    case PictogramBarriers: {
      p.poly({{-0.26f, -0.2f}, {1.299f, 0.7f}, {0.563f, 1.125f}, {-0.996f, 0.225f}}, true, true);
      // Posts hang from the board's top edge and stand 0.2 below it.
      const float slope = 0.9f / 1.558f;
      for (float x : {-1.039f, -0.606f, -0.173f, 0.26f}) {
        const float top = -0.59f + (x + 1.108f) * slope;
        // The top follows the board's upper edge, which falls 0.9 over a width of 1.558. At x =
        // -1.039 it is -0.59 + 0.069 * 0.578, about -0.55, so that post ends at 0.05.
        p.line(x, top, x, top + 0.6f);
      }
      p.poly({{-1.108f, -0.59f}, {0.45f, 0.31f}, {0.45f, 0.71f}, {-1.108f, -0.19f}}, true);
      p.line(-1.108f, -0.39f, 0.45f, 0.51f, true);
      break;
    }
    case PictogramTunnels: {
      // The wall's outline stays open along the ground, where the mouth of the arch interrupts it;
      // two short lines below fill in the ground on either side.
      p.poly({{0.736f, 0.175f}, {0.736f, -0.975f}, {-0.736f, -0.125f}, {-0.736f, 1.025f}}, false);
      // Half an ellipse in the wall's plane, from the left foot to the right.
      std::vector<ImVec2> arch;
      for (int k = 0; k <= 16; ++k) {
        const float a = kPi * float(k) / 16.0f;
        // The cosine term tilts the arch with the wall's base: the feet land at (-0.45, 0.86) and
        // (0.45, 0.34), and the crown at (0, 0.028). The ground lines below end at those same
        // feet.
        arch.push_back(
            p.at(-0.45f * std::cos(a), 0.6f + 0.26f * std::cos(a) - 0.572f * std::sin(a)));
      }
      p.stroke(arch, false);
      p.line(0.736f, 0.175f, 0.45f, 0.34f);
      p.line(-0.45f, 0.86f, -0.736f, 1.025f);
      p.line(0.315f, 0.418f, 1.095f, 0.868f, true);
      p.line(-0.315f, 0.782f, 0.464f, 1.232f, true);
      break;
    }
    case PictogramTraffic: {
      // A road running along u through the arrows' start, edges 0.45 either side.
      const ImVec2 start(-0.797f, 0.16f);
      // A step of 0.45 in v is 0.39 across and 0.225 down. This edge runs from 0.5 before the
      // start to 1.9 past it along u; the other stops at 1.0 past it.
      p.line(start.x + 0.39f - 0.433f, start.y - 0.225f - 0.25f, start.x + 0.39f + 1.645f,
             start.y - 0.225f + 0.95f, true);
      p.line(start.x - 0.39f - 0.433f, start.y + 0.225f - 0.25f, start.x - 0.39f + 0.866f,
             start.y + 0.225f + 0.5f, true);
      const ImVec2 straightEnd(0.546f, 0.935f), turnEnd(-0.719f, 1.035f);
      const ImVec2 straightBend(-0.2f, 0.5f), turnBend(0.0f, 0.62f);
      p.list->AddBezierQuadratic(p.at(start.x, start.y), p.at(straightBend.x, straightBend.y),
                                 p.at(straightEnd.x, straightEnd.y), p.main, p.w, 0);
      // A quadratic curve arrives at its end heading away from its control point, so passing the
      // bend as the origin lines the arrow head up with the curve.
      p.head(straightBend, straightEnd);
      p.list->AddBezierQuadratic(p.at(start.x, start.y), p.at(turnBend.x, turnBend.y),
                                 p.at(turnEnd.x, turnEnd.y), p.main, p.w, 0);
      p.head(turnBend, turnEnd);
      p.line(0.216f, 0.075f, 0.216f, -1.025f);
      p.poly({{0.216f, -1.025f}, {0.216f, -1.375f}}, false);
      p.list->AddCircle(p.at(0.216f, -1.205f), 0.14f * p.h, p.main, 0, p.w);
      break;
    }
    case PictogramScenarios:
      p.stroke({p.iso(-1.1f, -0.6f, 0.0f), p.iso(1.1f, -0.6f, 0.0f)}, false, true);
      p.stroke({p.iso(-1.1f, 0.6f, 0.0f), p.iso(1.1f, 0.6f, 0.0f)}, false, true);
      // The cars sit at v 0.28 and -0.28, and each is 0.32 wide, so both stay inside the road
      // edges at 0.6 and on opposite sides of the middle.
      p.slab(-0.5f, 0.28f);
      p.slab(0.45f, -0.28f);
      p.line(-0.416f, 0.54f, -0.33f, 0.565f);
      p.line(-0.21f, 0.571f, -0.067f, 0.564f);
      p.line(0.087f, 0.55f, 0.241f, 0.536f);
      p.line(0.383f, 0.529f, 0.503f, 0.535f);
      break;
    default:
      break;
  }
}

}  // namespace

void drawIcon(ImDrawList* list, int icon, ImVec2 centre, float size, ImU32 colour,
              float thickness) {
  // A null list or an index outside the icon range draws nothing, so callers need not check first.
  if (!list || icon < 0 || icon >= kIconCount) return;
  IconPen p{list, centre, size / 2.0f, thickness, colour};
  // The first index of a group serves as the boundary. An icon that falls in the wrong group
  // reaches that switch's default and draws nothing.
  if (icon < IconPencil)
    drawShellIcon(p, icon);
  else if (icon < IconUndo)
    drawMapIcon(p, icon);
  else
    drawCommandIcon(p, icon);
}

void drawPictogram(ImDrawList* list, int kind, ImVec2 centre, float size, const ImVec4& colour) {
  if (!list || kind < 0 || kind >= kPictogramCount) return;
  // The second colour is the same hue at 42 percent of the alpha, so it suits whatever colour the
  // caller passes.
  const ImVec4 faded(colour.x, colour.y, colour.z, colour.w * 0.42f);
  // The width grows with the size but never drops below 1.2 pixels: at size 40 it is 2.32, while
  // at size 20 the product of 1.16 gives way to the minimum. GetColorU32 also applies the style's
  // global alpha, which drawIcon does not do to the packed colour it is given.
  const PictogramPen p{list,
                       centre,
                       size / 2.0f,
                       std::max(0.058f * size, 1.2f),
                       ImGui::GetColorU32(colour),
                       ImGui::GetColorU32(faded)};
  if (kind < PictogramLanes)
    drawGroundPictogram(p, kind);
  else
    drawStructurePictogram(p, kind);
}

uint32_t logoTexture() { return interfaceState().logoTexture; }
// Only stores the id; it neither uploads nor frees a texture. Setting 0 brings back the line
// drawing in drawLogo.
void setLogoTexture(uint32_t texture) { interfaceState().logoTexture = texture; }

void drawLogo(ImDrawList* list, ImVec2 topLeft, float size) {
  // Written as a negated comparison so that a NaN size is turned away along with zero and negative
  // ones.
  if (!list || !(size > 0.0f)) return;
  const ImVec2 end(topLeft.x + size, topLeft.y + size);
  if (const uint32_t logo = logoTexture()) {
    list->AddImage(ImTextureID(uintptr_t(logo)), topLeft, end);
    return;
  }
  list->AddRectFilled(topLeft, end, IM_COL32(0, 0, 0, 255));
  // Built once: the line drawing in its 64-unit box.
  static const std::vector<std::vector<glm::vec2>> lines = logoLines();
  // Scales the 64-unit box to the requested size: at 128 pixels k is 2 and the lines are 2.8
  // pixels wide. Below about 46 pixels the width is held at 1 pixel so the lines stay visible.
  const float k = size / 64.0f;
  const float thickness = std::max(1.4f * size / 64.0f, 1.0f);
  std::vector<ImVec2> points;
  for (const auto& line : lines) {
    // A line of two equal points has no length and so nothing to stroke.
    if (line.size() == 2 && line[0] == line[1]) continue;
    // Emptied for each line but declared outside the loop, so its memory is reused.
    points.clear();
    for (const auto& q : line) points.emplace_back(topLeft.x + q.x * k, topLeft.y + q.y * k);
    list->AddPolyline(points.data(), int(points.size()), IM_COL32(255, 255, 255, 255),
                      ImDrawFlags_None, thickness);
  }
}

}  // namespace tarvane
