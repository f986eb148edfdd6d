/*
 * Keeps a read-back of the edited map for display. When odrExportDue says so, reexportOdr writes
 * the network to a temporary OpenDRIVE file, parses that into inspector.map and makes the list
 * rows from it. The selection and the highlight are held as element ids and looked up again on
 * use, so they can outlive a replaced read-back, while the pointers from the sorting helpers point
 * into it and die with it. The text helpers turn parsed elements into rows and labels.
 * odrOverlayPlan turns the selected road and the highlight into world-space strokes or a marker,
 * with odrOffsetAt and the two border functions giving the lateral position.
 */
#include "opendrive/odr_inspector.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "opendrive/odr_writer.h"

namespace tarvane {

namespace {

// The value of the leading decimal digits after an optional sign; 0 when
// there are none. Saturates rather than overflow on long digit runs.
long long odrIdValue(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  // Digits stop counting once the value has 15 of them. Longer ids that agree in those 15 tie
  // here, and odrIdLess then decides by their text.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value > 99999999999999LL ? value : value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

// A new file of its own in the temporary folder; empty and error set when
// none can be made.
std::string odrInspectFile(std::string& error) {
  std::error_code ec;
  // The error_code overload reports a missing folder instead of throwing; reexportOdr calls this
  // function outside its try block.
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) {
    error = "no folder for temporary files: " + ec.message();
    return {};
  }
  const std::string pattern = (dir / "tarvane_inspect_XXXXXX.xodr").string();
  // mkstemps writes the chosen name over the six X's, so it needs a writable, null-terminated copy
  // of the pattern.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // 5 is the length of ".xodr", the part after the X's that mkstemps keeps. It must change with
  // the suffix in the pattern.
  const int fd = mkstemps(name.data(), 5);
  if (fd < 0) {
    error = "cannot create a temporary file in " + dir.string() + ": " + std::strerror(errno);
    return {};
  }
  // The writer and the reader are given the path, so the descriptor is not needed. The empty file
  // stays and keeps the name taken until reexportOdr removes it.
  close(fd);
  return name.data();
}

// A separator goes in only once out holds text, so empty parts at the front leave no trace: "" and
// "a" give "a".
std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

}  // namespace

void OdrInspector::goTo(OdrTarget kind, const std::string& id) {
  if (!map) return;
  if (kind == OdrTarget::Road) {
    if (!map->road(id)) return;
    selectedRoad = id;
    selectedJunction.clear();
  } else {
    // An unknown id returns before anything changes, so the earlier selection and follow stay as
    // they were.
    if (!map->junction(id)) return;
    selectedJunction = id;
    selectedRoad.clear();
  }
  // With follow off, followOdrSelection returns at once, so the editor's selection no longer
  // replaces this choice.
  follow = false;
}

// "9" sorts before "10" and "-2" before "1". "07" and "7" have the same value, so the text decides
// and "07" comes first; two different ids therefore never compare as equal.
bool odrIdLess(const std::string& a, const std::string& b) {
  const long long va = odrIdValue(a), vb = odrIdValue(b);
  if (va != vb) return va < vb;
  return a < b;
}

bool odrExportDue(const OdrInspector& inspector, int32_t editCounter, double now, bool leftDown) {
  // A negative time is no attempt yet: the first frame exports, even at time 0.
  const bool rested = inspector.exportTime < 0.0 || now - inspector.exportTime > kOdrExportInterval;
  // The counters are compared for difference, not for growth, so a counter that went back also
  // calls for an export. A failed attempt records its counter too, and is not repeated until the
  // counter differs again.
  return editCounter != inspector.exportedEdit && rested && !leftDown;
}

void reexportOdr(OdrInspector& inspector, const Network& network, GeoCache& cache,
                 int32_t editCounter, double now) {
  if (cache.needsRebuild()) cache.update(network);
  inspector.error.clear();
  // The old read-back goes first, so a failure in any later step leaves map empty. Pointers taken
  // from it are invalid from here on.
  inspector.map.reset();
  const std::string path = odrInspectFile(inspector.error);
  if (!path.empty()) {
    try {
      OdrOptions options;
      // odrSummaryText has "OpenDRIVE 1.6" as fixed text, so the two must change together.
      options.revMinor = 6;
      if (exportOpenDrive(network, cache, path, &inspector.error, &inspector.stats, options))
        inspector.map = std::make_unique<XodrMap>(readXodrFile(path));
    } catch (const std::exception& e) {
      inspector.error = e.what();
      inspector.map.reset();
    }
    // Made before the writer ran: removed whether or not it succeeded.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  // Runs after a failure too, which empties the lists. It cannot be left to odrFilterListRows: a
  // new map may get the address of the old one, and the comparison with madeFor would then take
  // stale rows for current ones.
  odrMakeListRows(inspector);
  inspector.exportedEdit = editCounter;
  inspector.exportTime = now;
}

void followOdrSelection(OdrInspector& inspector, const ItemRef& selection) {
  if (!inspector.follow || !inspector.map || selection == inspector.followed) return;
  // Recorded before the search, so a selection without a match is searched for once and not again
  // on each call. The road or junction shown before then stays.
  inspector.followed = selection;
  const XodrMap& map = *inspector.map;
  if (selection.kind == ItemRoad || selection.kind == ItemCurvePoint ||
      selection.kind == ItemLane) {
    const std::string name = "road " + std::to_string(selection.id);
    // The reverse of odrMapRoad: map road 7 is the file road named "road 7". The loop does not
    // stop at a match, so the last one would win if several roads had the name.
    for (const auto& [id, road] : map.roads)
      if (road.name == name) {
        inspector.selectedRoad = id;
        inspector.selectedJunction.clear();
      }
  } else if (selection.kind == ItemNode) {
    // The writer names a node's junction "... <node id>": match the whole
    // number, so node 12 does not take the junction of node 112.
    const std::string suffix = " " + std::to_string(selection.id);
    for (const auto& [id, junction] : map.junctions) {
      const std::string& n = junction.name;
      // The name must be longer than the suffix, which also keeps the subtraction below from
      // wrapping around.
      if (n.size() > suffix.size() &&
          n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0) {
        inspector.selectedJunction = id;
        inspector.selectedRoad.clear();
      }
    }
  }
}

std::string formatNumber(double x, const char* format) {
  char buffer[48];
  // Output beyond 47 characters is cut, not overrun: 1e60 under "%.2f" needs 64. The format must
  // take exactly one double.
  std::snprintf(buffer, sizeof buffer, format, x);
  return buffer;
}

const char* odrGeometryName(const XodrGeometry& geometry) {
  // The inspector reads our own files, which hold no plain cubics.
  return geometry.kind == XodrGeometryKind::Poly3 ? "?" : xodrGeometryName(geometry.kind);
}

std::string odrLinkText(const XodrLink& link) {
  if (link.type == XodrLinkType::None) return "none";
  // A type other than None and Road reads as "junction".
  std::string out = (link.type == XodrLinkType::Road ? "road " : "junction ") + link.id;
  if (link.contact == XodrContact::Start) out += " (start)";
  if (link.contact == XodrContact::End) out += " (end)";
  return out;
}

std::string odrSummaryText(const OdrStats& stats) {
  char buffer[256];
  // maxDeviation counts as metres: 0.012 prints as 1.2 cm.
  std::snprintf(buffer, sizeof buffer,
                "OpenDRIVE 1.6 as exported: %d roads, %d connecting roads, %d junctions, %d "
                "signals; reference lines within %.1f cm of the roads",
                stats.roads, stats.connectingRoads, stats.junctions, stats.signals,
                stats.maxDeviation * 100.0);
  return buffer;
}

std::string odrRoadRowText(const XodrRoad& road) {
  if (road.inJunction()) return road.id + "  connection in junction " + road.junction;
  return road.id + "  " + road.name;
}

std::string odrJunctionRowText(const XodrJunction& junction) {
  return junction.id + "  " + junction.name;
}

bool odrRowShown(const char* filter, const std::string& row) {
  // The search covers the whole row text and minds case: "7" shows both "7  road 3" and "17  road
  // 4".
  return !filter || !*filter || row.find(filter) != std::string::npos;
}

std::vector<const XodrRoad*> odrSortedRoads(const XodrMap& map) {
  std::vector<const XodrRoad*> out;
  // The loop must bind by reference: the addresses of copies would dangle after each pass. The
  // result is valid as long as the map is.
  for (const auto& [id, road] : map.roads) out.push_back(&road);
  std::stable_sort(out.begin(), out.end(),
                   [](const XodrRoad* a, const XodrRoad* b) { return odrIdLess(a->id, b->id); });
  return out;
}

namespace {

// Returns indices in row order, so the shown rows keep the sorting of the list. They mean nothing
// once rows is rebuilt, which is why odrMakeListRows picks them anew.
std::vector<int32_t> odrRowsShown(const char* filter, const std::vector<OdrListRow>& rows) {
  std::vector<int32_t> shown;
  for (size_t i = 0; i < rows.size(); ++i)
    if (odrRowShown(filter, rows[i].text)) shown.push_back(int32_t(i));
  return shown;
}

}  // namespace

void odrMakeListRows(OdrInspector& inspector) {
  OdrListRows& list = inspector.list;
  list.roads.clear();
  list.junctions.clear();
  if (inspector.map) {
    for (const XodrRoad* road : odrSortedRoads(*inspector.map))
      list.roads.push_back({road->id, odrRoadRowText(*road)});
    for (const XodrJunction* junction : odrSortedJunctions(*inspector.map))
      list.junctions.push_back({junction->id, odrJunctionRowText(*junction)});
  }
  // Kept as a mark to compare with, not to read through, since the map may be gone by the time
  // odrFilterListRows looks at it.
  list.madeFor = inspector.map.get();
  list.filter = inspector.filter;
  list.shownRoads = odrRowsShown(inspector.filter, list.roads);
  list.shownJunctions = odrRowsShown(inspector.filter, list.junctions);
}

void odrFilterListRows(OdrInspector& inspector) {
  OdrListRows& list = inspector.list;
  // This test must come before the filter test: with an unchanged filter but another map, the
  // early return below would keep rows of the old map.
  if (list.madeFor != inspector.map.get()) return odrMakeListRows(inspector);
  if (list.filter == inspector.filter) return;
  list.filter = inspector.filter;
  list.shownRoads = odrRowsShown(inspector.filter, list.roads);
  list.shownJunctions = odrRowsShown(inspector.filter, list.junctions);
}

std::vector<const XodrJunction*> odrSortedJunctions(const XodrMap& map) {
  std::vector<const XodrJunction*> out;
  for (const auto& [id, junction] : map.junctions) out.push_back(&junction);
  std::stable_sort(out.begin(), out.end(), [](const XodrJunction* a, const XodrJunction* b) {
    return odrIdLess(a->id, b->id);
  });
  return out;
}

OdrRange odrElevationRange(const XodrRoad& road) {
  // Starts inside out, so the first ordinary sample replaces both bounds. A sample that is not a
  // number fails both comparisons and changes neither.
  OdrRange range{1e9, -1e9};
  // Both ends are included: a 64 m road is sampled every 2 m. A crest between two samples can be
  // missed.
  for (int32_t i = 0; i <= 32; ++i) {
    const double z = polyAt(road.elevation, i * road.length / 32.0);
    range.lo = std::min(range.lo, z);
    range.hi = std::max(range.hi, z);
  }
  return range;
}

std::vector<OdrDetailRow> odrRoadRows(const XodrRoad& road) {
  std::vector<std::string> types;
  for (const XodrRoadType& t : road.types)
    types.push_back(t.type + " from " + formatNumber(t.s, "%.0f") + " m");
  std::map<std::string, int32_t> kinds;
  // The map groups by the name's text and sorts by it, so the row reads like "2 arc, 5 line"
  // whatever the order along the road.
  for (const XodrGeometry& g : road.geometries) ++kinds[odrGeometryName(g)];
  std::vector<std::string> counts;
  for (const auto& [name, count] : kinds) counts.push_back(std::to_string(count) + " " + name);
  const OdrRange range = odrElevationRange(road);
  // The first two numbers are the road's ends, the bracket its sampled range: "0.0 -> 0.0 m (0.0
  // to 4.0)" is a hump between level ends.
  const std::string elevation = formatNumber(polyAt(road.elevation, 0.0), "%.1f") + " -> " +
                                formatNumber(polyAt(road.elevation, road.length), "%.1f") + " m (" +
                                formatNumber(range.lo, "%.1f") + " to " +
                                formatNumber(range.hi, "%.1f") + ")";
  return {
      {"Road ID", road.id},
      {"Name", road.name},
      {"Length", formatNumber(road.length, "%.2f") + " m"},
      {"Junction", road.inJunction() ? road.junction + " (connecting road)" : "none (-1)"},
      {"Rule", road.leftHandTraffic ? "LHT" : "RHT"},
      {"Type", types.empty() ? "-" : joined(types, ", ")},
      {"Reference line", joined(counts, ", ")},
      {"Elevation", elevation},
      {"Lane sections", std::to_string(road.sections.size())},
  };
}

std::vector<OdrDetailRow> odrJunctionRows(const XodrJunction& junction) {
  return {
      {"Junction ID", junction.id},
      {"Name", junction.name},
      {"Connections", std::to_string(junction.connections.size())},
      {"Controllers", std::to_string(junction.controllers.size())},
  };
}

std::string odrGeometryTypeText(const XodrGeometry& geometry) {
  std::string out = odrGeometryName(geometry);
  if (geometry.kind == XodrGeometryKind::Arc) {
    // The sign of the curvature is kept: -0.02 prints as R -50.0 m. A curvature of 0 prints as 0.0
    // instead of dividing by zero.
    const double radius = geometry.curvature != 0.0 ? 1.0 / geometry.curvature : 0.0;
    out += "  R " + formatNumber(radius, "%.1f") + " m";
  } else if (geometry.kind == XodrGeometryKind::Spiral) {
    out += "  k " + formatNumber(geometry.curvStart, "%.4f") + " -> " +
           formatNumber(geometry.curvEnd, "%.4f");
  }
  return out;
}

std::vector<OdrPolyRow> odrPolyRows(const std::vector<XodrPoly>& polys, double length) {
  // The reader keeps each piece's coefficients relative to its own start,
  // as the file has them: nothing to convert.
  std::vector<OdrPolyRow> rows;
  for (size_t i = 0; i < polys.size(); ++i) {
    const XodrPoly& p = polys[i];
    // Pieces starting at 0 and 12 on a length of 30 give the rows 0 to 12 and 12 to 30. This
    // relies on polys being in order of s.
    const double end = i + 1 < polys.size() ? polys[i + 1].s : length;
    rows.push_back({p.s, end, p.a, p.b, p.c, p.d});
  }
  return rows;
}

std::string odrSectionLabel(int32_t number, double start, double end) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "Section %d: s %.2f - %.2f m", number, start, end);
  return buffer;
}

std::vector<const XodrLane*> odrSideLanes(const XodrLaneSection& section, bool left) {
  std::vector<const XodrLane*> out;
  for (const XodrLane& lane : section.lanes)
    if (left ? lane.id > 0 : lane.id < 0) out.push_back(&lane);
  std::stable_sort(out.begin(), out.end(), [](const XodrLane* a, const XodrLane* b) {
    return std::abs(a->id) < std::abs(b->id);
  });
  return out;
}

std::string odrLaneWidthText(const XodrLaneSection& section, const XodrLane& lane, double start,
                             double end) {
  // Only the two ends are compared, so a lane that narrows midway and widens back to 3.50 still
  // reads "3.50 m".
  const double w0 = laneWidth(section, lane, start), w1 = laneWidth(section, lane, end);
  char buffer[96];
  if (std::abs(w0 - w1) < 0.001)
    std::snprintf(buffer, sizeof buffer, "%.2f m", w0);
  else
    std::snprintf(buffer, sizeof buffer, "%.2f -> %.2f m", w0, w1);
  return buffer;
}

std::string odrLaneLinksText(const XodrLane& lane) {
  std::string out;
  // Tests whether a link is there, not its value, so a link to lane 0 is printed too.
  if (lane.predecessor) out = "pred " + std::to_string(*lane.predecessor);
  if (lane.successor) {
    if (!out.empty()) out += ", ";
    out += "succ " + std::to_string(*lane.successor);
  }
  return out.empty() ? "-" : out;
}

std::string odrRoadMarksText(const XodrLane& lane) {
  std::vector<std::string> marks;
  for (const XodrRoadMark& m : lane.roadMarks)
    marks.push_back(m.color.empty() || m.color == "standard" ? m.type : m.type + " " + m.color);
  return marks.empty() ? "-" : joined(marks, ", ");
}

std::string odrCentreLaneText(const XodrLane& lane) {
  std::vector<std::string> marks;
  // Unlike odrRoadMarksText, this keeps the colour even when it is "standard".
  for (const XodrRoadMark& m : lane.roadMarks) marks.push_back(m.type + " " + m.color);
  return "Centre lane 0: " + (marks.empty() ? std::string("no mark") : joined(marks, ", "));
}

uint32_t odrMapRoad(const XodrRoad& road, const Network& network) {
  if (road.inJunction() || road.name.compare(0, 5, "road ") != 0) return 0;
  uint64_t id = 0;
  for (size_t i = 5; i < road.name.size() && road.name[i] >= '0' && road.name[i] <= '9'; ++i) {
    id = id * 10 + uint64_t(road.name[i] - '0');
    // Checked after each digit, so id is at most 4294967295 before the next multiplication and the
    // 64-bit value cannot overflow. 4294967296 already gives 0.
    if (id > UINT32_MAX) return 0;
  }
  // 0 is the answer for no road, and also what a name without digits after "road " parses to.
  if (id == 0 || !network.findRoad(uint32_t(id))) return 0;
  return uint32_t(id);
}

OdrHighlight odrObjectHighlight(const XodrRoad& road, const XodrObject& object) {
  // The first repeat alone decides: an object at s 10 with a repeat length of 20 gives the range
  // 10 to 30, and a length of 0 gives a point.
  if (!object.repeats.empty() && object.repeats.front().length > 0.0)
    return {OdrHighlightRange, road.id, object.s, object.s + object.repeats.front().length,
            object.t,          0};
  return {OdrHighlightPoint, road.id, object.s, object.s, object.t, 0};
}

OdrHighlight odrSignalHighlight(const XodrRoad& road, const XodrSignal& signal) {
  return {OdrHighlightPoint, road.id, signal.s, signal.s, signal.t, 0};
}

std::vector<const XodrObject*> odrSortedObjects(const XodrRoad& road) {
  std::vector<const XodrObject*> out;
  for (const XodrObject& o : road.objects) out.push_back(&o);
  // Plain text order, unlike odrIdLess: "10" comes before "9". Objects with equal ids keep their
  // order in the road.
  std::stable_sort(out.begin(), out.end(),
                   [](const XodrObject* a, const XodrObject* b) { return a->id < b->id; });
  return out;
}

std::vector<const XodrSignal*> odrSortedSignals(const XodrRoad& road) {
  std::vector<const XodrSignal*> out;
  for (const XodrSignal& s : road.signals) out.push_back(&s);
  std::stable_sort(out.begin(), out.end(),
                   [](const XodrSignal* a, const XodrSignal* b) { return a->id < b->id; });
  return out;
}

std::vector<const XodrConnection*> odrSortedConnections(const XodrJunction& junction) {
  std::vector<const XodrConnection*> out;
  for (const XodrConnection& c : junction.connections) out.push_back(&c);
  std::stable_sort(out.begin(), out.end(), [](const XodrConnection* a, const XodrConnection* b) {
    return odrIdLess(a->id, b->id);
  });
  return out;
}

const char* odrContactText(XodrContact contact) {
  return contact == XodrContact::Start ? "start" : "end";
}

std::string odrLaneLinkListText(const XodrConnection& connection) {
  std::vector<std::string> links;
  for (const XodrLaneLink& l : connection.laneLinks)
    links.push_back(std::to_string(l.from) + " -> " + std::to_string(l.to));
  return joined(links, ", ");
}

double odrLaneOuterBorder(const XodrRoad& road, const XodrLaneSection& section, int32_t laneId,
                          double s) {
  // Starts from the lane offset and adds widths outwards. With an offset of 0.5 and widths 3.5 and
  // 3.0, lane -2 ends at 0.5 - 3.5 - 3.0 = -6.0. An id missing from the section adds nothing.
  double t = polyAt(road.laneOffset, s);
  const int32_t sign = laneId > 0 ? 1 : -1;
  for (int32_t k = 1; k <= std::abs(laneId); ++k)
    if (const XodrLane* lane = section.lane(sign * k)) t += sign * laneWidth(section, *lane, s);
  return t;
}

double laneInnerBorder(const XodrRoad& road, const XodrLaneSection& section, int32_t laneId,
                       double s) {
  // One step towards the centre: 3 gives 2, -3 gives -2, and both 1 and -1 give 0, where the lane
  // offset itself is the border.
  const int32_t neighbour = laneId < 1 ? laneId + 1 : laneId - 1;
  if (neighbour == 0 || !section.lane(neighbour)) return polyAt(road.laneOffset, s);
  return odrLaneOuterBorder(road, section, neighbour, s);
}

double odrOffsetAt(const XodrRoad& road, const OdrOffset& offset, double s) {
  switch (offset.kind) {
    case OdrOffsetKind::Fixed:
      return offset.t;
    case OdrOffsetKind::LaneCentre:
      // Midway between the borders: -3.0 and -6.5 give -4.75. The lane kinds need a non-null
      // section, which odrOverlayPlan checks before it builds the offset.
      return 0.5 * (laneInnerBorder(road, *offset.section, offset.lane, s) +
                    odrLaneOuterBorder(road, *offset.section, offset.lane, s));
    case OdrOffsetKind::LaneOuter:
      return odrLaneOuterBorder(road, *offset.section, offset.lane, s);
    case OdrOffsetKind::LaneInner:
      return laneInnerBorder(road, *offset.section, offset.lane, s);
    default:
      return 0.0;
  }
}

// The file has y to the north and z up, so (10, 20, 3) becomes (10, 3, -20).
vec3 odrWorldPoint(const XodrPoint& p) { return vec3(float(p.x), float(p.z), float(-p.y)); }

std::vector<vec3> odrPolylineSamples(const XodrRoad& road, double sA, double sB,
                                     const OdrOffset& offset) {
  // Whole metres plus one, at least two segments; a span that is not a
  // number or absurdly long is not drawn.
  const double span = sB - sA;
  // This must come before the cast below, since converting a double outside the range of int32_t
  // is undefined. 1e7 fits.
  if (!std::isfinite(span) || std::abs(span) > 1e7) return {};
  // A span of 10.4 gives 11 segments and 12 points, about 0.95 m apart. A negative span gives 2
  // segments, drawn from sA back to sB.
  const int32_t n = std::max(int32_t(std::trunc(span)) + 1, 2);
  std::vector<vec3> points;
  points.reserve(size_t(n) + 1);
  for (int32_t i = 0; i <= n; ++i) {
    const double s = sA + i * span / n;
    points.push_back(odrWorldPoint(roadPoint(road, s, odrOffsetAt(road, offset, s), 0.15)));
  }
  return points;
}

OdrOverlayPlan odrOverlayPlan(const OdrInspector& inspector) {
  OdrOverlayPlan plan;
  if (!inspector.map) return plan;
  const XodrMap& map = *inspector.map;
  // A selected id that the current read-back lacks draws nothing, and the highlight is still
  // handled.
  if (!inspector.selectedRoad.empty())
    if (const XodrRoad* road = map.road(inspector.selectedRoad))
      plan.strokes.push_back(
          {odrPolylineSamples(*road, 0.0, road->length, {}), kOdrDetailColour, 2.5f});
  const OdrHighlight& h = inspector.highlight;
  const XodrRoad* road = h.kind != OdrHighlightNone ? map.road(h.road) : nullptr;
  if (!road) return plan;
  switch (h.kind) {
    case OdrHighlightRoad:
      plan.strokes.push_back(
          {odrPolylineSamples(*road, 0.0, road->length, {}), kOdrHighlightColour, 4.0f});
      break;
    case OdrHighlightRange: {
      OdrOffset offset;
      // A t of 0 leaves the kind at Reference, for which odrOffsetAt gives 0 as well.
      if (h.t != 0.0) offset = {OdrOffsetKind::Fixed, h.t};
      plan.strokes.push_back(
          {odrPolylineSamples(*road, h.s0, h.s1, offset), kOdrHighlightColour, 5.0f});
      break;
    }
    case OdrHighlightLane: {
      // The section at s0 serves the whole span, so s1 should lie in the same section; beyond it
      // the line would still follow the lanes of this one.
      const XodrLaneSection* section = road->sectionAt(h.s0);
      if (!section || !section->lane(h.lane)) break;
      // The wide centre stroke comes first so that the two thin border strokes are drawn over it.
      plan.strokes.push_back(
          {odrPolylineSamples(*road, h.s0, h.s1, {OdrOffsetKind::LaneCentre, 0.0, section, h.lane}),
           kOdrHighlightColour, 6.0f});
      plan.strokes.push_back(
          {odrPolylineSamples(*road, h.s0, h.s1, {OdrOffsetKind::LaneOuter, 0.0, section, h.lane}),
           kOdrBorderColour, 1.5f});
      plan.strokes.push_back(
          {odrPolylineSamples(*road, h.s0, h.s1, {OdrOffsetKind::LaneInner, 0.0, section, h.lane}),
           kOdrBorderColour, 1.5f});
      break;
    }
    case OdrHighlightPoint:
      plan.marker = true;
      plan.markerPoint = odrWorldPoint(roadPoint(*road, h.s0, h.t, 0.5));
      break;
    default:
      break;
  }
  return plan;
}

}  // namespace tarvane
