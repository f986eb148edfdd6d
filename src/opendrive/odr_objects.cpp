/*
 * Turns what lies along a map road into entries of its ORoad: tunnels and barriers become plain
 * structs, crosswalks, painted texts and areas become finished XML fragments, and stop lines,
 * yield lines and arrows go to addMarkingSignal. Positions take one path: a distance on the road's
 * curve is fitted to the stretch s0 to s1, shifted first if a marking or area sat on a part cut
 * off by a roundabout mouth, then turned into plan distance from s0. Lateral offsets change sign
 * on the way, since t grows to the left. The record's id and laneIds must be filled beforehand,
 * because object ids and measured lanes are read from them.
 */
#include <algorithm>
#include <cmath>

#include "diag/text_format.h"
#include "export/sensor_tables.h"
#include "export/xml_text.h"
#include "geometry/road_paint.h"
#include "model/enums.h"
#include "opendrive/odr_export.h"
#include "opendrive/odr_text.h"

namespace tarvane {

namespace {

constexpr double kShortestTunnel = 0.5;  // metres; this or less is not written
// A barrier of exactly this length is still written, unlike a tunnel.
constexpr double kShortestBarrier = 0.5;
// A piece has just a start and an end t, so a barrier that follows changing lanes is cut into
// steps of this length.
constexpr double kBarrierPiece = 20.0;  // on a varying profile
// A floor for the written length, not a threshold: a shorter marking is written this long.
constexpr double kShortestMarking = 0.1;
constexpr int32_t kRoadPaintWhite = 4;  // sensor material row
constexpr uint8_t kStopDecal = 5;
constexpr uint8_t kSlowDecal = 6;

// Plan distance of a curve distance from the stretch's start.
double planFromStart(const OdrStretch& st, double s) {
  // Subtracting the value at s0 makes the result 0 at the stretch's start, whatever toPlan gives
  // there.
  return st.plan.toPlan(s) - st.plan.toPlan(st.s0);
}

// Where on the stretch a marking or area at curve distance s goes: one on
// the part a roundabout's mouth cut away moves with the mouth, keeping its
// distance from the road's end.
double movedWithMouth(const OdrStretch& st, double s) {
  // With s1 = 90 and cutEnd = 10 the road used to end at 100, so a marking at 95 goes to 85, again
  // 5 from the end. Beyond s1 + cutEnd the distance comes back unchanged, still outside the
  // stretch for the caller to judge.
  if (s > st.s1 && s <= st.s1 + st.cutEnd) return s - st.cutEnd;
  if (s < st.s0 && s >= st.s0 - st.cutStart) return s + st.cutStart;
  return s;
}

// Objects are written ahead of their road, as fragments at the depth of a
// road's objects.
constexpr int kObjectDepth = 3;

// Leaves the element open: the caller adds its remaining attributes, then any children, and closes
// it.
void objectHead(XmlOut& xml, const std::string& id, const char* name, const char* type) {
  xml.open("object").attr("id", id).attr("name", name).attr("type", type);
}

// The attributes after s and t that every marking object has.
void markingPlacement(XmlOut& xml, const char* orientation, const TagMeasure& m) {
  xml.attr("zOffset", "0").attr("validLength", "0").attr("orientation", orientation);
  xml.attr("length", m.length).attr("width", m.width);
  xml.attr("height", "0").attr("hdg", "0").attr("pitch", "0").attr("roll", "0");
}

std::string crosswalkText(const std::string& id, const TagMeasure& m, const MeshTag& tag) {
  std::string t;
  XmlOut xml(t, &writeOdrNumber, kObjectDepth);
  objectHead(xml, id, "crosswalk", "crosswalk");
  xml.attr("s", m.s).attr("t", m.t);
  // A crosswalk serves both directions, so the measured orientation is not used here.
  markingPlacement(xml, "none", m);
  const SensorMaterial& paint = sensorMaterial(kRoadPaintWhite);
  xml.open("material").attr("surface", paint.name).attr("friction", double(paint.friction));
  xml.close();
  xml.open("userData").attr("code", "tarvane:marking").attr("value", "crosswalk").oneLine();
  xml.open("stripes").attr("width", double(tag.width)).attr("gap", double(tag.gap)).close();
  xml.close();
  xml.close();
  return t;
}

std::string markingText(const std::string& id, const char* name, const TagMeasure& m) {
  std::string t;
  XmlOut xml(t, &writeOdrNumber, kObjectDepth);
  objectHead(xml, id, name, "none");
  xml.attr("subtype", "roadMarking").attr("s", m.s).attr("t", m.t);
  markingPlacement(xml, m.orientation, m);
  xml.close();
  return t;
}

void addTunnels(const OdrExport& ex, const OdrStretch& st, ORoad& record) {
  for (const Tunnel& tunnel : ex.network.tunnels) {
    if (tunnel.road != st.road.id) continue;
    // The two ends may be stored in either order. A tunnel from 120 back to 40 on a stretch 50 to
    // 100 becomes 50 to 100; one wholly outside collapses to zero length and fails the test below.
    const double a = std::clamp(double(std::min(tunnel.s0, tunnel.s1)), st.s0, st.s1);
    const double b = std::clamp(double(std::max(tunnel.s0, tunnel.s1)), st.s0, st.s1);
    if (b - a > kShortestTunnel)
      record.tunnels.push_back({planFromStart(st, a), st.plan.toPlan(b) - st.plan.toPlan(a)});
  }
}

// What a junction end paints, in words; empty for nothing.
std::string endPaintWords(const EndPaint& p) {
  std::vector<const char*> items;
  if (p.crosswalk) items.push_back("a crosswalk");
  // Give-way wins when both flags are set, so such an end is never described as having a stop line
  // too.
  if (p.giveWay)
    items.push_back("a give-way line");
  else if (p.stopLine)
    items.push_back("a stop line");
  if (p.stopText) items.push_back("a STOP text");
  std::string words;
  // Three items read "a crosswalk, a stop line and a STOP text": the last is joined by "and",
  // those between by commas.
  for (size_t i = 0; i < items.size(); ++i)
    words += std::string(i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return words;
}

// A road too short for the paint at its junction ends has none drawn (the
// geometry cache leaves it out at both ends), so none written: the user
// hears which.
void noteEndPaintWithoutRoom(OdrExport& ex, const OdrStretch& st) {
  const Road& road = st.road;
  const RoadGeo& geo = st.geo;
  const EndPaint start =
      endPaintFor(ex.network, geo.startKind, road.crosswalkA, road.stopLineA, road.a);
  const EndPaint end =
      endPaintFor(ex.network, geo.endKind, road.crosswalkB, road.stopLineB, road.b);
  const float usable = geo.curve.length - geo.endSetback - geo.startSetback;
  // Both ends share the usable length, so 7 m with clearances of 4 and 4 is too short although
  // either alone would fit. An exact fit counts as room.
  if (!(usable < start.clearance + end.clearance)) return;
  std::string what;
  for (const auto& [paint, node] : {std::pair{start, road.a}, std::pair{end, road.b}}) {
    const std::string words = endPaintWords(paint);
    if (words.empty()) continue;
    what += (what.empty() ? "" : "; ") + ("at node " + std::to_string(node) + ": " + words);
  }
  // Overlapping setbacks make usable negative, which gets here even when neither end paints
  // anything.
  if (what.empty()) return;
  ex.stats.notes.push_back(formatText(
      "road %u: the %.1f m its junctions leave it hold none of the markings at its ends (%s); "
      "none drawn or written",
      road.id, double(std::max(usable, 0.0f)), what.c_str()));
}

void addMarkings(OdrExport& ex, const OdrStretch& st, ORoad& record) {
  noteEndPaintWithoutRoom(ex, st);
  // n numbers crosswalks and other painted objects together, so ids stay unique within the road: a
  // crosswalk and then a text on road 12 give 12-crosswalk-0 and 12-marking-1. Tags that become
  // signals take no number.
  int32_t n = 0, dropped = 0;
  for (const MeshTag& tag : st.geo.mesh.tags) {
    // Relies on the order of the tag kinds: those handled below must lie between these two.
    if (tag.kind < kStopLineTag || tag.kind > kTextTag) continue;
    TagMeasure m;
    if (!measureTag(st, record, tag, m)) {
      // Left out only for the mouth's cut: it lay on the road as drawn.
      const double c = (double(tag.s0) + double(tag.s1)) / 2.0;
      // The range is the road before the cuts. Without a cut, or with a centre beyond the old
      // ends, the tag is skipped without being counted.
      if ((st.cutStart > 0.0 || st.cutEnd > 0.0) && c >= st.s0 - st.cutStart &&
          c <= st.s1 + st.cutEnd)
        ++dropped;
      continue;
    }
    const std::string road = std::to_string(record.id);
    if (tag.kind == kCrosswalkTag) {
      record.objectTexts.push_back(
          crosswalkText(road + "-crosswalk-" + std::to_string(n++), m, tag));
    } else if (tag.kind == kBicycleTag || tag.kind == kTextTag) {
      // Any text decal other than the two named constants ends up as "ONLY text", so a new one
      // needs its own case.
      const char* name = tag.kind == kBicycleTag   ? "bicycle symbol"
                         : tag.decal == kStopDecal ? "STOP text"
                         : tag.decal == kSlowDecal ? "SLOW text"
                                                   : "ONLY text";
      record.objectTexts.push_back(markingText(road + "-marking-" + std::to_string(n++), name, m));
    } else if (tag.kind == kStopLineTag || tag.kind == kYieldLineTag || tag.kind == kArrowTag) {
      addMarkingSignal(ex, record, tag, m);
    }
  }
  if (dropped > 0)
    ex.stats.notes.push_back(
        formatText("road %u: %d %s at a roundabout mouth moved out along it left out: the %.1f m "
                   "left of the road has no room for them",
                   st.road.id, dropped, dropped == 1 ? "marking" : "markings", st.s1 - st.s0));
}

void addBarriers(const OdrExport& ex, const OdrStretch& st, ORoad& record) {
  const Profile& profile = st.road.profile;
  for (const Barrier& barrier : ex.network.barriers) {
    if (barrier.road != st.road.id) continue;
    float from = 0.0f, to = 0.0f;
    if (!ex.cache.barrierSpan(ex.network, barrier, from, to)) continue;
    const double a = std::clamp(double(from), st.s0, st.s1);
    const double b = std::clamp(double(to), st.s0, st.s1);
    if (b - a < kShortestBarrier) continue;
    const BarrierType* row = barrierType(barrier.kind);
    // On an unvarying profile one piece spans the whole barrier.
    const double step = profile.varies() ? kBarrierPiece : b - a;
    // With a varying profile, 0 to 45 gives pieces 0 to 20, 20 to 40 and 40 to 45. The millimetre
    // of slack stops rounding in x + step from adding a sliver at the end.
    for (double x = a; x < b - 0.001;) {
      const double x2 = std::min(x + step, b);
      const float lateral = barrier.lateralAt(profile, float(x));
      OBarrier piece;
      piece.s = planFromStart(st, x);
      piece.length = st.plan.toPlan(x2) - st.plan.toPlan(x);
      // The profile works in map laterals, so only the written t is negated. The end t is taken at
      // x2, where the next piece starts, so neighbouring pieces meet.
      piece.tStart = -double(lateral);
      piece.tEnd = -double(barrier.lateralAt(profile, float(x2)));
      // Taken at the piece's start and kept for its whole length.
      piece.zOffset = profile.laneHeightAt(float(x), lateral);
      piece.width = row->width;
      piece.height = row->height;
      piece.name = row->odrType;
      record.barriers.push_back(std::move(piece));
      x = x2;
    }
  }
}

}  // namespace

// Finds a tag's place along the road from its s range and its lateral extent from its painted
// triangles. Every failing return comes before the first write to out, so out is filled completely
// or left untouched.
bool measureTag(const OdrStretch& st, const ORoad& record, const MeshTag& tag, TagMeasure& out) {
  const double c = (double(tag.s0) + double(tag.s1)) / 2.0;
  double at = movedWithMouth(st, c);
  if (st.cutStart > 0.0 || st.cutEnd > 0.0) {
    // On a road a mouth moved along, a marking stays whole on the road.
    const double half = (double(tag.s1) - double(tag.s0)) / 2.0;
    // This must precede the clamp, whose lower bound may not exceed its upper one. On a stretch 10
    // to 100, a marking 4 long that moved to 11 is then pushed to 12, so that it starts at 10.
    if (st.s1 - st.s0 < 2.0 * half) return false;
    at = std::clamp(at, st.s0 + half, st.s1 - half);
  }
  if (at < st.s0 || at > st.s1) return false;
  // The frame is taken at the drawn centre c, not at the moved place, because the vertices still
  // lie where the mesh was built.
  const CurveFrame f = st.geo.curve.frameAt(float(c));
  const DecalMesh& paint = st.geo.mesh.paint;
  float lo = 1e9f, hi = -1e9f;
  for (uint32_t k = tag.first; k < tag.end && k < paint.indices.size(); ++k) {
    const uint32_t v = paint.indices[k];
    if (v >= paint.vertices.size()) continue;
    const float lateral = glm::dot(paint.vertices[v].pos - f.pos, f.lateral);
    lo = std::min(lo, lateral);
    hi = std::max(hi, lateral);
  }
  // The starting values remain crossed when no valid vertex was read, so a tag without paint is
  // refused.
  if (lo > hi) return false;
  out.s = planFromStart(st, at);
  // Laterals from 1 to 3 give t = -2 and a width of 2.
  out.t = -(double(hi) + double(lo)) / 2.0;
  out.width = double(hi) - double(lo);
  out.length =
      std::max(st.plan.toPlan(double(tag.s1)) - st.plan.toPlan(double(tag.s0)), kShortestMarking);
  // The middle of the road as its junctions alone trim it, whatever the cuts.
  const double mid = (double(st.geo.curve.length) - (st.geo.endSetback - st.geo.endCut) +
                      (st.geo.startSetback - st.geo.startCut)) /
                     2.0;
  // A marking before the middle belongs to the start end, where arriving traffic runs against s:
  // with the middle at 50, one at 5 gets "-" and one at 95 gets "+". The drawn centre is compared,
  // so a mouth's shift cannot flip it.
  out.orientation = mid > c ? "-" : "+";
  // Lane 0 stands for a tag without a lane or with an index the record does not list. The sign is
  // tested before the cast, which would turn a negative index into a huge one.
  out.lane = tag.lane >= 0 && size_t(tag.lane) < record.laneIds.size()
                 ? record.laneIds[size_t(tag.lane)]
                 : 0;
  return true;
}

void addRoadObjects(OdrExport& ex, const OdrStretch& stretch, ORoad& record) {
  addTunnels(ex, stretch, record);
  addMarkings(ex, stretch, record);
  addBarriers(ex, stretch, record);
}

namespace {

// The caller passes one shift, moved, for the whole area, so its corners keep their distances from
// each other unless the clamp below catches them.
std::string areaText(const OdrStretch& st, const ORoad& record, const Area& area, vec2 centroid,
                     double moved) {
  const bool island = area.kind == AreaRaisedIsland;
  const double height = island ? double(area.height) : 0.0;
  std::string t;
  XmlOut xml(t, &writeOdrNumber, kObjectDepth);
  objectHead(xml, std::to_string(record.id) + "-area-" + std::to_string(area.id),
             island ? "traffic island" : "painted area", island ? "trafficIsland" : "roadMark");
  xml.attr("s", planFromStart(st, double(centroid.x) + moved)).attr("t", -double(centroid.y));
  xml.attr("zOffset", "0").attr("validLength", "0").attr("orientation", "none");
  xml.attr("height", height).attr("hdg", "0").attr("pitch", "0").attr("roll", "0");
  xml.open("outlines");
  xml.open("outline").attr("id", 0).attr("fillType", island ? "grass" : "asphalt");
  xml.attr("outer", "true").attr("closed", "true");
  for (size_t i = 0; i < area.pts.size(); ++i) {
    xml.open("cornerRoad");
    // Corners past an end of the stretch are pulled back to it, flattening the outline there. With
    // a shift of -10, corners at 93 and 97 on a stretch ending at 90 land at 83 and 87.
    xml.attr("s", planFromStart(st, std::clamp(double(area.pts[i].x) + moved, st.s0, st.s1)));
    xml.attr("t", -double(area.pts[i].y)).attr("dz", "0").attr("height", height);
    xml.attr("id", i).close();
  }
  xml.close().close().close();
  return t;
}

}  // namespace

void addRoadAreas(OdrExport& ex, const OdrStretch& st, ORoad& record) {
  for (const Area& area : ex.network.areas) {
    // Fewer than three points enclose nothing, and the test also keeps the division below from
    // meeting zero.
    if (area.road != st.road.id || area.pts.size() < 3) continue;
    vec2 sum{0.0f};
    for (const vec2& p : area.pts) sum += p;
    // This is the mean of the corners, not the centre of the surface, so closely spaced corners
    // draw it towards them.
    const vec2 centroid = sum / float(area.pts.size());
    const double at = movedWithMouth(st, double(centroid.x));
    // The mean alone decides: an area whose corners reach into the stretch is still left out when
    // its mean lies outside.
    if (at < st.s0 || at > st.s1) continue;
    record.objectTexts.push_back(areaText(st, record, area, centroid, at - double(centroid.x)));
  }
}

}  // namespace tarvane
