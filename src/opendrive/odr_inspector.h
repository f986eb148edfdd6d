#pragma once

// The OpenDRIVE inspector without its window: the state kept between frames,
// when to write and read the map back, how it follows the editor's
// selection, the texts of its panes and the points its overlay draws.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import/xodr_map.h"
#include "model/types.h"
#include "opendrive/odr_records.h"
#include "tools/item_ref.h"

namespace tarvane {

class Network;
struct GeoCache;

enum OdrHighlightKind : int32_t {
  OdrHighlightNone = 0,
  OdrHighlightRoad = 1,
  OdrHighlightRange = 2,
  OdrHighlightLane = 3,
  OdrHighlightPoint = 4,
};

// One element of the read-back map; t is to the left of the reference line.
struct OdrHighlight {
  int32_t kind = OdrHighlightNone;
  std::string road;
  double s0 = 0.0;
  double s1 = 0.0;
  double t = 0.0;
  int32_t lane = 0;
};

enum class OdrTarget : int32_t { Road, Junction };

// One row of the list pane: the element's id and the row's text.
struct OdrListRow {
  std::string id;
  std::string text;
};

// The list pane's rows, sorted once per read-back (a large file has
// thousands), and the indices of those under the filter, picked again only
// when the filter or the read-back changes.
struct OdrListRows {
  std::vector<OdrListRow> roads;  // odrIdLess order
  std::vector<OdrListRow> junctions;
  std::vector<int32_t> shownRoads;
  std::vector<int32_t> shownJunctions;
  std::string filter;                // what the shown rows were picked for
  const XodrMap* madeFor = nullptr;  // the read-back the rows were made of
};

// The inspector of the open map's OpenDRIVE read-back. Per document: the
// Editor drops it with its map and makes a fresh one when the window opens.
struct OdrInspector {
  std::unique_ptr<XodrMap> map;  // the last read-back; empty while none succeeded
  std::string error;
  OdrStats stats;
  int32_t exportedEdit = -1;  // the edit counter at the last attempt
  double exportTime = -1.0;   // interface time of the last attempt
  std::string selectedRoad;
  std::string selectedJunction;
  bool follow = true;
  ItemRef followed;
  char filter[32] = {};
  OdrListRows list;
  OdrHighlight highlight;

  // Shows that road or junction and stops following; nothing when the
  // read-back has no such element.
  void goTo(OdrTarget kind, const std::string& id);
};

// Ids by the value of their leading digits (after an optional sign), then
// byte by byte.
bool odrIdLess(const std::string& a, const std::string& b);

// The minimum time between two exports, seconds of interface time.
inline constexpr double kOdrExportInterval = 1.0;
// A new export is due: the map changed since the last attempt, that attempt
// is more than the interval ago, and the left button is up.
bool odrExportDue(const OdrInspector& inspector, int32_t editCounter, double now, bool leftDown);
// Writes the map to a file of its own in the temporary folder, reads it back
// into inspector.map and deletes it; on failure map stays empty and error
// says why. Records the attempt either way. Brings the cache up to date first.
void reexportOdr(OdrInspector& inspector, const Network& network, GeoCache& cache,
                 int32_t editCounter, double now);
// Shows the file road of a selected map road (point, lane) or the junction
// of a selected node, when following and the selection changed.
void followOdrSelection(OdrInspector& inspector, const ItemRef& selection);

// ---- Texts of the window ----

// x printed with a printf format for one double; at most 47 characters.
std::string formatNumber(double x, const char* format);
// The geometry element's name in the file; "?" for a plain cubic.
const char* odrGeometryName(const XodrGeometry& geometry);
// "road 7 (start)", "junction 12", "none".
std::string odrLinkText(const XodrLink& link);
std::string odrSummaryText(const OdrStats& stats);
// A list row: "id  name", or for a connecting road "id  connection in junction j".
std::string odrRoadRowText(const XodrRoad& road);
std::string odrJunctionRowText(const XodrJunction& junction);
// The row shows under the filter: an empty one or a substring of the row.
bool odrRowShown(const char* filter, const std::string& row);
// Roads and junctions of the map in odrIdLess order.
std::vector<const XodrRoad*> odrSortedRoads(const XodrMap& map);
std::vector<const XodrJunction*> odrSortedJunctions(const XodrMap& map);
// Makes the list rows of the read-back (none without one) and picks those
// under the filter.
void odrMakeListRows(OdrInspector& inspector);
// Picks the rows under the filter again when it changed since the last pick;
// makes them all again for a map they were not made of.
void odrFilterListRows(OdrInspector& inspector);

struct OdrDetailRow {
  std::string label;
  std::string value;
};
struct OdrRange {
  double lo = 0.0;
  double hi = 0.0;
};
// The smallest and largest elevation over 33 samples along the road.
OdrRange odrElevationRange(const XodrRoad& road);
// The header table of a road's details.
std::vector<OdrDetailRow> odrRoadRows(const XodrRoad& road);
std::vector<OdrDetailRow> odrJunctionRows(const XodrJunction& junction);
// The type cell of a reference-line row: the name, an arc's radius, a
// spiral's curvatures.
std::string odrGeometryTypeText(const XodrGeometry& geometry);

// One piece of a polynomial as the file has it: coefficients relative to
// its own start s, and where the piece ends (the next start or the length).
struct OdrPolyRow {
  double s = 0.0;
  double end = 0.0;
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
  double d = 0.0;
};
std::vector<OdrPolyRow> odrPolyRows(const std::vector<XodrPoly>& polys, double length);

// "Section 2: s 10.00 - 25.50 m".
std::string odrSectionLabel(int32_t number, double start, double end);
// The lanes of one side, by increasing absolute id.
std::vector<const XodrLane*> odrSideLanes(const XodrLaneSection& section, bool left);
// "3.50 m", or "3.50 -> 3.00 m" when the width changes over the section.
std::string odrLaneWidthText(const XodrLaneSection& section, const XodrLane& lane, double start,
                             double end);
// "pred 1, succ -2", "succ -2", "-".
std::string odrLaneLinksText(const XodrLane& lane);
// "solid white, broken": the colour left out when "standard" or empty.
std::string odrRoadMarksText(const XodrLane& lane);
// The centre lane's line: "Centre lane 0: solid standard" or "... no mark".
std::string odrCentreLaneText(const XodrLane& lane);
// The map road that "Select it on the map" selects: 0 for a connecting road
// or a name that is not "road <id>" of an existing map road.
uint32_t odrMapRoad(const XodrRoad& road, const Network& network);
// Where an object or a signal lies: a range for a repeated object, else a point.
OdrHighlight odrObjectHighlight(const XodrRoad& road, const XodrObject& object);
OdrHighlight odrSignalHighlight(const XodrRoad& road, const XodrSignal& signal);
// Objects and signals by id text, byte order.
std::vector<const XodrObject*> odrSortedObjects(const XodrRoad& road);
std::vector<const XodrSignal*> odrSortedSignals(const XodrRoad& road);
// Connections in odrIdLess order; "start" or "end"; "1 -> -1, 2 -> -2".
std::vector<const XodrConnection*> odrSortedConnections(const XodrJunction& junction);
const char* odrContactText(XodrContact contact);
std::string odrLaneLinkListText(const XodrConnection& connection);

// ---- The overlay's geometry ----

// A lane's outer border at s within a fixed section, the lane offset included.
double odrLaneOuterBorder(const XodrRoad& road, const XodrLaneSection& section, int32_t laneId,
                          double s);
// A lane's inner border: the outer border of its neighbour towards the
// centre, or the lane offset next to the centre lane.
double laneInnerBorder(const XodrRoad& road, const XodrLaneSection& section, int32_t laneId,
                       double s);

enum class OdrOffsetKind : int32_t { Reference, Fixed, LaneCentre, LaneOuter, LaneInner };
// How a drawn line finds its lateral offset t at s.
struct OdrOffset {
  OdrOffsetKind kind = OdrOffsetKind::Reference;
  double t = 0.0;                            // Fixed
  const XodrLaneSection* section = nullptr;  // the lane kinds
  int32_t lane = 0;
};
double odrOffsetAt(const XodrRoad& road, const OdrOffset& offset, double s);

// A point of the file in the editor's world axes (y up, north towards -z).
vec3 odrWorldPoint(const XodrPoint& p);
// The samples of one drawn line from sA to sB, 0.15 m above the road: one
// per metre or so, at least three.
std::vector<vec3> odrPolylineSamples(const XodrRoad& road, double sA, double sB,
                                     const OdrOffset& offset);

struct OdrColour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const OdrColour&) const = default;
};
inline constexpr OdrColour kOdrDetailColour{120, 200, 255, 230};
inline constexpr OdrColour kOdrHighlightColour{255, 210, 90, 255};
inline constexpr OdrColour kOdrBorderColour{255, 210, 90, 140};

struct OdrStroke {
  std::vector<vec3> points;  // world, in drawing order
  OdrColour colour;
  float width = 1.0f;
};
// What the overlay draws for the inspector, in order: the road in the
// details, then the highlight. A Point highlight gives no stroke but the
// marker (0.5 m above the road).
struct OdrOverlayPlan {
  std::vector<OdrStroke> strokes;
  bool marker = false;
  vec3 markerPoint{0.0f};
};
OdrOverlayPlan odrOverlayPlan(const OdrInspector& inspector);

}  // namespace tarvane
