#include <algorithm>
#include <cmath>

#include "export/sensor_tables.h"
#include "model/enums.h"
#include "opendrive/odr_export.h"
#include "opendrive/odr_text.h"

namespace tarvane {

namespace {

constexpr double kShortestTunnel = 0.5;  // metres; this or less is not written
constexpr double kShortestBarrier = 0.5;
constexpr double kBarrierPiece = 20.0;  // on a varying profile
constexpr double kShortestMarking = 0.1;
constexpr int32_t kRoadPaintWhite = 4;  // sensor material row
constexpr uint8_t kStopDecal = 5;
constexpr uint8_t kSlowDecal = 6;

// Plan distance of a curve distance from the stretch's start.
double planFromStart(const OdrStretch& st, double s) {
  return st.plan.toPlan(s) - st.plan.toPlan(st.s0);
}

void objectHead(std::string& t, const std::string& id, const char* name, const char* type) {
  t += "      <object";
  odrAttrText(t, "id", id);
  odrAttrText(t, "name", name);
  odrAttrText(t, "type", type);
}

void crosswalkText(std::string& t, const std::string& id, const TagMeasure& m, const MeshTag& tag) {
  objectHead(t, id, "crosswalk", "crosswalk");
  odrAttr(t, "s", m.s);
  odrAttr(t, "t", m.t);
  odrAttrText(t, "zOffset", "0");
  odrAttrText(t, "validLength", "0");
  odrAttrText(t, "orientation", "none");
  odrAttr(t, "length", m.length);
  odrAttr(t, "width", m.width);
  t += " height=\"0\" hdg=\"0\" pitch=\"0\" roll=\"0\">\n";
  const SensorMaterial& paint = sensorMaterial(kRoadPaintWhite);
  t += "        <material";
  odrAttrText(t, "surface", paint.name);
  odrAttr(t, "friction", double(paint.friction));
  t += "/>\n";
  t += "        <userData code=\"tarvane:marking\" value=\"crosswalk\"><stripes";
  odrAttr(t, "width", tag.width);
  odrAttr(t, "gap", tag.gap);
  t += "/></userData>\n";
  t += "      </object>\n";
}

void markingText(std::string& t, const std::string& id, const char* name, const TagMeasure& m) {
  objectHead(t, id, name, "none");
  odrAttrText(t, "subtype", "roadMarking");
  odrAttr(t, "s", m.s);
  odrAttr(t, "t", m.t);
  odrAttrText(t, "zOffset", "0");
  odrAttrText(t, "validLength", "0");
  odrAttrText(t, "orientation", m.orientation);
  odrAttr(t, "length", m.length);
  odrAttr(t, "width", m.width);
  t += " height=\"0\" hdg=\"0\" pitch=\"0\" roll=\"0\"/>\n";
}

void addTunnels(const OdrExport& ex, const OdrStretch& st, ORoad& record) {
  for (const Tunnel& tunnel : ex.network.tunnels) {
    if (tunnel.road != st.road.id) continue;
    const double a = std::clamp(double(std::min(tunnel.s0, tunnel.s1)), st.s0, st.s1);
    const double b = std::clamp(double(std::max(tunnel.s0, tunnel.s1)), st.s0, st.s1);
    if (b - a > kShortestTunnel)
      record.tunnels.push_back({planFromStart(st, a), st.plan.toPlan(b) - st.plan.toPlan(a)});
  }
}

void addMarkings(OdrExport& ex, const OdrStretch& st, ORoad& record) {
  int32_t n = 0;
  for (const MeshTag& tag : st.geo.mesh.tags) {
    if (tag.kind < kStopLineTag || tag.kind > kTextTag) continue;
    TagMeasure m;
    if (!measureTag(st, record, tag, m)) continue;
    const std::string road = std::to_string(record.id);
    if (tag.kind == kCrosswalkTag) {
      std::string t;
      crosswalkText(t, road + "-crosswalk-" + std::to_string(n++), m, tag);
      record.objectTexts.push_back(std::move(t));
    } else if (tag.kind == kBicycleTag || tag.kind == kTextTag) {
      const char* name = tag.kind == kBicycleTag   ? "bicycle symbol"
                         : tag.decal == kStopDecal ? "STOP text"
                         : tag.decal == kSlowDecal ? "SLOW text"
                                                   : "ONLY text";
      std::string t;
      markingText(t, road + "-marking-" + std::to_string(n++), name, m);
      record.objectTexts.push_back(std::move(t));
    } else if (tag.kind == kStopLineTag || tag.kind == kYieldLineTag || tag.kind == kArrowTag) {
      addMarkingSignal(ex, record, tag, m);
    }
  }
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
    const double step = profile.varies() ? kBarrierPiece : b - a;
    for (double x = a; x < b - 0.001;) {
      const double x2 = std::min(x + step, b);
      const float lateral = barrier.lateralAt(profile, float(x));
      OBarrier piece;
      piece.s = planFromStart(st, x);
      piece.length = st.plan.toPlan(x2) - st.plan.toPlan(x);
      piece.tStart = -double(lateral);
      piece.tEnd = -double(barrier.lateralAt(profile, float(x2)));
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

bool measureTag(const OdrStretch& st, const ORoad& record, const MeshTag& tag, TagMeasure& out) {
  const double c = (double(tag.s0) + double(tag.s1)) / 2.0;
  if (c < st.s0 || c > st.s1) return false;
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
  if (lo > hi) return false;
  out.s = planFromStart(st, c);
  out.t = -(double(hi) + double(lo)) / 2.0;
  out.width = double(hi) - double(lo);
  out.length =
      std::max(st.plan.toPlan(double(tag.s1)) - st.plan.toPlan(double(tag.s0)), kShortestMarking);
  const double mid = (double(st.geo.curve.length) - st.geo.endSetback + st.geo.startSetback) / 2.0;
  out.orientation = mid > c ? "-" : "+";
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

void addRoadAreas(OdrExport& ex, const OdrStretch& st, ORoad& record) {
  for (const Area& area : ex.network.areas) {
    if (area.road != st.road.id || area.pts.size() < 3) continue;
    vec2 sum{0.0f};
    for (const vec2& p : area.pts) sum += p;
    const vec2 centroid = sum / float(area.pts.size());
    if (centroid.x < st.s0 || centroid.x > st.s1) continue;
    const bool island = area.kind == AreaRaisedIsland;
    const double height = island ? double(area.height) : 0.0;
    std::string t;
    objectHead(t, std::to_string(record.id) + "-area-" + std::to_string(area.id),
               island ? "traffic island" : "painted area", island ? "trafficIsland" : "roadMark");
    odrAttr(t, "s", planFromStart(st, centroid.x));
    odrAttr(t, "t", -double(centroid.y));
    odrAttrText(t, "zOffset", "0");
    odrAttrText(t, "validLength", "0");
    odrAttrText(t, "orientation", "none");
    odrAttr(t, "height", height);
    t += " hdg=\"0\" pitch=\"0\" roll=\"0\">\n";
    t += "        <outlines>\n";
    t += "          <outline id=\"0\"";
    odrAttrText(t, "fillType", island ? "grass" : "asphalt");
    t += " outer=\"true\" closed=\"true\">\n";
    for (size_t i = 0; i < area.pts.size(); ++i) {
      t += "            <cornerRoad";
      odrAttr(t, "s", planFromStart(st, std::clamp(double(area.pts[i].x), st.s0, st.s1)));
      odrAttr(t, "t", -double(area.pts[i].y));
      odrAttrText(t, "dz", "0");
      odrAttr(t, "height", height);
      odrAttrInt(t, "id", int64_t(i));
      t += "/>\n";
    }
    t += "          </outline>\n        </outlines>\n      </object>\n";
    record.objectTexts.push_back(std::move(t));
  }
}

}  // namespace tarvane
