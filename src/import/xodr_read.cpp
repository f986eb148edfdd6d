// Reading: pugixml's tree into the records of xodr_map.h.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string_view>
#include <utility>

#include "diag/huge_buffer.h"
#include "diag/input_file.h"
#include "diag/log.h"
#include "import/xodr_map.h"
#include "import/xodr_number.h"
#include "import/xodr_read_work.h"

namespace tarvane::xodrread {

namespace {

// A length this much past the plan view's end is a rounding, not a fault.
constexpr double kPlanViewSlack = 1e-3;

// Why a road cannot be read; thrown inside the road reader only.
struct RoadSkip {
  // Worded to follow "road <id> is skipped: " in readRoad, which also compares it with
  // tooManySections() to tell that skip from the others.
  std::string why;
};

// A number attribute: missing or empty gives the fallback, anything that is
// not a whole decimal number NaN.
double number(const pugi::xml_node& node, const char* name, double fallback = 0.0) {
  const pugi::xml_attribute attr = node.attribute(name);
  return attr ? numberText(attr.value(), fallback) : fallback;
}

// Shared by finite() and readFinites() so that both give the same skip text, with the attribute
// quoted as the file wrote it, such as <arc> curvature="abc" is not a finite number.
[[noreturn]] void notFinite(const pugi::xml_node& node, const char* name) {
  throw RoadSkip{std::string("<") + node.name() + "> " + name + "=\"" +
                 node.attribute(name).value() + "\" is not a finite number"};
}

// A finite number, else the road is skipped.
double finite(const pugi::xml_node& node, const char* name, double fallback = 0.0) {
  // The fallback is itself finite by default, so a missing attribute passes; what is refused is
  // text that is not a number, a number too large for a double, and the words inf and nan, which
  // from_chars accepts.
  const double v = number(node, name, fallback);
  if (!std::isfinite(v)) notFinite(node, name);
  return v;
}

// Whether two names are the same: compared in place, for the names of
// records read by the hundred thousand are a few bytes, less than a library
// call costs.
bool sameName(const char* a, const char* b) {
  // Both zero bytes must be met at the same step: "line" against "lines" stops at zero against 's'
  // and differs, so neither name is read past its end.
  for (; *a == *b; ++a, ++b)
    if (!*a) return true;
  return false;
}

// A number attribute and where it goes.
struct NumberField {
  const char* name;
  double* value;
};

// finite() of each field (0 where missing) in one pass over the node's
// attributes, the first of a name counting: a geometry's are read by the
// hundred thousand. Names are looked for in their order first, the order
// writers keep; a road is skipped for the first field in that order that
// is not a finite number.
template <size_t N>
void readFinites(const pugi::xml_node& node, const NumberField (&fields)[N]) {
  std::array<double, N> values{};
  std::array<bool, N> seen{};
  // The field expected next. With s, x, y, hdg, length in order, each attribute takes one
  // comparison. If x is missing, y fails against x, the search below finds it at 2, and next
  // becomes 3, so hdg is again met at the first try.
  size_t next = 0;
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    // After the last field next equals N, and the test on it keeps fields[N] from being read. From
    // here on i == N means "not found yet", which is also what stops the search below at its first
    // match.
    size_t i = next < N && sameName(name, fields[next].name) ? next : N;
    for (size_t j = 0; i == N && j < N; ++j)
      if (sameName(name, fields[j].name)) i = j;
    // An unknown or repeated attribute leaves next as it was, so one standing between two known
    // ones does not upset the guess.
    if (i == N || seen[i]) continue;
    seen[i] = true;
    values[i] = numberText(a.value(), 0.0);
    next = i + 1;
  }
  // Checked only after the whole pass, so the field named in the skip follows the order of the
  // fields and not that of the attributes. Fields before a bad one are already written by then;
  // the throw discards the record they belong to.
  for (size_t i = 0; i < N; ++i) {
    if (!std::isfinite(values[i])) notFinite(node, fields[i].name);
    *fields[i].value = values[i];
  }
}

// A 32-bit integer attribute, or nothing.
std::optional<int32_t> integer(const pugi::xml_node& node, const char* name) {
  // Nothing is returned for a missing attribute as well as for a bad one. It does not throw, so
  // each caller decides what that costs: lane() skips the road, connection() drops one link,
  // readHeader() keeps what it had.
  const pugi::xml_attribute attr = node.attribute(name);
  if (!attr) return std::nullopt;
  const char* p = attr.value();
  while (*p == ' ') ++p;
  // from_chars takes a minus sign but no plus, so the plus is stepped over here.
  if (*p == '+') ++p;
  const char* end = p + std::strlen(p);
  while (end > p && end[-1] == ' ') --end;
  // Read into 64 bits so that 3000000000 parses and is then refused by the range test below; a
  // number too long even for 64 bits is refused through r.ec.
  int64_t v = 0;
  const auto r = std::from_chars(p, end, v);
  // Stopping short of the end refuses "12a" and also "1.0": only whole decimal digits count as an
  // integer.
  if (r.ec != std::errc() || r.ptr != end || p == end) return std::nullopt;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return int32_t(v);
}

// A missing attribute reads as the empty string, the same as an empty one. Where the difference
// matters, as for a road's or junction's default, the caller tests the attribute itself first.
std::string text(const pugi::xml_node& node, const char* name) {
  return node.attribute(name).value();
}

// The start of the record is named "s" on road level and "sOffset" inside a lane; either lands in
// p.s. Missing coefficients are 0, while one bad coefficient skips the whole road.
XodrPoly poly(const pugi::xml_node& node, const char* sName) {
  XodrPoly p;
  p.s = finite(node, sName);
  p.a = finite(node, "a");
  p.b = finite(node, "b");
  p.c = finite(node, "c");
  p.d = finite(node, "d");
  return p;
}

// Records with equal keys keep the order of the file. The keys must be ordered numbers: those used
// here are lane ids or have passed finite() or readFinites(), since a NaN would break the
// comparison both algorithms rely on.
template <typename T, typename Key>
void sortBy(std::vector<T>& v, Key key) {
  const auto less = [&](const T& a, const T& b) { return key(a) < key(b); };
  // Files list their records in order: a stable sort would still take a
  // buffer and move each record.
  if (std::is_sorted(v.begin(), v.end(), less)) return;
  std::stable_sort(v.begin(), v.end(), less);
}

// Used for road links and for junction connections alike. The comparison is exact, so a missing
// value, or one such as "Start", gives None.
XodrContact contact(const pugi::xml_node& node) {
  const char* c = node.attribute("contactPoint").value();
  if (std::strcmp(c, "start") == 0) return XodrContact::Start;
  if (std::strcmp(c, "end") == 0) return XodrContact::End;
  return XodrContact::None;
}

// A null element, which is what a road without that link hands in, gives the default link.
XodrLink link(const pugi::xml_node& node) {
  XodrLink l;
  if (!node) return l;
  const char* type = node.attribute("elementType").value();
  if (std::strcmp(type, "road") == 0)
    l.type = XodrLinkType::Road;
  else if (std::strcmp(type, "junction") == 0)
    l.type = XodrLinkType::Junction;
  else
    return l;
  // Reached for the two known types only, so a link of another type keeps its default id and
  // contact too.
  l.id = text(node, "elementId");
  l.contact = contact(node);
  return l;
}

// Reads the placement first, then the first child that names a known shape; any further shape in
// the same geometry is not looked at.
XodrGeometry geometry(const pugi::xml_node& node) {
  XodrGeometry g;
  readFinites(node,
              {{"s", &g.s}, {"x", &g.x}, {"y", &g.y}, {"hdg", &g.hdg}, {"length", &g.length}});
  // A length of zero is let through; only a negative one costs the road.
  if (g.length < 0.0) throw RoadSkip{"a geometry has a negative length"};
  // One walk over the children instead of a lookup for each shape name. Comments and text nodes
  // have an empty name in pugixml, so they match nothing and are passed over like unknown
  // elements.
  for (pugi::xml_node kind = node.first_child(); kind; kind = kind.next_sibling()) {
    const char* name = kind.name();
    if (sameName(name, "line")) {
      g.kind = XodrGeometryKind::Line;
    } else if (sameName(name, "arc")) {
      g.kind = XodrGeometryKind::Arc;
      g.curvature = finite(kind, "curvature");
    } else if (sameName(name, "spiral")) {
      g.kind = XodrGeometryKind::Spiral;
      g.curvStart = finite(kind, "curvStart");
      g.curvEnd = finite(kind, "curvEnd");
    } else if (sameName(name, "poly3")) {
      g.kind = XodrGeometryKind::Poly3;
      readFinites(kind, {{"a", &g.a}, {"b", &g.b}, {"c", &g.c}, {"d", &g.d}});
    } else if (sameName(name, "paramPoly3")) {
      g.kind = XodrGeometryKind::ParamPoly3;
      readFinites(kind, {{"aU", &g.aU},
                         {"bU", &g.bU},
                         {"cU", &g.cU},
                         {"dU", &g.dU},
                         {"aV", &g.aV},
                         {"bV", &g.bV},
                         {"cV", &g.cV},
                         {"dV", &g.dV}});
      // Only the exact word arcLength turns this off: a missing pRange or any other word reads as
      // normalized.
      g.normalized = std::strcmp(kind.attribute("pRange").value(), "arcLength") != 0;
    } else {
      continue;
    }
    return g;
  }
  throw RoadSkip{"a geometry has no line, arc, spiral, poly3 or paramPoly3"};
}

// A bad id or a bad number in a width, a height or a mark's sOffset throws and costs the whole
// road; an unknown direction or a border record only leaves a note.
XodrLane lane(Reader& r, const XodrRoad& road, const pugi::xml_node& node) {
  XodrLane l;
  const std::optional<int32_t> id = integer(node, "id");
  if (!id)
    throw RoadSkip{std::string("lane id \"") + node.attribute("id").value() +
                   "\" is not a 32-bit integer"};
  l.id = *id;
  l.type = text(node, "type");
  const char* level = node.attribute("level").value();
  l.level = std::strcmp(level, "true") == 0 || std::strcmp(level, "1") == 0;
  // The attribute itself is kept beside its value to tell missing from empty: a lane without a
  // direction is read as standard in silence, while direction="" gets the note.
  const pugi::xml_attribute directionAttr = node.attribute("direction");
  const char* direction = directionAttr.value();
  if (std::strcmp(direction, "reversed") == 0)
    l.direction = XodrLaneDirection::Reversed;
  else if (std::strcmp(direction, "both") == 0)
    l.direction = XodrLaneDirection::Both;
  else if (directionAttr && std::strcmp(direction, "standard") != 0)
    r.note("road " + road.id + ", lane " + std::to_string(l.id) + ": direction \"" + direction +
           "\" is read as standard");
  // Remembered rather than noted on the spot, so a lane with many border records takes one note
  // and not one for each, out of the limited number kept.
  bool border = false;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    const char* name = c.name();
    if (sameName(name, "width")) {
      l.widths.push_back(poly(c, "sOffset"));
    } else if (sameName(name, "border")) {
      border = true;
    } else if (sameName(name, "height")) {
      l.heights.push_back({finite(c, "sOffset"), finite(c, "inner"), finite(c, "outer")});
    } else if (sameName(name, "roadMark")) {
      XodrRoadMark m;
      m.sOffset = finite(c, "sOffset");
      m.type = text(c, "type");
      m.color = text(c, "color");
      // Read with number() and not finite(): a mark whose width is missing or not a number gets 0,
      // and the road stays.
      const double w = number(c, "width");
      m.width = std::isfinite(w) ? w : 0.0;
      l.roadMarks.push_back(std::move(m));
    } else if (sameName(name, "link")) {
      // Without a predecessor or successor element the node is null, integer() finds no attribute
      // in it, and the link stays empty.
      l.predecessor = integer(c.child("predecessor"), "id");
      l.successor = integer(c.child("successor"), "id");
    }
  }
  if (border)
    r.note("road " + road.id + ", lane " + std::to_string(l.id) +
           ": <border> records are ignored (only <width> is read)");
  sortBy(l.widths, [](const XodrPoly& p) { return p.s; });
  sortBy(l.heights, [](const XodrHeight& h) { return h.sOffset; });
  sortBy(l.roadMarks, [](const XodrRoadMark& m) { return m.sOffset; });
  return l;
}

// Gathers the lanes of the three sides, drops the misplaced and repeated ones with a note and
// leaves the rest sorted by id, which XodrLaneSection::lane() needs for its search.
XodrLaneSection section(Reader& r, const XodrRoad& road, const pugi::xml_node& node) {
  XodrLaneSection sec;
  sec.s = finite(node, "s");
  const char* single = node.attribute("singleSide").value();
  sec.singleSide = std::strcmp(single, "true") == 0 || std::strcmp(single, "1") == 0;
  bool centre = false;
  std::set<int32_t> seen;
  // Sized once: a lane-dense road holds many sections.
  size_t lanes = 0;
  for (const char* side : {"left", "center", "right"})
    for (pugi::xml_node l = node.child(side).child("lane"); l; l = l.next_sibling("lane")) ++lanes;
  // An upper bound, for the count includes lanes that are ignored below.
  sec.lanes.reserve(lanes);
  for (const char* side : {"left", "center", "right"}) {
    for (pugi::xml_node l = node.child(side).child("lane"); l; l = l.next_sibling("lane")) {
      // Qualified because the variable being declared already hides the function of the same name.
      // The lane is read before its side is checked, since the check needs its id.
      XodrLane lane = xodrread::lane(r, road, l);
      // A lane on the wrong side would break the border sums; so would a
      // second lane of one id.
      const bool wrongSide = (std::strcmp(side, "left") == 0 && lane.id <= 0) ||
                             (std::strcmp(side, "right") == 0 && lane.id >= 0) ||
                             (std::strcmp(side, "center") == 0 && lane.id != 0);
      if (wrongSide) {
        r.note("road " + road.id + ": lane " + std::to_string(lane.id) + " under <" + side +
               "> is ignored");
        continue;
      }
      // The id is claimed only after the side test, so a lane -1 ignored under <left> does not
      // keep the real lane -1 under <right> from being taken.
      if (!seen.insert(lane.id).second) {
        r.note("road " + road.id + ": a second lane " + std::to_string(lane.id) +
               " in one section is ignored");
        continue;
      }
      // Lane 0 gets this far only from under <center>; under either other side it was ignored
      // above.
      if (lane.id == 0) centre = true;
      sec.lanes.push_back(std::move(lane));
    }
  }
  // Ascending ids, so left lanes 2, 1, centre 0 and right lanes -1, -2 end up as -2, -1, 0, 1, 2.
  sortBy(sec.lanes, [](const XodrLane& x) { return x.id; });
  if (!centre) {
    char s[64];
    std::snprintf(s, sizeof s, "%g", sec.s);
    // Not a RoadSkip, so readRoad lets it through and it ends the read of the whole file. A
    // record-by-record read gives up on it, and the whole parse then raises it again with its
    // text.
    throw XodrError("road " + road.id + ": the lane section at s=" + s +
                    " has no centre lane (id 0)");
  }
  return sec;
}

XodrSignal signal(const pugi::xml_node& node) {
  XodrSignal s;
  s.id = text(node, "id");
  s.name = text(node, "name");
  // The position along and across the road must be numbers or the road is skipped; the height
  // below falls back to 0 instead.
  s.s = finite(node, "s");
  s.t = finite(node, "t");
  const double z = number(node, "zOffset");
  s.zOffset = std::isfinite(z) ? z : 0.0;
  s.orientation = text(node, "orientation");
  s.type = text(node, "type");
  s.subtype = text(node, "subtype");
  s.country = text(node, "country");
  s.unit = text(node, "unit");
  s.text = text(node, "text");
  // NaN as the fallback makes missing, empty and malformed values alike: s.value is then not
  // assigned, so a written 0 stays distinct from no value.
  const double v = number(node, "value", kNaN);
  if (std::isfinite(v)) s.value = v;
  const char* dynamic = node.attribute("dynamic").value();
  s.dynamic = std::strcmp(dynamic, "yes") == 0 || std::strcmp(dynamic, "true") == 0;
  return s;
}

XodrObject object(const pugi::xml_node& node) {
  XodrObject o;
  o.id = text(node, "id");
  o.name = text(node, "name");
  o.type = text(node, "type");
  o.subtype = text(node, "subtype");
  o.s = finite(node, "s");
  o.t = finite(node, "t");
  // For the fields a road is not given up for: missing or not finite reads as 0, unlike s and t
  // above.
  auto optional = [&](const char* name) {
    const double v = number(node, name);
    return std::isfinite(v) ? v : 0.0;
  };
  o.zOffset = optional("zOffset");
  o.hdg = optional("hdg");
  o.length = optional("length");
  o.width = optional("width");
  o.height = optional("height");
  o.radius = optional("radius");
  o.orientation = text(node, "orientation");
  for (pugi::xml_node r = node.child("repeat"); r; r = r.next_sibling("repeat")) {
    const double s = number(r, "s"), length = number(r, "length");
    o.repeats.push_back({std::isfinite(s) ? s : 0.0, std::isfinite(length) ? length : 0.0});
  }
  return o;
}

// A road longer than its plan view has no reference line past the plan
// view's end: it is read as long as the plan view reaches.
void clipToPlanView(Reader& r, XodrRoad& road) {
  // The furthest end of all geometries, not the end of the last one. With lengths 50 and 49.9
  // starting at 0 and 50 it is 99.9, so a road of length 100 is noted and cut to 99.9, while
  // 99.9005 is within the slack and stays. Without any geometry it is 0.
  double end = 0.0;
  for (const XodrGeometry& g : road.geometries) end = std::max(end, g.s + g.length);
  if (!(road.length > end + kPlanViewSlack)) return;
  char text[160];
  std::snprintf(text, sizeof text, "length %g m is longer than its plan view (%g m), read as %g m",
                road.length, end, end);
  r.note("road " + road.id + ": " + text);
  road.length = end;
}

// One source for this text, because readRoad recognises the skip by comparing strings: both places
// that throw it and the comparison must agree to the letter.
std::string tooManySections() {
  return "more than " + std::to_string(kMaxXodrLaneSections) + " lane sections";
}

// Builds the road in a local record that reaches the map only when complete; any RoadSkip on the
// way drops it whole. The id is set first because the notes made by the helpers below read it from
// the half-built road.
XodrRoad road(Reader& r, const pugi::xml_node& node, SectionFeed* feed) {
  XodrRoad road;
  road.id = text(node, "id");
  road.name = text(node, "name");
  // Only a missing attribute becomes "-1"; an empty one stays empty.
  road.junction = node.attribute("junction") ? text(node, "junction") : "-1";
  road.length = finite(node, "length");
  if (road.length < 0.0) throw RoadSkip{"negative length"};
  road.leftHandTraffic = std::strcmp(node.attribute("rule").value(), "LHT") == 0;
  for (pugi::xml_node t = node.child("type"); t; t = t.next_sibling("type")) {
    XodrRoadType type;
    type.s = finite(t, "s");
    type.type = text(t, "type");
    // A max that is missing or a word instead of a number is kept as NaN, so the record still
    // shows that a speed element was there and the road is not skipped.
    if (const pugi::xml_node speed = t.child("speed"))
      type.speed = XodrSpeed{number(speed, "max", kNaN), text(speed, "unit")};
    road.types.push_back(std::move(type));
  }
  sortBy(road.types, [](const XodrRoadType& t) { return t.s; });
  const pugi::xml_node links = node.child("link");
  // Without a link element, links is null and so are its children, which link() turns into default
  // links.
  road.predecessor = link(links.child("predecessor"));
  road.successor = link(links.child("successor"));
  for (pugi::xml_node g = node.child("planView").child("geometry"); g;
       g = g.next_sibling("geometry"))
    road.geometries.push_back(geometry(g));
  sortBy(road.geometries, [](const XodrGeometry& g) { return g.s; });
  clipToPlanView(r, road);
  for (pugi::xml_node e = node.child("elevationProfile").child("elevation"); e;
       e = e.next_sibling("elevation"))
    road.elevation.push_back(poly(e, "s"));
  for (pugi::xml_node e = node.child("lateralProfile").child("superelevation"); e;
       e = e.next_sibling("superelevation"))
    road.superelevation.push_back(poly(e, "s"));
  const pugi::xml_node lanes = node.child("lanes");
  for (pugi::xml_node o = lanes.child("laneOffset"); o; o = o.next_sibling("laneOffset"))
    road.laneOffset.push_back(poly(o, "s"));
  for (std::vector<XodrPoly>* v : {&road.elevation, &road.superelevation, &road.laneOffset})
    sortBy(*v, [](const XodrPoly& p) { return p.s; });
  if (feed) {
    // Tested before room is reserved or any section is parsed. The branch without a feed counts up
    // to the same limit, so both ways of reading skip the same road with the same text.
    if (feed->count() > kMaxXodrLaneSections) throw RoadSkip{tooManySections()};
    road.sections.reserve(feed->count());
    // The element from at() lives in the feed's one document and is gone at the next call, so
    // section() must copy out all it needs, as it does, and no node may be kept.
    for (size_t i = 0; i < feed->count(); ++i)
      road.sections.push_back(section(r, road, feed->at(i)));
  } else {
    size_t sections = 0;
    for (pugi::xml_node s = lanes.child("laneSection"); s; s = s.next_sibling("laneSection"))
      if (++sections > kMaxXodrLaneSections) throw RoadSkip{tooManySections()};
    road.sections.reserve(sections);
    for (pugi::xml_node s = lanes.child("laneSection"); s; s = s.next_sibling("laneSection"))
      road.sections.push_back(section(r, road, s));
  }
  sortBy(road.sections, [](const XodrLaneSection& s) { return s.s; });
  // Counted first: a road may paint a sign on each of thousands of lanes,
  // and each regrowth would move every record read so far.
  const pugi::xml_node signals = node.child("signals"), objects = node.child("objects");
  size_t count = 0;
  for (pugi::xml_node s = signals.child("signal"); s; s = s.next_sibling("signal")) ++count;
  road.signals.reserve(count);
  for (pugi::xml_node s = signals.child("signal"); s; s = s.next_sibling("signal"))
    road.signals.push_back(signal(s));
  count = 0;
  for (pugi::xml_node o = objects.child("object"); o; o = o.next_sibling("object")) ++count;
  road.objects.reserve(count);
  for (pugi::xml_node o = objects.child("object"); o; o = o.next_sibling("object"))
    road.objects.push_back(object(o));
  return road;
}

XodrConnection connection(Reader& r, const std::string& junction, const pugi::xml_node& node) {
  XodrConnection c;
  c.id = text(node, "id");
  c.incomingRoad = text(node, "incomingRoad");
  c.connectingRoad = text(node, "connectingRoad");
  c.linkedRoad = text(node, "linkedRoad");
  c.contact = contact(node);
  for (pugi::xml_node l = node.child("laneLink"); l; l = l.next_sibling("laneLink")) {
    const std::optional<int32_t> from = integer(l, "from");
    const std::optional<int32_t> to = integer(l, "to");
    // Only this pair is dropped; the connection and its other lane links stay.
    if (!from || !to) {
      r.note("junction " + junction + ", connection " + c.id +
             ": a lane link without whole 32-bit lane ids is ignored");
      continue;
    }
    c.laneLinks.push_back({*from, *to});
  }
  // Ordered by the links' own comparison, so the order of the file is not kept here.
  std::sort(c.laneLinks.begin(), c.laneLinks.end());
  return c;
}

}  // namespace

// Nothing in the header can fail the read: bad numbers become 0, and without a header the record
// stays as it was constructed.
void readHeader(XodrHeader& h, const pugi::xml_node& node) {
  if (!node) return;
  const std::optional<int32_t> major = integer(node, "revMajor");
  const std::optional<int32_t> minor = integer(node, "revMinor");
  // A revision that is missing or not an integer leaves the value the record already had.
  if (major) h.revMajor = *major;
  if (minor) h.revMinor = *minor;
  h.name = text(node, "name");
  h.version = text(node, "version");
  h.vendor = text(node, "vendor");
  auto optional = [](const pugi::xml_node& n, const char* name) {
    const double v = number(n, name);
    return std::isfinite(v) ? v : 0.0;
  };
  h.north = optional(node, "north");
  h.south = optional(node, "south");
  h.east = optional(node, "east");
  h.west = optional(node, "west");
  h.geoReference = node.child("geoReference").text().get();
  if (const pugi::xml_node offset = node.child("offset")) {
    h.offsetX = optional(offset, "x");
    h.offsetY = optional(offset, "y");
    h.offsetZ = optional(offset, "z");
    h.offsetHdg = optional(offset, "hdg");
  }
}

// The first road of an id that reads well is the one kept. A skipped road never enters the map, so
// a later road with the same id is still read.
void readRoad(Reader& r, const pugi::xml_node& n, SectionFeed* feed) {
  const std::string id = text(n, "id");
  // Asked before anything else of the road is read, so a repeated one can neither be skipped nor
  // raise an error of its own.
  if (r.map.roads.count(id)) {
    r.note("a second road " + id + " is ignored");
    return;
  }
  try {
    // road() finishes before emplace starts, so a throw leaves no half-read road in the map.
    r.map.roads.emplace(id, road(r, n, feed));
  } catch (const RoadSkip& skip) {
    ++r.map.skippedRoads;
    r.note("road " + id + " is skipped: " + skip.why);
    // Keeps the first road refused for its number of sections, apart from the notes, where its
    // line may be dropped once kMaxNotes is reached.
    if (skip.why == tooManySections() && r.map.boundSkip.empty())
      r.map.boundSkip = "road " + id + " is skipped: " + skip.why;
  }
}

// Needs no catch as readRoad does: what it calls reads texts and integer(), neither of which
// throws a RoadSkip.
void readJunction(Reader& r, const pugi::xml_node& n) {
  XodrJunction j;
  j.id = text(n, "id");
  j.name = text(n, "name");
  j.type = n.attribute("type") ? text(n, "type") : "default";
  if (r.map.junctions.count(j.id)) {
    r.note("a second junction " + j.id + " is ignored");
    return;
  }
  for (pugi::xml_node c = n.child("connection"); c; c = c.next_sibling("connection"))
    j.connections.push_back(connection(r, j.id, c));
  for (pugi::xml_node c = n.child("controller"); c; c = c.next_sibling("controller"))
    j.controllers.push_back(text(c, "id"));
  // The key is copied out first, because the same call moves j away with the id inside it.
  std::string id = j.id;
  r.map.junctions.emplace(std::move(id), std::move(j));
}

// To be called once after the last road and junction: notes dropped later would be missing from
// the count copied into the map.
void finish(Reader& r) {
  r.log();
  if (r.droppedNotes) logMessage("OpenDRIVE: %zu more notes not shown", r.droppedNotes);
  r.map.droppedNotes = r.droppedNotes;
}

XodrMap readDocument(const pugi::xml_document& doc) {
  const pugi::xml_node root = doc.document_element();
  if (std::strcmp(root.name(), "OpenDRIVE") != 0)
    throw XodrError(std::string("the root element is <") + root.name() + ">, not <OpenDRIVE>");
  XodrMap map;
  // The reader works on the map by reference, so map must be declared before it and outlive it.
  Reader r{map};
  try {
    readHeader(map.header, root.child("header"));
    // All roads come before all junctions, however the file mixes them. RecordReader holds its
    // junctions back to keep to this same order of notes.
    for (pugi::xml_node n = root.child("road"); n; n = n.next_sibling("road")) readRoad(r, n);
    for (pugi::xml_node n = root.child("junction"); n; n = n.next_sibling("junction"))
      readJunction(r, n);
  } catch (const XodrError&) {
    // The notes made so far are logged before the error leaves, since the map that holds them is
    // lost with it.
    r.log();
    throw;
  }
  finish(r);
  return map;
}

}  // namespace tarvane::xodrread

namespace tarvane {

// A binary search, valid only while lanes is in ascending order of id, as section() leaves it.
// With ids -1, 0, 2, asking for 1 stops at 2, which is not equal, and gives null. The pointer is
// into the vector, so changing lanes can invalidate it.
const XodrLane* XodrLaneSection::lane(int32_t id) const {
  const auto it = std::lower_bound(lanes.begin(), lanes.end(), id,
                                   [](const XodrLane& l, int32_t v) { return l.id < v; });
  return it != lanes.end() && it->id == id ? &*it : nullptr;
}

// Null for an id the file does not have, and also for a road that was skipped, so links to other
// roads must be checked before use.
const XodrRoad* XodrMap::road(const std::string& id) const {
  const auto it = roads.find(id);
  return it == roads.end() ? nullptr : &it->second;
}

const XodrJunction* XodrMap::junction(const std::string& id) const {
  const auto it = junctions.find(id);
  return it == junctions.end() ? nullptr : &it->second;
}

// No unit means metres per second: 10 gives 36. With "mph", 30 gives 48.28032. Any other unit is
// taken as km/h already and passed on unchanged, and a NaN max stays NaN, so callers must expect
// it.
double xodrSpeedKmh(const XodrSpeed& speed) {
  if (speed.unit.empty() || speed.unit == "m/s") return speed.max * 3.6;
  if (speed.unit == "mph") return speed.max * 1.609344;
  return speed.max;
}

}  // namespace tarvane
