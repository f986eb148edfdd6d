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

namespace tarvane {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Past this many, notes are only counted: a hostile file may have millions.
constexpr size_t kMaxNotes = 200;
// A length this much past the plan view's end is a rounding, not a fault.
constexpr double kPlanViewSlack = 1e-3;

// Powers of ten a short decimal's digits are divided by: exact doubles.
constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Why a road cannot be read; thrown inside the road reader only.
struct RoadSkip {
  std::string why;
};

struct Reader {
  XodrMap& map;
  size_t droppedNotes = 0;
  size_t loggedNotes = 0;

  void note(std::string text) {
    if (map.notes.size() >= kMaxNotes) {
      ++droppedNotes;
      return;
    }
    map.notes.push_back(std::move(text));
  }
  // Notes are logged once the read is known to stand: a read record by
  // record that gives up is done again whole and logs then.
  void log() {
    for (; loggedNotes < map.notes.size(); ++loggedNotes)
      logMessage("OpenDRIVE: %s", map.notes[loggedNotes].c_str());
  }
};

// The common short decimal ("-12.345678", digits on both sides of any
// point, up to 15 of them) at p, read up to end or, when end is null, up to
// the first other character; where the reading stopped, with the number in
// v when the digits make one. Its digits and the power of ten dividing them
// are both exact doubles, so the one division rounds as from_chars does:
// the writers' millions of numbers take this way.
[[gnu::always_inline]] inline const char* readShortDecimal(const char* p, const char* end,
                                                           double& v, bool& formed) {
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  int count = 0;
  const char* point = nullptr;
  for (; p != end; ++p) {
    const unsigned digit = unsigned(uint8_t(*p)) - unsigned('0');
    if (digit < 10) {
      digits = digits * 10 + digit;
      ++count;
    } else if (*p == '.' && !point && count > 0) {
      point = p;
    } else {
      break;
    }
  }
  formed = count > 0 && count <= 15 && point != p - 1;
  if (formed) {
    const double whole = double(digits);
    v = point ? whole / kPow10[p - point - 1] : whole;
    if (negative) v = -v;
  }
  return p;
}

// The text from p to end as a short decimal and nothing else.
bool shortDecimal(const char* p, const char* end, double& v) {
  bool formed = false;
  return readShortDecimal(p, end, v, formed) == end && formed;
}

// A number attribute's text: empty gives the fallback, anything that is not
// a whole decimal number NaN.
double numberText(const char* p, double fallback) {
  double v = 0.0;
  bool formed = false;
  // As writers write them, in one pass, without measuring the text first.
  if (*readShortDecimal(p, nullptr, v, formed) == '\0' && formed) return v;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  if (!*p) return fallback;
  if (*p == '+') ++p;
  const char* end = p + std::strlen(p);
  while (end > p && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r'))
    --end;
  if (shortDecimal(p, end, v)) return v;
  const auto r = std::from_chars(p, end, v);
  if (r.ec != std::errc() || r.ptr != end) return kNaN;
  return v;
}

// A number attribute: missing or empty gives the fallback, anything that is
// not a whole decimal number NaN.
double number(const pugi::xml_node& node, const char* name, double fallback = 0.0) {
  const pugi::xml_attribute attr = node.attribute(name);
  return attr ? numberText(attr.value(), fallback) : fallback;
}

[[noreturn]] void notFinite(const pugi::xml_node& node, const char* name) {
  throw RoadSkip{std::string("<") + node.name() + "> " + name + "=\"" +
                 node.attribute(name).value() + "\" is not a finite number"};
}

// A finite number, else the road is skipped.
double finite(const pugi::xml_node& node, const char* name, double fallback = 0.0) {
  const double v = number(node, name, fallback);
  if (!std::isfinite(v)) notFinite(node, name);
  return v;
}

// Whether two names are the same: compared in place, for the names of
// records read by the hundred thousand are a few bytes, less than a library
// call costs.
bool sameName(const char* a, const char* b) {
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
  size_t next = 0;
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    size_t i = next < N && sameName(name, fields[next].name) ? next : N;
    for (size_t j = 0; i == N && j < N; ++j)
      if (sameName(name, fields[j].name)) i = j;
    if (i == N || seen[i]) continue;
    seen[i] = true;
    values[i] = numberText(a.value(), 0.0);
    next = i + 1;
  }
  for (size_t i = 0; i < N; ++i) {
    if (!std::isfinite(values[i])) notFinite(node, fields[i].name);
    *fields[i].value = values[i];
  }
}

// A 32-bit integer attribute, or nothing.
std::optional<int32_t> integer(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute attr = node.attribute(name);
  if (!attr) return std::nullopt;
  const char* p = attr.value();
  while (*p == ' ') ++p;
  if (*p == '+') ++p;
  const char* end = p + std::strlen(p);
  while (end > p && end[-1] == ' ') --end;
  int64_t v = 0;
  const auto r = std::from_chars(p, end, v);
  if (r.ec != std::errc() || r.ptr != end || p == end) return std::nullopt;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return int32_t(v);
}

std::string text(const pugi::xml_node& node, const char* name) {
  return node.attribute(name).value();
}

XodrPoly poly(const pugi::xml_node& node, const char* sName) {
  XodrPoly p;
  p.s = finite(node, sName);
  p.a = finite(node, "a");
  p.b = finite(node, "b");
  p.c = finite(node, "c");
  p.d = finite(node, "d");
  return p;
}

template <typename T, typename Key>
void sortBy(std::vector<T>& v, Key key) {
  const auto less = [&](const T& a, const T& b) { return key(a) < key(b); };
  // Files list their records in order: a stable sort would still take a
  // buffer and move each record.
  if (std::is_sorted(v.begin(), v.end(), less)) return;
  std::stable_sort(v.begin(), v.end(), less);
}

XodrContact contact(const pugi::xml_node& node) {
  const char* c = node.attribute("contactPoint").value();
  if (std::strcmp(c, "start") == 0) return XodrContact::Start;
  if (std::strcmp(c, "end") == 0) return XodrContact::End;
  return XodrContact::None;
}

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
  l.id = text(node, "elementId");
  l.contact = contact(node);
  return l;
}

XodrGeometry geometry(const pugi::xml_node& node) {
  XodrGeometry g;
  readFinites(node,
              {{"s", &g.s}, {"x", &g.x}, {"y", &g.y}, {"hdg", &g.hdg}, {"length", &g.length}});
  if (g.length < 0.0) throw RoadSkip{"a geometry has a negative length"};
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
      g.normalized = std::strcmp(kind.attribute("pRange").value(), "arcLength") != 0;
    } else {
      continue;
    }
    return g;
  }
  throw RoadSkip{"a geometry has no line, arc, spiral, poly3 or paramPoly3"};
}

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
  const pugi::xml_attribute directionAttr = node.attribute("direction");
  const char* direction = directionAttr.value();
  if (std::strcmp(direction, "reversed") == 0)
    l.direction = XodrLaneDirection::Reversed;
  else if (std::strcmp(direction, "both") == 0)
    l.direction = XodrLaneDirection::Both;
  else if (directionAttr && std::strcmp(direction, "standard") != 0)
    r.note("road " + road.id + ", lane " + std::to_string(l.id) + ": direction \"" + direction +
           "\" is read as standard");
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
      const double w = number(c, "width");
      m.width = std::isfinite(w) ? w : 0.0;
      l.roadMarks.push_back(std::move(m));
    } else if (sameName(name, "link")) {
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
  sec.lanes.reserve(lanes);
  for (const char* side : {"left", "center", "right"}) {
    for (pugi::xml_node l = node.child(side).child("lane"); l; l = l.next_sibling("lane")) {
      XodrLane lane = tarvane::lane(r, road, l);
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
      if (!seen.insert(lane.id).second) {
        r.note("road " + road.id + ": a second lane " + std::to_string(lane.id) +
               " in one section is ignored");
        continue;
      }
      if (lane.id == 0) centre = true;
      sec.lanes.push_back(std::move(lane));
    }
  }
  sortBy(sec.lanes, [](const XodrLane& x) { return x.id; });
  if (!centre) {
    char s[64];
    std::snprintf(s, sizeof s, "%g", sec.s);
    throw XodrError("road " + road.id + ": the lane section at s=" + s +
                    " has no centre lane (id 0)");
  }
  return sec;
}

// The lane sections of a road read record by record, each parsed on its
// own when asked for: a lane-dense road's tree is never built whole.
class SectionFeed {
 public:
  virtual ~SectionFeed() = default;
  virtual size_t count() const = 0;
  // The i-th section's element; throws XodrError to give the record-by-
  // record read up when it does not parse alone.
  virtual pugi::xml_node at(size_t i) = 0;
};

XodrSignal signal(const pugi::xml_node& node) {
  XodrSignal s;
  s.id = text(node, "id");
  s.name = text(node, "name");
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
  double end = 0.0;
  for (const XodrGeometry& g : road.geometries) end = std::max(end, g.s + g.length);
  if (!(road.length > end + kPlanViewSlack)) return;
  char text[160];
  std::snprintf(text, sizeof text, "length %g m is longer than its plan view (%g m), read as %g m",
                road.length, end, end);
  r.note("road " + road.id + ": " + text);
  road.length = end;
}

std::string tooManySections() {
  return "more than " + std::to_string(kMaxXodrLaneSections) + " lane sections";
}

XodrRoad road(Reader& r, const pugi::xml_node& node, SectionFeed* feed) {
  XodrRoad road;
  road.id = text(node, "id");
  road.name = text(node, "name");
  road.junction = node.attribute("junction") ? text(node, "junction") : "-1";
  road.length = finite(node, "length");
  if (road.length < 0.0) throw RoadSkip{"negative length"};
  road.leftHandTraffic = std::strcmp(node.attribute("rule").value(), "LHT") == 0;
  for (pugi::xml_node t = node.child("type"); t; t = t.next_sibling("type")) {
    XodrRoadType type;
    type.s = finite(t, "s");
    type.type = text(t, "type");
    if (const pugi::xml_node speed = t.child("speed"))
      type.speed = XodrSpeed{number(speed, "max", kNaN), text(speed, "unit")};
    road.types.push_back(std::move(type));
  }
  sortBy(road.types, [](const XodrRoadType& t) { return t.s; });
  const pugi::xml_node links = node.child("link");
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
    if (feed->count() > kMaxXodrLaneSections) throw RoadSkip{tooManySections()};
    road.sections.reserve(feed->count());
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
    if (!from || !to) {
      r.note("junction " + junction + ", connection " + c.id +
             ": a lane link without whole 32-bit lane ids is ignored");
      continue;
    }
    c.laneLinks.push_back({*from, *to});
  }
  std::sort(c.laneLinks.begin(), c.laneLinks.end());
  return c;
}

void readHeader(XodrHeader& h, const pugi::xml_node& node) {
  if (!node) return;
  const std::optional<int32_t> major = integer(node, "revMajor");
  const std::optional<int32_t> minor = integer(node, "revMinor");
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

// The road of the element, its lane sections from the feed where one is
// given.
void readRoad(Reader& r, const pugi::xml_node& n, SectionFeed* feed = nullptr) {
  const std::string id = text(n, "id");
  if (r.map.roads.count(id)) {
    r.note("a second road " + id + " is ignored");
    return;
  }
  try {
    r.map.roads.emplace(id, road(r, n, feed));
  } catch (const RoadSkip& skip) {
    ++r.map.skippedRoads;
    r.note("road " + id + " is skipped: " + skip.why);
    if (skip.why == tooManySections() && r.map.boundSkip.empty())
      r.map.boundSkip = "road " + id + " is skipped: " + skip.why;
  }
}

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
  std::string id = j.id;
  r.map.junctions.emplace(std::move(id), std::move(j));
}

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
  Reader r{map};
  try {
    readHeader(map.header, root.child("header"));
    for (pugi::xml_node n = root.child("road"); n; n = n.next_sibling("road")) readRoad(r, n);
    for (pugi::xml_node n = root.child("junction"); n; n = n.next_sibling("junction"))
      readJunction(r, n);
  } catch (const XodrError&) {
    r.log();
    throw;
  }
  finish(r);
  return map;
}

// ---- Record by record ----
// A file parsed whole holds a tree several times its size, all of it fresh
// memory, which costs more than the parse. Instead a light scan finds the
// root's children and each is parsed on its own, in one document whose
// memory is reused. Whatever the scan does not know, and any error, gives
// up: the caller then parses the file whole, so results and error texts
// are those of the whole parse.

struct Span {
  size_t begin = 0;
  size_t end = 0;
};

class ChildScan {
 public:
  explicit ChildScan(std::string_view t, size_t from = 0) : t_(t), p_(from) {}
  size_t at() const { return p_; }

  // The prolog and the root's start tag; false when they do not scan.
  bool root(Span& tag) {
    if (!prolog()) return false;
    tag.begin = p_;
    if (name("<") != "OpenDRIVE") return false;
    bool selfClosed = false;
    if (!skipTag(selfClosed) || selfClosed) return false;
    tag.end = p_;
    return true;
  }

  // Where a child that was not all there stopped: its start, where its
  // scan stopped and the elements open there.
  struct Partial {
    size_t begin = std::string_view::npos;
    size_t at = 0;
    int64_t depth = 0;
    // After the text before `dropped` is let go.
    void shift(size_t dropped) {
      if (begin == std::string_view::npos) return;
      begin -= dropped;
      at -= dropped;
    }
  };

  // From where the scan is, the next child of the root (its name and span)
  // or the root's end tag (the scan then after it). Stuck when the text
  // does not scan: some text is not there yet, or the scan does not know it.
  // A long child goes on from where `partial` says its scan stopped.
  enum class Step { Child, End, Stuck };
  Step child(std::string_view& n, Span& span, Partial& partial) {
    if (partial.begin != std::string_view::npos) {
      p_ = partial.at;
      if (!skipElement(partial.depth)) {
        partial.at = p_;
        return Step::Stuck;
      }
      span = {partial.begin, p_};
      partial = {};
      p_ = span.begin;
      n = name("<");
      p_ = span.end;
      return Step::Child;
    }
    for (;;) {
      const size_t lt = next('<', p_);
      if (lt == std::string_view::npos) return Step::Stuck;
      for (size_t q = p_; q < lt; ++q)
        if (!blank(t_[q])) return Step::Stuck;
      p_ = lt;
      if (at("<!--")) {
        if (!skipPast("<!--", "-->")) return Step::Stuck;
      } else if (at("</")) {
        if (name("</") != "OpenDRIVE") return Step::Stuck;
        skipBlanks();
        if (!at(">")) return Step::Stuck;
        ++p_;
        return Step::End;
      } else if (at("<?") || at("<!")) {
        return Step::Stuck;
      } else {
        span.begin = p_;
        n = name("<");
        p_ = span.begin;
        int64_t depth = 0;
        if (!skipElement(depth)) {
          partial = {span.begin, p_, depth};
          return Step::Stuck;
        }
        span.end = p_;
        return Step::Child;
      }
    }
  }

  // The child elements of the element whose start tag begins at `at`, with
  // their names; false when the element does not scan.
  bool children(size_t start, std::vector<std::pair<std::string_view, Span>>& out) {
    p_ = start;
    bool selfClosed = false;
    if (!skipTag(selfClosed)) return false;
    if (selfClosed) return true;
    for (;;) {
      p_ = next('<', p_);
      if (p_ == std::string_view::npos) return false;
      const Markup m = skipMarkup();
      if (m == Markup::Broken) return false;
      if (m == Markup::Skipped) continue;
      if (at("</")) {
        return true;
      } else {
        const size_t begin = p_;
        const std::string_view n = name("<");
        p_ = begin;
        if (!skipElement()) return false;
        out.push_back({n, {begin, p_}});
      }
    }
  }

 private:
  std::string_view t_;
  size_t p_ = 0;

  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  // The bytes skipTag stops at.
  static constexpr std::array<bool, 256> kTagMarks = [] {
    std::array<bool, 256> marks{};
    for (const char c : {'"', '\'', '<', '>'}) marks[uint8_t(c)] = true;
    return marks;
  }();
  // Compared in place: called at every tag, where a library call costs
  // more than the few bytes it looks at.
  bool at(std::string_view s) const {
    if (p_ > t_.size()) return t_.substr(p_, s.size()) == s;  // throws as it always has
    if (t_.size() - p_ < s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
      if (t_[p_ + i] != s[i]) return false;
    return true;
  }
  // The first c at or after from; npos when there is none. Tags and values
  // are short, so a plain loop beats a library search here.
  size_t next(char c, size_t from) const {
    for (size_t q = from; q < t_.size(); ++q)
      if (t_[q] == c) return q;
    return std::string_view::npos;
  }
  void skipBlanks() {
    while (p_ < t_.size() && blank(t_[p_])) ++p_;
  }
  // Past the closer of the construct whose opener p_ is at.
  bool skipPast(std::string_view opener, std::string_view closer) {
    const size_t q = t_.find(closer, p_ + opener.size());
    if (q == std::string_view::npos) return false;
    p_ = q + closer.size();
    return true;
  }
  // Comments, character data and processing instructions are passed over;
  // any other "<!" construct is left to the whole parse.
  enum class Markup { None, Skipped, Broken };
  Markup skipMarkup() {
    // Every opener below starts "<!" or "<?".
    if (p_ + 1 >= t_.size() || t_[p_] != '<' || (t_[p_ + 1] != '!' && t_[p_ + 1] != '?'))
      return Markup::None;
    for (const auto& [opener, closer] :
         {std::pair<std::string_view, std::string_view>{"<!--", "-->"},
          {"<![CDATA[", "]]>"},
          {"<?", "?>"}})
      if (at(opener)) return skipPast(opener, closer) ? Markup::Skipped : Markup::Broken;
    return at("<!") ? Markup::Broken : Markup::None;
  }
  // The name that starts after p_ skips the given opener, "<" or "</";
  // p_ is left after it.
  std::string_view name(std::string_view opener) {
    p_ += opener.size();
    const size_t from = p_;
    while (p_ < t_.size() && !blank(t_[p_]) && t_[p_] != '/' && t_[p_] != '>') ++p_;
    return t_.substr(from, p_ - from);
  }
  // Past the '>' that ends the tag p_ is at or in, quoted values skipped.
  bool skipTag(bool& selfClosed) {
    const char* t = t_.data();
    const size_t n = t_.size();
    for (size_t q = at("<") ? p_ + 1 : p_; q < n; ++q) {
      // Names, blanks and '=' are passed at one test a byte.
      while (q < n && !kTagMarks[uint8_t(t[q])]) ++q;
      if (q == n) break;
      const char c = t[q];
      if (c == '"' || c == '\'') {
        q = next(c, q + 1);
        if (q == std::string_view::npos) return false;
      } else if (c == '<') {
        return false;
      } else if (c == '>') {
        selfClosed = q > 0 && t_[q - 1] == '/';
        p_ = q + 1;
        return true;
      }
    }
    return false;
  }
  // Past the end of the element whose start tag begins at p_.
  bool skipElement() {
    int64_t depth = 0;
    return skipElement(depth);
  }
  // The same, going on with `depth` elements open from p_. Out of text, the
  // scan stops at the start of the construct it could not pass (or at the
  // end of the text), with `depth` the elements open there, so that it can
  // go on from there once more text is held.
  bool skipElement(int64_t& depth) {
    for (;;) {
      const size_t lt = next('<', p_);
      if (lt == std::string_view::npos) {
        p_ = t_.size();
        return false;
      }
      p_ = lt;
      const Markup m = skipMarkup();
      if (m == Markup::Broken) {
        p_ = lt;
        return false;
      }
      if (m == Markup::None) {
        const bool end = at("</");
        bool selfClosed = false;
        if (!skipTag(selfClosed)) {
          p_ = lt;
          return false;
        }
        const int64_t open = end ? depth - 1 : selfClosed ? depth : depth + 1;
        if (open < 0) {
          p_ = lt;  // an end tag of nothing: refused again however it goes on
          return false;
        }
        depth = open;
        if (depth == 0) return true;
      }
    }
  }
  // Only blanks, comments and a declaration that names UTF-8, if any, may
  // come before the root: other encodings and document types are left to
  // the whole parse.
  bool prolog() {
    if (at("<?xml")) {
      const size_t end = t_.find("?>");
      if (end == std::string_view::npos) return false;
      const std::string_view decl = t_.substr(0, end);
      const size_t enc = decl.find("encoding");
      if (enc != std::string_view::npos) {
        const size_t quote = decl.find_first_of("\"'", enc);
        if (quote == std::string_view::npos) return false;
        const size_t close = decl.find(decl[quote], quote + 1);
        if (close == std::string_view::npos) return false;
        std::string value(decl.substr(quote + 1, close - quote - 1));
        for (char& c : value)
          if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (value != "utf-8" && value != "utf8") return false;
      }
      p_ = end + 2;
    }
    for (;;) {
      skipBlanks();
      if (at("<!--")) {
        if (!skipPast("<!--", "-->")) return false;
      } else if (at("<?") || at("<!") || !at("<")) {
        return false;
      } else {
        return true;
      }
    }
  }
};

// The spans of the lane sections of a road's (first) lanes element, none
// when it has none; false when the road does not scan.
bool laneSectionSpans(std::string_view text, const Span& road, std::vector<Span>& out) {
  ChildScan scan(text);
  std::vector<std::pair<std::string_view, Span>> kids;
  if (!scan.children(road.begin, kids)) return false;
  const auto lanes =
      std::find_if(kids.begin(), kids.end(), [](const auto& k) { return k.first == "lanes"; });
  if (lanes == kids.end()) return true;
  std::vector<std::pair<std::string_view, Span>> inLanes;
  if (!scan.children(lanes->second.begin, inLanes)) return false;
  for (const auto& [name, span] : inLanes)
    if (name == "laneSection") out.push_back(span);
  return true;
}

// Lane sections parsed one at a time in a document of their own.
class SpanFeed : public SectionFeed {
 public:
  SpanFeed(std::string_view text, const std::vector<Span>& spans) : text_(text), spans_(spans) {}
  size_t count() const override { return spans_.size(); }
  pugi::xml_node at(size_t i) override {
    const Span& s = spans_[i];
    read_ = std::max(read_, i + 1);
    scratch_.assign(text_.data() + s.begin, s.end - s.begin);
    scratch_.push_back('\0');
    const pugi::xml_parse_result result = doc_.load_buffer_inplace(
        scratch_.data(), scratch_.size(), pugi::parse_default, pugi::encoding_utf8);
    const pugi::xml_node n = doc_.first_child();
    if (!result || !n || n != doc_.last_child() || n.type() != pugi::node_element)
      throw XodrError("a lane section does not parse alone");
    return n;
  }
  // Whether the sections never read (the road skipped, or ignored as a
  // second of its id) are XML all the same: the whole parse refuses a file
  // with a broken one wherever it is. Checked in runs of about a split's
  // length, so no tree grows with the road.
  bool restParses() {
    for (size_t i = read_; i < spans_.size();) {
      size_t j = i + 1;
      while (j < spans_.size() && spans_[j].end - spans_[i].begin <= kXodrRoadSplitBytes) ++j;
      scratch_ = "<v>";
      scratch_.append(text_.data() + spans_[i].begin, spans_[j - 1].end - spans_[i].begin);
      scratch_ += "</v>";
      scratch_.push_back('\0');
      if (!doc_.load_buffer_inplace(scratch_.data(), scratch_.size(), pugi::parse_default,
                                    pugi::encoding_utf8))
        return false;
      i = j;
    }
    read_ = spans_.size();
    return true;
  }

 private:
  std::string_view text_;
  const std::vector<Span>& spans_;
  std::string scratch_;
  pugi::xml_document doc_;
  size_t read_ = 0;  // sections before this one were parsed
};

// A document's text as the record-by-record read walks it: a text in
// memory whole, or a file read a piece at a time, so that only the records
// at hand are held, never the whole file.
class RecordText {
 public:
  explicit RecordText(std::string_view whole)
      : held_(whole), nul_(whole.find('\0') != std::string_view::npos) {}
  // Room for the whole file is reserved, not touched: only the pages the
  // records at hand take are, so the text is never moved to grow.
  RecordText(InputFile& in, size_t piece)
      : in_(&in), piece_(piece), buffer_(std::in_place, size_t(in.size()) + 1) {}

  // The text held: the file's from base_ on.
  std::string_view held() const { return held_; }
  // A zero byte anywhere read so far: the scan leaves such a file to the
  // whole parse.
  bool nul() const { return nul_; }
  // The file's read error, if one ended the text.
  const std::string& error() const { return error_; }

  // Lets the text held before `keep` go and reads the next piece; false at
  // the end or on a read error.
  bool more(size_t keep) {
    if (!in_ || end_) return false;
    keep = std::min(keep, held_.size());
    const size_t kept = held_.size() - keep;
    start_ += keep;
    base_ += keep;
    char* data = buffer_->data();
    held_ = std::string_view(data + start_, kept);
    // No more than the file has left, so the text stays within the room.
    const uint64_t left = in_->size() - std::min<uint64_t>(in_->size(), base_ + kept);
    const size_t want = size_t(std::min<uint64_t>(piece_, left));
    if (want == 0) {
      end_ = true;
      return false;
    }
    // Text let go is written over once it outgrows what is kept: the pages
    // touched stay within about twice the longest record and a piece, and
    // each byte is moved about once.
    if (start_ > kept) {
      std::memmove(data, data + start_, kept);
      start_ = 0;
    }
    uint64_t got = 0;
    if (!in_->readSome(data + start_ + kept, want, got, &error_)) end_ = true;
    if (got == 0) end_ = true;
    if (std::memchr(data + start_ + kept, '\0', size_t(got))) nul_ = true;
    held_ = std::string_view(data + start_, kept + size_t(got));
    return got > 0;
  }

 private:
  InputFile* in_ = nullptr;
  size_t piece_ = 0;
  std::optional<HugeBuffer> buffer_;
  size_t start_ = 0;  // where the text held begins in the buffer
  std::string_view held_;
  size_t base_ = 0;
  bool end_ = false;
  bool nul_ = false;
  std::string error_;
};

// The model read record by record; nullopt when the file must be parsed
// whole. Records are read as the scan meets them, junctions after every
// road as the whole parse reads them, so notes come in its order.
std::optional<XodrMap> readByRecords(RecordText& text) {
  XodrMap map;
  Reader r{map};
  pugi::xml_document doc;
  // The one element of a span, named so when a name is given, or null when
  // it does not parse as such.
  std::string scratch;  // one buffer for every record
  auto element = [&](std::string_view in, const Span& s, const char* named) {
    // With its terminator, as a copying load parses it.
    scratch.assign(in.data() + s.begin, s.end - s.begin);
    scratch.push_back('\0');
    const pugi::xml_parse_result result = doc.load_buffer_inplace(
        scratch.data(), scratch.size(), pugi::parse_default, pugi::encoding_utf8);
    const pugi::xml_node n = doc.first_child();
    if (!result || !n || n != doc.last_child() || n.type() != pugi::node_element)
      return pugi::xml_node();
    const char* name = n.name();
    const bool known = std::strcmp(name, "road") == 0 || std::strcmp(name, "junction") == 0 ||
                       std::strcmp(name, "header") == 0;
    if (named ? std::strcmp(name, named) != 0 : known) return pugi::xml_node();
    return n;
  };
  // A long road's lane sections come one by one; the rest of it is parsed
  // with them cut out.
  auto roadAt = [&](std::string_view held, const Span& s) {
    std::vector<Span> sections;
    if (s.end - s.begin > kXodrRoadSplitBytes && !laneSectionSpans(held, s, sections)) return false;
    if (sections.empty()) {
      const pugi::xml_node n = element(held, s, "road");
      if (!n) return false;
      readRoad(r, n);
      return true;
    }
    std::string rest(held.substr(s.begin, sections.front().begin - s.begin));
    for (size_t i = 0; i + 1 < sections.size(); ++i)
      rest += held.substr(sections[i].end, sections[i + 1].begin - sections[i].end);
    rest += held.substr(sections.back().end, s.end - sections.back().end);
    const pugi::xml_node n = element(rest, {0, rest.size()}, "road");
    if (!n) return false;
    SpanFeed feed(held, sections);
    readRoad(r, n, &feed);
    return feed.restParses();
  };
  // What comes before the records, the root's attributes among it, checked
  // with the root as an empty element. Nothing is dropped before it scans.
  Span tag;
  size_t at = 0;
  for (;;) {
    if (text.nul()) return std::nullopt;
    ChildScan scan(text.held());
    if (scan.root(tag)) {
      at = scan.at();
      break;
    }
    if (!text.more(0)) return std::nullopt;
  }
  std::string root(text.held().substr(0, tag.end - 1));
  root += "/>";
  if (!element(root, {0, root.size()}, "OpenDRIVE")) return std::nullopt;
  bool header = false;
  std::vector<std::string> junctions;
  ChildScan::Partial partial;
  try {
    for (;;) {
      const std::string_view held = text.held();
      ChildScan scan(held, at);
      std::string_view name;
      Span s;
      const ChildScan::Step step = scan.child(name, s, partial);
      if (step == ChildScan::Step::Stuck || text.nul()) {
        if (text.nul() || !text.more(at)) return std::nullopt;
        partial.shift(at);
        at = 0;
        continue;
      }
      if (step == ChildScan::Step::End) {
        // Only blanks may follow the root.
        for (at = scan.at();; at = 0) {
          const std::string_view rest = text.held().substr(at);
          if (rest.find_first_not_of(" \t\n\r") != std::string_view::npos) return std::nullopt;
          if (!text.more(text.held().size())) break;
        }
        if (text.nul()) return std::nullopt;
        break;
      }
      at = s.end;
      if (name == "road") {
        if (!roadAt(held, s)) return std::nullopt;
      } else if (name == "junction") {
        junctions.emplace_back(held.substr(s.begin, s.end - s.begin));
      } else if (name == "header") {
        const pugi::xml_node n = element(held, s, "header");
        if (!n) return std::nullopt;
        if (!header) readHeader(map.header, n);
        header = true;
      } else if (!element(held, s, nullptr)) {
        return std::nullopt;
      }
    }
    for (const std::string& j : junctions) {
      const pugi::xml_node n = element(j, {0, j.size()}, "junction");
      if (!n) return std::nullopt;
      readJunction(r, n);
    }
  } catch (const XodrError&) {
    return std::nullopt;  // a later record may not be XML: the whole parse says
  }
  finish(r);
  return map;
}

XodrMap parsed(const pugi::xml_parse_result& result, const pugi::xml_document& doc) {
  if (!result)
    throw XodrError(std::string(result.description()) + " at offset " +
                    std::to_string(result.offset));
  return readDocument(doc);
}

}  // namespace

const XodrLane* XodrLaneSection::lane(int32_t id) const {
  const auto it = std::lower_bound(lanes.begin(), lanes.end(), id,
                                   [](const XodrLane& l, int32_t v) { return l.id < v; });
  return it != lanes.end() && it->id == id ? &*it : nullptr;
}

const XodrRoad* XodrMap::road(const std::string& id) const {
  const auto it = roads.find(id);
  return it == roads.end() ? nullptr : &it->second;
}

const XodrJunction* XodrMap::junction(const std::string& id) const {
  const auto it = junctions.find(id);
  return it == junctions.end() ? nullptr : &it->second;
}

double xodrSpeedKmh(const XodrSpeed& speed) {
  if (speed.unit.empty() || speed.unit == "m/s") return speed.max * 3.6;
  if (speed.unit == "mph") return speed.max * 1.609344;
  return speed.max;
}

XodrMap readXodrText(std::string_view text) {
  RecordText records(text);
  if (std::optional<XodrMap> map = readByRecords(records)) return std::move(*map);
  pugi::xml_document doc;
  // No DOCTYPE parsing and no entity expansion beyond XML's five: a
  // nested-entity bomb stays text.
  const pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
  return parsed(result, doc);
}

XodrMap readXodrTextInPlace(std::string text) {
  RecordText records(text);
  if (std::optional<XodrMap> map = readByRecords(records)) return std::move(*map);
  // A copying load parses one terminating zero more, which moves the offset
  // of an error at the end: so does this one.
  text.push_back('\0');
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
  return parsed(result, doc);
}

XodrMap readXodrFile(const std::string& path, size_t pieceBytes) {
  // A pipe, folder or huge file is refused before anything is allocated.
  InputFile in;
  std::string reason;
  if (!in.open(path, kDocumentMaxBytes, &reason)) throw XodrError("cannot open " + reason);
  auto noRoom = [&] {
    return XodrError("cannot open " + path + ": not enough memory to read " +
                     byteSizeText(in.size()));
  };
  {
    std::optional<RecordText> records;
    try {
      records.emplace(in, std::max<size_t>(pieceBytes, 1));
    } catch (const std::bad_alloc&) {
      throw noRoom();
    }
    if (std::optional<XodrMap> map = readByRecords(*records)) return std::move(*map);
    if (!records->error().empty()) throw XodrError("cannot read " + records->error());
  }
  // The whole parse reads the buffer in place, so the file's bytes are held
  // once.
  if (!in.rewind(&reason)) throw XodrError("cannot read " + reason);
  std::optional<HugeBuffer> buffer;
  try {
    buffer.emplace(size_t(in.size()) + 1);
  } catch (const std::bad_alloc&) {
    throw noRoom();
  }
  uint64_t size = 0;
  if (!in.read(buffer->data(), size, &reason)) throw XodrError("cannot read " + reason);
  pugi::xml_document doc;
  const pugi::xml_parse_result result = doc.load_buffer_inplace(
      buffer->data(), size_t(size), pugi::parse_default, pugi::encoding_auto);
  return parsed(result, doc);
}

}  // namespace tarvane
