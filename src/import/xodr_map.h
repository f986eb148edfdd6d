#pragma once

// OpenDRIVE 1.4 to 1.8 read into plain records shaped like the file, and the
// evaluation of those records at (s, t, h). Coordinates are the file's: x
// east, y north, z up, headings in radians counter-clockwise from x, t to
// the left of the reference line. Nothing here depends on the map model.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvane {

// The one error of the reader: the file cannot be opened, is not XML (with
// pugixml's description and the byte offset), has a root other than
// OpenDRIVE, or a lane section without a centre lane.
struct XodrError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// a + b ds + c ds^2 + d ds^3 with ds = s - this->s. For road records s is
// along the road; for lane records it is the sOffset from the section start.
struct XodrPoly {
  double s = 0.0;
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
  double d = 0.0;
  double at(double s) const;
  double slopeAt(double s) const;
};

// The record in force at s (the last one starting at or before it; the first
// one before its start); 0 when there is none.
double polyAt(const std::vector<XodrPoly>& polys, double s);

enum class XodrGeometryKind : int32_t { Line, Arc, Spiral, Poly3, ParamPoly3 };

// The element's name in the file ("line", "arc", ...).
inline const char* xodrGeometryName(XodrGeometryKind kind) {
  switch (kind) {
    case XodrGeometryKind::Line:
      return "line";
    case XodrGeometryKind::Arc:
      return "arc";
    case XodrGeometryKind::Spiral:
      return "spiral";
    case XodrGeometryKind::Poly3:
      return "poly3";
    case XodrGeometryKind::ParamPoly3:
      return "paramPoly3";
  }
  return "geometry";
}

struct XodrGeometry {
  XodrGeometryKind kind = XodrGeometryKind::Line;
  double s = 0.0;
  double x = 0.0;
  double y = 0.0;
  double hdg = 0.0;
  double length = 0.0;
  double curvature = 0.0;  // arc
  double curvStart = 0.0;  // spiral, linear in s
  double curvEnd = 0.0;
  double a = 0.0;  // poly3: v(u) = a + b u + c u^2 + d u^3 in the start frame
  double b = 0.0;
  double c = 0.0;
  double d = 0.0;
  double aU = 0.0, bU = 0.0, cU = 0.0, dU = 0.0;  // paramPoly3
  double aV = 0.0, bV = 0.0, cV = 0.0, dV = 0.0;
  bool normalized = true;  // paramPoly3 pRange: p in 0..1, else p in 0..length
};

struct XodrPose {
  double x = 0.0;
  double y = 0.0;
  double hdg = 0.0;
};

struct XodrPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// The pose ds metres along one geometry, ds limited to 0..length. Spirals
// are integrated to better than 1e-6 m; poly3 is measured along its arc.
XodrPose geometryPose(const XodrGeometry& g, double ds);

struct XodrSpeed {
  double max = 0.0;  // NaN for "no limit", "undefined" or any other text
  std::string unit;  // as written; empty when left out
};
// The limit in km/h: no or an empty unit is m/s (the format's default),
// "mph" miles an hour, any other text km/h. NaN when max is not a number.
double xodrSpeedKmh(const XodrSpeed& speed);

struct XodrRoadType {
  double s = 0.0;
  std::string type;
  std::optional<XodrSpeed> speed;
};

enum class XodrLinkType : int32_t { None, Road, Junction };
enum class XodrContact : int32_t { None, Start, End };

struct XodrLink {
  XodrLinkType type = XodrLinkType::None;
  std::string id;
  XodrContact contact = XodrContact::None;  // "start" or "end" only
};

struct XodrRoadMark {
  double sOffset = 0.0;
  std::string type;
  std::string color;
  double width = 0.0;
};

struct XodrHeight {
  double sOffset = 0.0;
  double inner = 0.0;
  double outer = 0.0;
};

// Which way a lane's traffic runs (1.7 on): as its side of the road says,
// against it, or both ways.
enum class XodrLaneDirection : int32_t { Standard, Reversed, Both };

struct XodrLane {
  int32_t id = 0;
  std::string type;
  bool level = false;
  XodrLaneDirection direction = XodrLaneDirection::Standard;
  std::vector<XodrPoly> widths;         // s = sOffset, ascending
  std::vector<XodrHeight> heights;      // ascending sOffset
  std::vector<XodrRoadMark> roadMarks;  // ascending sOffset
  std::optional<int32_t> predecessor;
  std::optional<int32_t> successor;
};

struct XodrLaneSection {
  double s = 0.0;
  bool singleSide = false;
  std::vector<XodrLane> lanes;             // ascending id, the centre lane (0) always among them
  const XodrLane* lane(int32_t id) const;  // null when the section has none
};

struct XodrSignal {
  std::string id;
  std::string name;
  double s = 0.0;
  double t = 0.0;
  double zOffset = 0.0;
  std::string orientation;  // "+", "-" or "none" as written
  std::string type;
  std::string subtype;
  std::string country;
  std::string unit;
  std::string text;
  std::optional<double> value;
  bool dynamic = false;
};

// A repeat of an object along the road: s from the road start, length 0
// for a single copy.
struct XodrRepeat {
  double s = 0.0;
  double length = 0.0;
};

struct XodrObject {
  std::string id;
  std::string name;
  std::string type;
  std::string subtype;
  double s = 0.0;
  double t = 0.0;
  double zOffset = 0.0;
  double hdg = 0.0;
  double length = 0.0;
  double width = 0.0;
  double height = 0.0;
  double radius = 0.0;
  std::string orientation;
  std::vector<XodrRepeat> repeats;  // file order
};

struct XodrRoad {
  std::string id;
  std::string name;
  std::string junction = "-1";  // id text; "-1" or empty: not in a junction
  double length = 0.0;
  bool leftHandTraffic = false;     // rule="LHT"
  std::vector<XodrRoadType> types;  // ascending s
  XodrLink predecessor;
  XodrLink successor;
  std::vector<XodrGeometry> geometries;  // ascending s
  std::vector<XodrPoly> elevation;
  std::vector<XodrPoly> superelevation;  // roll angle, radians, positive falls to the right
  std::vector<XodrPoly> laneOffset;
  std::vector<XodrLaneSection> sections;  // ascending s
  std::vector<XodrSignal> signals;        // file order
  std::vector<XodrObject> objects;        // file order

  bool inJunction() const { return !junction.empty() && junction != "-1"; }
  // The section that holds s; null outside 0..length (within 1e-6 m) or
  // without sections. The last section starting at or before s wins.
  const XodrLaneSection* sectionAt(double s) const;
  // Where the section starting at s0 ends: the next section's start, else
  // the length.
  double sectionEnd(double s0) const;
};

struct XodrLaneLink {
  int32_t from = 0;
  int32_t to = 0;
  auto operator<=>(const XodrLaneLink&) const = default;
};

struct XodrConnection {
  std::string id;
  std::string incomingRoad;
  std::string connectingRoad;
  std::string linkedRoad;  // a direct junction's: joined to incomingRoad without a road between
  XodrContact contact = XodrContact::None;  // of connectingRoad, or of linkedRoad
  std::vector<XodrLaneLink> laneLinks;      // ascending (from, to)
};

struct XodrJunction {
  std::string id;
  std::string name;
  std::string type;  // as written: "default" when left out, "direct", "virtual", ...
  std::vector<XodrConnection> connections;  // file order
  std::vector<std::string> controllers;     // ids of the controller references, file order
};

struct XodrHeader {
  int32_t revMajor = 1;
  int32_t revMinor = 0;
  std::string name;
  std::string version;
  std::string vendor;
  double north = 0.0;
  double south = 0.0;
  double east = 0.0;
  double west = 0.0;
  std::string geoReference;  // the element's text (or CDATA) as written
  double offsetX = 0.0, offsetY = 0.0, offsetZ = 0.0, offsetHdg = 0.0;
};

struct XodrMap {
  XodrHeader header;
  std::map<std::string, XodrRoad> roads;  // by id text, byte order
  std::map<std::string, XodrJunction> junctions;
  int32_t skippedRoads = 0;  // roads that could not be read
  // The first road skipped for breaking a bound of the reader, as its note
  // says; empty when none was.
  std::string boundSkip;
  // What was left out or ignored, one line each, also logged.
  std::vector<std::string> notes;
  size_t droppedNotes = 0;  // left out of notes past their bound, counted only

  const XodrRoad* road(const std::string& id) const;  // null when absent
  const XodrJunction* junction(const std::string& id) const;
};

// A road of more lane sections than this is skipped before its records are
// built: each section holds every lane again, and a file of such roads would
// take many times its size in memory.
constexpr size_t kMaxXodrLaneSections = 10000;

// Read record by record, a road whose text is longer than this, in bytes, has
// its lane sections parsed one at a time, so that a lane-dense road's tree
// is never built whole; a shorter road is parsed at once, which is faster.
constexpr size_t kXodrRoadSplitBytes = 256 * 1024;

// A file is read record by record, this many bytes at a time: only the
// records at hand are held, a long one whole.
constexpr size_t kXodrReadPieceBytes = 1 << 20;

// Both throw XodrError. No roads is no error; a road that cannot be read (a
// number that is not finite, a lane id beyond 32 bits, more than
// kMaxXodrLaneSections lane sections) is skipped, counted and logged; a
// duplicate road or junction id keeps the first.
XodrMap readXodrFile(const std::string& path, size_t pieceBytes = kXodrReadPieceBytes);
XodrMap readXodrText(std::string_view text);
// The same, taking the text over and parsing it where it lies: a large
// file is not copied.
XodrMap readXodrTextInPlace(std::string text);

// --- Evaluation. s is limited to 0..length where it says so. ---

// The reference line at s (limited to 0..length), from the geometry in force.
XodrPose referencePose(const XodrRoad& road, double s);

// A lane's width at s (road s), from its section's records.
double laneWidth(const XodrLaneSection& section, const XodrLane& lane, double s);

struct XodrLaneBorder {
  int32_t id = 0;
  double inner = 0.0;  // t of the border nearer the centre lane
  double outer = 0.0;
};
// Every lane of the section at s with its borders, lane offset included,
// ascending id; the centre lane has inner = outer = the lane offset. Empty
// when s has no section.
std::vector<XodrLaneBorder> laneBorders(const XodrRoad& road, double s);
// The same into out, whose storage is kept: for callers that sample many s.
void laneBorders(const XodrRoad& road, double s, std::vector<XodrLaneBorder>& out);
// The outer border t of one lane at s; NaN when the section at s has no such
// lane (the centre lane gives the lane offset).
double laneOuterBorder(const XodrRoad& road, int32_t laneId, double s);

// The point at (s, t) raised h along the surface normal: elevation and
// superelevation applied, lane heights not. s limited to 0..length.
XodrPoint roadPoint(const XodrRoad& road, double s, double t, double h = 0.0);
// The drivable surface at (s, t): roadPoint plus the height of the lane
// under t (inner to outer, linear), and lanes marked level kept flat from
// their inner border outwards.
XodrPoint surfacePoint(const XodrRoad& road, double s, double t);

}  // namespace tarvane
