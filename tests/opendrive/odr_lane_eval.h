#pragma once

// A reader of written OpenDRIVE documents of its own, independent of the
// writer: reference lines (lines, arcs, paramPoly3 in either range), lane
// offsets and lane widths, evaluated the two ways readers place s on a
// paramPoly3: as the share of the geometry's length (p = ds / length) or
// as the arc length along the curve. On top of it the measures of how lanes
// run: backwards stretches and path over chord inside connecting roads,
// gaps between the lanes of linked roads, and how far the two conventions
// put one s apart.

#include <algorithm>
#include <cmath>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace tarvane {

struct LaneEvalGeometry {
  double s = 0.0, x = 0.0, y = 0.0, hdg = 0.0, length = 0.0;
  int kind = 0;  // 0 line, 1 arc, 2 paramPoly3
  double curvature = 0.0;
  double u[4] = {0, 0, 0, 0}, v[4] = {0, 0, 0, 0};
  bool arcLengthRange = false;
  std::vector<double> arcAt;  // arc length at p = k / n of the parameter range

  double range() const { return arcLengthRange ? length : 1.0; }
  void polyAt(double p, double& px, double& py, double& dx, double& dy) const {
    const double lu = u[0] + p * (u[1] + p * (u[2] + p * u[3]));
    const double lv = v[0] + p * (v[1] + p * (v[2] + p * v[3]));
    const double du = u[1] + p * (2 * u[2] + 3 * p * u[3]);
    const double dv = v[1] + p * (2 * v[2] + 3 * p * v[3]);
    const double c = std::cos(hdg), sn = std::sin(hdg);
    px = x + lu * c - lv * sn;
    py = y + lu * sn + lv * c;
    dx = du * c - dv * sn;
    dy = du * sn + dv * c;
  }
  void tabulate() {
    if (kind != 2) return;
    const int n = 2048;
    arcAt.assign(n + 1, 0.0);
    double px, py, dx, dy, sum = 0.0;
    polyAt(0.0, px, py, dx, dy);
    double last = std::hypot(dx, dy);
    for (int k = 1; k <= n; ++k) {
      double qx, qy;
      polyAt(range() * k / n, qx, qy, dx, dy);
      const double speed = std::hypot(dx, dy);
      sum += (last + speed) / 2.0 * range() / n;  // trapezoids over a fine table
      last = speed;
      arcAt[size_t(k)] = sum;
    }
  }
  // The point and heading ds along the geometry.
  void at(double ds, bool arcLengthReader, double& px, double& py, double& h) const {
    if (kind == 0) {
      px = x + ds * std::cos(hdg);
      py = y + ds * std::sin(hdg);
      h = hdg;
      return;
    }
    if (kind == 1) {
      const double k = curvature;
      if (std::fabs(k) < 1e-12) {
        px = x + ds * std::cos(hdg);
        py = y + ds * std::sin(hdg);
      } else {
        px = x + (std::sin(hdg + k * ds) - std::sin(hdg)) / k;
        py = y - (std::cos(hdg + k * ds) - std::cos(hdg)) / k;
      }
      h = hdg + k * ds;
      return;
    }
    double p = arcLengthRange ? ds : ds / std::max(length, 1e-12);
    if (arcLengthReader) {
      const size_t n = arcAt.size() - 1;
      const auto it = std::lower_bound(arcAt.begin(), arcAt.end(), ds);
      if (it == arcAt.end()) {
        p = range();
      } else if (it == arcAt.begin()) {
        p = 0.0;
      } else {
        const size_t k = size_t(it - arcAt.begin());
        const double a = arcAt[k - 1], b = arcAt[k];
        p = range() * (double(k - 1) + (b > a ? (ds - a) / (b - a) : 0.0)) / double(n);
      }
    }
    double dx, dy;
    polyAt(p, px, py, dx, dy);
    h = std::atan2(dy, dx);
  }
};

struct LaneEvalPoly {
  double s = 0.0, a = 0.0, b = 0.0, c = 0.0, d = 0.0;
};

inline double evalPolys(const std::vector<LaneEvalPoly>& polys, double s, double base = 0.0) {
  const LaneEvalPoly* use = nullptr;
  for (const LaneEvalPoly& p : polys)
    if (p.s + base <= s + 1e-9) use = &p;
  if (!use) return 0.0;
  const double ds = s - base - use->s;
  return use->a + ds * (use->b + ds * (use->c + ds * use->d));
}

struct LaneEvalLane {
  int id = 0;
  std::vector<LaneEvalPoly> widths;
  int predecessor = 0, successor = 0;  // 0: none
  bool reversed = false;               // direction="reversed" (1.8)
  std::string type;
};

struct LaneEvalSection {
  double s = 0.0;
  std::vector<LaneEvalLane> lanes;  // left and right, ids nonzero
  const LaneEvalLane* lane(int id) const {
    for (const LaneEvalLane& l : lanes)
      if (l.id == id) return &l;
    return nullptr;
  }
};

struct LaneEvalLink {
  std::string type;
  std::string id;
  bool atStart = true;  // contact point
};

struct LaneEvalRoad {
  std::string id, junction, name;
  double length = 0.0;
  bool leftHand = false;  // rule="LHT"
  std::vector<LaneEvalGeometry> geometries;
  std::vector<LaneEvalPoly> offsets;
  std::vector<LaneEvalSection> sections;
  LaneEvalLink predecessor, successor;

  const LaneEvalGeometry& geometryAt(double s) const {
    size_t k = 0;
    while (k + 1 < geometries.size() && geometries[k + 1].s <= s) ++k;
    return geometries[k];
  }
  const LaneEvalSection& sectionAt(double s, bool atEnd = false) const {
    size_t k = 0;
    while (k + 1 < sections.size() &&
           (atEnd ? sections[k + 1].s < s - 1e-9 : sections[k + 1].s <= s))
      ++k;
    return sections[k];
  }
  void reference(double s, bool arcLengthReader, double& x, double& y, double& h) const {
    const LaneEvalGeometry& g = geometryAt(s);
    g.at(std::clamp(s - g.s, 0.0, g.length), arcLengthReader, x, y, h);
  }
  // Lateral position of the border of lane `id` away from lane 0 (or of
  // lane 0 itself), positive to the left.
  double borderT(double s, int id, bool atEnd = false) const {
    double t = evalPolys(offsets, s);
    const LaneEvalSection& sec = sectionAt(s, atEnd);
    for (int k = (id > 0 ? 1 : -1); id != 0 && std::abs(k) <= std::abs(id); k += id > 0 ? 1 : -1) {
      const LaneEvalLane* l = sec.lane(k);
      if (!l) break;
      const double w = evalPolys(l->widths, s, sec.s);
      t += id > 0 ? w : -w;
    }
    return t;
  }
  void point(double s, double t, bool arcLengthReader, double& x, double& y) const {
    double h;
    reference(s, arcLengthReader, x, y, h);
    x -= std::sin(h) * t;
    y += std::cos(h) * t;
  }
};

inline LaneEvalLink readLaneEvalLink(const pugi::xml_node& n) {
  LaneEvalLink l;
  if (!n) return l;
  l.type = n.attribute("elementType").value();
  l.id = n.attribute("elementId").value();
  l.atStart = std::string(n.attribute("contactPoint").value()) != "end";
  return l;
}

inline LaneEvalPoly readLaneEvalPoly(const pugi::xml_node& n, const char* s) {
  return {n.attribute(s).as_double(), n.attribute("a").as_double(), n.attribute("b").as_double(),
          n.attribute("c").as_double(), n.attribute("d").as_double()};
}

struct LaneEvalJunctionLink {
  std::string incoming, connecting;
  bool connectingAtStart = true;
  int from = 0, to = 0;
};

struct LaneEvalDoc {
  std::map<std::string, LaneEvalRoad> roads;
  std::vector<LaneEvalJunctionLink> junctionLinks;
  std::vector<std::string> junctionNames;  // file order
  std::vector<std::string> junctionIds;    // the same order
  std::string problem;                     // what could not be read
};

inline LaneEvalDoc readLaneEvalDoc(const std::string& text) {
  LaneEvalDoc doc;
  pugi::xml_document xml;
  if (!xml.load_string(text.c_str())) {
    doc.problem = "not well-formed";
    return doc;
  }
  const pugi::xml_node root = xml.child("OpenDRIVE");
  for (const pugi::xml_node& r : root.children("road")) {
    LaneEvalRoad road;
    road.id = r.attribute("id").value();
    road.name = r.attribute("name").value();
    road.leftHand = std::string(r.attribute("rule").value()) == "LHT";
    road.junction = r.attribute("junction").value();
    road.length = r.attribute("length").as_double();
    road.predecessor = readLaneEvalLink(r.child("link").child("predecessor"));
    road.successor = readLaneEvalLink(r.child("link").child("successor"));
    for (const pugi::xml_node& g : r.child("planView").children("geometry")) {
      LaneEvalGeometry e;
      e.s = g.attribute("s").as_double();
      e.x = g.attribute("x").as_double();
      e.y = g.attribute("y").as_double();
      e.hdg = g.attribute("hdg").as_double();
      e.length = g.attribute("length").as_double();
      if (g.child("line")) {
        e.kind = 0;
      } else if (const pugi::xml_node arc = g.child("arc")) {
        e.kind = 1;
        e.curvature = arc.attribute("curvature").as_double();
      } else if (const pugi::xml_node p = g.child("paramPoly3")) {
        e.kind = 2;
        const char* us[] = {"aU", "bU", "cU", "dU"};
        const char* vs[] = {"aV", "bV", "cV", "dV"};
        for (int k = 0; k < 4; ++k) {
          e.u[k] = p.attribute(us[k]).as_double();
          e.v[k] = p.attribute(vs[k]).as_double();
        }
        e.arcLengthRange = std::string(p.attribute("pRange").value()) == "arcLength";
      } else {
        doc.problem = "road " + road.id + ": a geometry of a kind this reader does not know";
        return doc;
      }
      e.tabulate();
      road.geometries.push_back(e);
    }
    for (const pugi::xml_node& o : r.child("lanes").children("laneOffset"))
      road.offsets.push_back(readLaneEvalPoly(o, "s"));
    for (const pugi::xml_node& sec : r.child("lanes").children("laneSection")) {
      LaneEvalSection section;
      section.s = sec.attribute("s").as_double();
      for (const char* side : {"left", "right"})
        for (const pugi::xml_node& l : sec.child(side).children("lane")) {
          LaneEvalLane lane;
          lane.id = l.attribute("id").as_int();
          lane.predecessor = l.child("link").child("predecessor").attribute("id").as_int();
          lane.successor = l.child("link").child("successor").attribute("id").as_int();
          lane.reversed = std::string(l.attribute("direction").value()) == "reversed";
          lane.type = l.attribute("type").value();
          for (const pugi::xml_node& w : l.children("width"))
            lane.widths.push_back(readLaneEvalPoly(w, "sOffset"));
          section.lanes.push_back(lane);
        }
      road.sections.push_back(section);
    }
    if (road.geometries.empty() || road.sections.empty()) {
      doc.problem = "road " + road.id + " without geometry or lanes";
      return doc;
    }
    doc.roads[road.id] = road;
  }
  for (const pugi::xml_node& j : root.children("junction")) {
    doc.junctionNames.push_back(j.attribute("name").value());
    doc.junctionIds.push_back(j.attribute("id").value());
    for (const pugi::xml_node& c : j.children("connection"))
      for (const pugi::xml_node& ll : c.children("laneLink"))
        doc.junctionLinks.push_back({c.attribute("incomingRoad").value(),
                                     c.attribute("connectingRoad").value(),
                                     std::string(c.attribute("contactPoint").value()) != "end",
                                     ll.attribute("from").as_int(), ll.attribute("to").as_int()});
  }
  return doc;
}

// The figures over a document; where names the road (and lane) of each worst.
struct LaneEvalFigures {
  double backwards = 0.0;      // longest run of a connecting road's lane border against its road
  double pathOverChord = 0.0;  // of a lane centre in a connecting road turning up to 90 degrees
  double gap = 0.0;            // between the borders of linked lanes where they meet
  double sApart = 0.0;         // one s of a connecting road placed by the two readings
  std::string backwardsAt, pathAt, gapAt, sApartAt;
  int connectingLanes = 0, links = 0;
};

// The borders (inner, outer) of a lane at one end of its road.
inline void laneEndBorders(const LaneEvalRoad& road, int lane, bool atStart, double xy[4]) {
  const double s = atStart ? 0.0 : road.length;
  const int inner = lane > 0 ? lane - 1 : lane + 1;
  road.point(s, road.borderT(s, inner, !atStart), false, xy[0], xy[1]);
  road.point(s, road.borderT(s, lane, !atStart), false, xy[2], xy[3]);
}

inline LaneEvalFigures laneEvalFigures(const LaneEvalDoc& doc) {
  LaneEvalFigures f;
  auto wrap = [](double a) { return std::remainder(a, 2.0 * M_PI); };
  for (const auto& [id, road] : doc.roads) {
    const double L = road.length;
    const int n = std::max(400, int(L / 0.02));
    if (road.junction == "-1") continue;
    // Where the two conventions put each s.
    for (int k = 0; k <= n; ++k) {
      const double s = L * k / n;
      double x0, y0, h0, x1, y1, h1;
      road.reference(s, false, x0, y0, h0);
      road.reference(s, true, x1, y1, h1);
      const double d = std::hypot(x1 - x0, y1 - y0);
      if (d > f.sApart) {
        f.sApart = d;
        f.sApartAt = "road " + id;
      }
    }
    double hx, hy, hStart, hEnd;
    road.reference(0.0, false, hx, hy, hStart);
    road.reference(L, false, hx, hy, hEnd);
    const bool upTo90 = std::fabs(wrap(hEnd - hStart)) <= M_PI / 2.0 + 0.02;
    for (const LaneEvalLane& lane : road.sections.front().lanes) {
      ++f.connectingLanes;
      const int inner = lane.id > 0 ? lane.id - 1 : lane.id + 1;
      // Both borders and the centre: the stretch running against the road.
      for (const double share : {0.0, 0.5, 1.0}) {
        double run = 0.0, worst = 0.0, path = 0.0;
        double px = 0.0, py = 0.0, sx = 0.0, sy = 0.0;
        for (int k = 0; k <= n; ++k) {
          const double s = L * k / n;
          const double t =
              road.borderT(s, inner) * (1.0 - share) + road.borderT(s, lane.id) * share;
          double x, y, rx, ry, h;
          road.point(s, t, false, x, y);
          road.reference(s, false, rx, ry, h);
          if (k == 0) {
            sx = x;
            sy = y;
          } else {
            const double dx = x - px, dy = y - py;
            path += std::hypot(dx, dy);
            if (dx * std::cos(h) + dy * std::sin(h) < 0.0) {
              run += std::hypot(dx, dy);
              worst = std::max(worst, run);
            } else {
              run = 0.0;
            }
          }
          px = x;
          py = y;
        }
        if (worst > f.backwards) {
          f.backwards = worst;
          f.backwardsAt = "road " + id + " lane " + std::to_string(lane.id);
        }
        const double chord = std::hypot(px - sx, py - sy);
        if (share == 0.5 && upTo90 && chord > 0.5 && path / chord > f.pathOverChord) {
          f.pathOverChord = path / chord;
          f.pathAt = "road " + id + " lane " + std::to_string(lane.id);
        }
      }
    }
  }
  // Linked lanes: each lane's own links to roads, and the junctions' lane links.
  auto gapOf = [&](const LaneEvalRoad& a, int la, bool aStart, const LaneEvalRoad& b, int lb,
                   bool bStart, const std::string& what) {
    if (!a.sectionAt(aStart ? 0.0 : a.length, !aStart).lane(la) ||
        !b.sectionAt(bStart ? 0.0 : b.length, !bStart).lane(lb))
      return;
    double p[4], q[4];
    laneEndBorders(a, la, aStart, p);
    laneEndBorders(b, lb, bStart, q);
    const double d =
        std::max(std::hypot(p[0] - q[0], p[1] - q[1]), std::hypot(p[2] - q[2], p[3] - q[3]));
    ++f.links;
    if (d > f.gap) {
      f.gap = d;
      f.gapAt = what;
    }
  };
  for (const auto& [id, road] : doc.roads)
    for (const bool atStart : {true, false}) {
      const LaneEvalLink& link = atStart ? road.predecessor : road.successor;
      if (link.type != "road") continue;
      const auto other = doc.roads.find(link.id);
      if (other == doc.roads.end()) continue;
      const LaneEvalSection& sec = road.sectionAt(atStart ? 0.0 : road.length, !atStart);
      for (const LaneEvalLane& lane : sec.lanes) {
        const int to = atStart ? lane.predecessor : lane.successor;
        if (to == 0) continue;
        gapOf(road, lane.id, atStart, other->second, to, link.atStart,
              "road " + id + " lane " + std::to_string(lane.id) + " to road " + link.id);
      }
    }
  for (const LaneEvalJunctionLink& jl : doc.junctionLinks) {
    const auto in = doc.roads.find(jl.incoming), via = doc.roads.find(jl.connecting);
    if (in == doc.roads.end() || via == doc.roads.end()) continue;
    const LaneEvalLink& back =
        jl.connectingAtStart ? via->second.predecessor : via->second.successor;
    if (back.id != jl.incoming) continue;
    gapOf(in->second, jl.from, back.atStart, via->second, jl.to, jl.connectingAtStart,
          "junction link road " + jl.incoming + " lane " + std::to_string(jl.from) + " to road " +
              jl.connecting);
  }
  return f;
}

// The way a reader drives a lane: +1 along the reference line, -1 against
// it, from its side, the road's rule and its direction.
inline int laneEvalWay(const LaneEvalRoad& road, const LaneEvalLane& lane) {
  const int way = (lane.id < 0) != road.leftHand ? 1 : -1;
  return lane.reversed ? -way : way;
}

// The longest run, on any road, of a lane border or centre against its
// road, sampled every 5 cm (at least 400 samples a road); the same over the
// lanes that carry traffic (driving, bus) alone.
struct LaneEvalBackwards {
  double run = 0.0, trafficRun = 0.0;
  std::string at, trafficAt;
};
// One road's longest backward runs, over every lane border and centre.
inline LaneEvalBackwards laneEvalRoadBackwards(const std::string& id, const LaneEvalRoad& road) {
  LaneEvalBackwards worst;
  const double L = road.length;
  const int n = std::max(400, int(L / 0.05));
  for (const LaneEvalSection& section : road.sections) {
    const double end = &section == &road.sections.back() ? L : (&section + 1)->s;
    for (const LaneEvalLane& lane : section.lanes) {
      const int inner = lane.id > 0 ? lane.id - 1 : lane.id + 1;
      for (const double share : {0.0, 0.5, 1.0}) {
        double run = 0.0, px = 0.0, py = 0.0;
        bool first = true;
        for (int k = 0; k <= n; ++k) {
          const double s = L * k / n;
          if (s < section.s || s > end) continue;
          const double t =
              road.borderT(s, inner) * (1.0 - share) + road.borderT(s, lane.id) * share;
          double x, y, rx, ry, h;
          road.point(s, t, false, x, y);
          road.reference(s, false, rx, ry, h);
          if (!first) {
            const double dx = x - px, dy = y - py;
            if (dx * std::cos(h) + dy * std::sin(h) < 0.0) {
              run += std::hypot(dx, dy);
              if (run > worst.run) {
                worst.run = run;
                worst.at = "road " + id + " (" + road.name + ") lane " + std::to_string(lane.id);
              }
              if ((lane.type == "driving" || lane.type == "bus") && run > worst.trafficRun) {
                worst.trafficRun = run;
                worst.trafficAt =
                    "road " + id + " (" + road.name + ") lane " + std::to_string(lane.id);
              }
            } else {
              run = 0.0;
            }
          }
          first = false;
          px = x;
          py = y;
        }
      }
    }
  }
  return worst;
}

// The longer of two readings, each figure on its own.
inline void laneEvalKeepWorst(LaneEvalBackwards& worst, const LaneEvalBackwards& b) {
  if (b.run > worst.run) {
    worst.run = b.run;
    worst.at = b.at;
  }
  if (b.trafficRun > worst.trafficRun) {
    worst.trafficRun = b.trafficRun;
    worst.trafficAt = b.trafficAt;
  }
}

inline LaneEvalBackwards laneEvalBackwardsEverywhere(const LaneEvalDoc& doc) {
  LaneEvalBackwards worst;
  for (const auto& [id, road] : doc.roads)
    laneEvalKeepWorst(worst, laneEvalRoadBackwards(id, road));
  return worst;
}

// Points and lane borders that are not finite when the reference line is
// evaluated as the standard defines each geometry, on every geometry's
// ends and eight points between, and every lane's outer border there. An
// arc's radius is one over its curvature: an arc of curvature 0 has none
// and counts, whatever a forgiving reader makes of it.
struct LaneEvalNotFinite {
  int count = 0;
  std::string at;  // the first
};

inline LaneEvalNotFinite laneEvalNotFinite(const LaneEvalDoc& doc) {
  LaneEvalNotFinite out;
  auto fail = [&out](const std::string& what) {
    if (out.count++ == 0) out.at = what;
  };
  for (const auto& [id, road] : doc.roads) {
    for (const LaneEvalGeometry& g : road.geometries) {
      if (g.kind == 1 && g.curvature == 0.0) {
        fail("road " + id + ": an arc of curvature 0 at s " + std::to_string(g.s));
        continue;
      }
      for (int k = 0; k <= 9; ++k) {
        const double s = g.s + g.length * k / 9.0;
        double x, y, h;
        g.at(g.length * k / 9.0, false, x, y, h);
        bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(h);
        const LaneEvalSection& sec = road.sectionAt(s);
        for (const LaneEvalLane& lane : sec.lanes) {
          const double t = road.borderT(s, lane.id);
          finite = finite && std::isfinite(t) && std::isfinite(x - std::sin(h) * t) &&
                   std::isfinite(y + std::cos(h) * t);
        }
        if (!finite) {
          fail("road " + id + " at s " + std::to_string(s));
          break;
        }
      }
    }
  }
  return out;
}

}  // namespace tarvane
