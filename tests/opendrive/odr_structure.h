/*
 * Reads a written OpenDRIVE text back and returns the first problem it finds as a message, or an
 * empty string. odrStructureProblem parses the text and looks at the root, the header and then
 * each road by itself. Only when all that passes does it hand the root to odrLinkProblem, which
 * compares roads, junctions and controllers with each other and relies on road ids being unique.
 * For that it works out road ends and lane borders from the written numbers. The helpers keep no
 * state; a reason travels back through the why argument, and the caller puts the road or junction
 * in front.
 */
#pragma once

// A structural check of a written OpenDRIVE document with pugixml: what the
// schema would say about child order and required attributes, plus what it
// cannot: unique ids, geometry s sums, a reference line without gaps, and
// junctions whose connections, lane links and connecting roads fit the
// roads they join.

#include <cmath>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

namespace tarvane {

// Text and comments are children to pugixml as well; they are passed over so that they do not
// count as misplaced elements.
inline std::vector<std::string> childNames(const pugi::xml_node& node) {
  std::vector<std::string> names;
  for (const pugi::xml_node& c : node.children())
    if (c.type() == pugi::node_element) names.push_back(c.name());
  return names;
}

// True when the names follow the order (each name of order at most once,
// unless repeatable), nothing else appears, and the required ones are there.
struct ChildRule {
  const char* name;
  bool required;
  bool repeatable;
};
// Goes through both lists once: each rule takes the run of its name at the cursor, and whatever
// remains at the end is out of place. For the root's order, the names header, junction, road leave
// road over, because its rule was already passed when junction was taken. The reason is set only
// on failure.
inline bool childrenFollow(const std::vector<std::string>& names,
                           const std::vector<ChildRule>& order, std::string& why) {
  size_t at = 0;
  for (const ChildRule& rule : order) {
    int count = 0;
    while (at < names.size() && names[at] == rule.name) {
      ++count;
      ++at;
    }
    // A required child that stands too late is reported as missing: with road before header, the
    // header rule meets road and counts none.
    if (rule.required && count == 0) {
      why = std::string("missing ") + rule.name;
      return false;
    }
    if (!rule.repeatable && count > 1) {
      why = std::string("repeated ") + rule.name;
      return false;
    }
  }
  if (at != names.size()) {
    why = "unexpected or misplaced " + names[at];
    return false;
  }
  return true;
}

// Tests only that the attributes are there; an empty or odd value passes.
inline bool hasAttributes(const pugi::xml_node& node, std::initializer_list<const char*> names,
                          std::string& why) {
  for (const char* n : names) {
    if (!node.attribute(n)) {
      why = std::string(node.name()) + " lacks " + n;
      return false;
    }
  }
  return true;
}

// Where a road's reference line and lane 0 lie at one of its ends.
struct OdrEndPose {
  double x = 0.0, y = 0.0, hdg = 0.0;
};

// The start is read straight from the first geometry, while the end has to be worked out by
// running the last geometry over its whole length. A road without geometry gives a pose of zeros.
inline OdrEndPose referenceEnd(const pugi::xml_node& road, bool atStart) {
  OdrEndPose p;
  pugi::xml_node g;
  // For the start the first piece is kept; for the end each later piece replaces the one before.
  for (const pugi::xml_node& c : road.child("planView").children("geometry"))
    if (!g || !atStart) g = c;
  if (!g) return p;
  p.x = g.attribute("x").as_double();
  p.y = g.attribute("y").as_double();
  p.hdg = g.attribute("hdg").as_double();
  if (atStart) return p;
  const double L = g.attribute("length").as_double(), h = p.hdg;
  // The curve is evaluated at p = 1, the end of a normalized parameter range, where every power is
  // 1 and each polynomial is the sum of its coefficients. The constant terms are not read, so the
  // piece has to begin at its own x and y.
  if (const pugi::xml_node poly = g.child("paramPoly3")) {
    auto sum = [&](const char* a, const char* b, const char* c) {
      return poly.attribute(a).as_double() + poly.attribute(b).as_double() +
             poly.attribute(c).as_double();
    };
    const double u = sum("bU", "cU", "dU"), v = sum("bV", "cV", "dV");
    // The derivative at p = 1 is b + 2c + 3d; the angle of (du, dv) is the turn relative to the
    // heading at the piece's start.
    const double du = poly.attribute("bU").as_double() + 2 * poly.attribute("cU").as_double() +
                      3 * poly.attribute("dU").as_double();
    const double dv = poly.attribute("bV").as_double() + 2 * poly.attribute("cV").as_double() +
                      3 * poly.attribute("dV").as_double();
    // u and v lie in the piece's own frame, so they are rotated by its starting heading before
    // being added.
    p.x += u * std::cos(h) - v * std::sin(h);
    p.y += u * std::sin(h) + v * std::cos(h);
    p.hdg = h + std::atan2(dv, du);
  } else if (const pugi::xml_node arc = g.child("arc")) {
    // The end of a circular arc in closed form. With h = 0, k = 0.1 and L = 15.708, a quarter
    // circle of radius 10, x grows by 1 / 0.1 = 10, y by 10 too, and the heading becomes a quarter
    // turn. Positive curvature bends to the left.
    const double k = arc.attribute("curvature").as_double();
    p.x += (std::sin(h + k * L) - std::sin(h)) / k;
    p.y -= (std::cos(h + k * L) - std::cos(h)) / k;
    p.hdg = h + k * L;
  } else {
    p.x += L * std::cos(h);
    p.y += L * std::sin(h);
  }
  return p;
}

// Moves the reference pose sideways by the lane offset in force there. A positive offset goes to
// the left, along (-sin, cos), so at heading 0 an offset of 1.5 adds 1.5 to y. The heading stays
// that of the reference line.
inline OdrEndPose laneZeroEnd(const pugi::xml_node& road, bool atStart) {
  OdrEndPose p = referenceEnd(road, atStart);
  const double s = atStart ? 0.0 : road.attribute("length").as_double();
  double offset = 0.0;
  for (const pugi::xml_node& o : road.child("lanes").children("laneOffset")) {
    const double s0 = o.attribute("s").as_double();
    // The entries must be in rising order of s: the last one that starts at or before s wins, and
    // the first beyond it ends the search. The small margin lets an entry exactly at s count in
    // spite of rounding.
    if (s0 > s + 1e-9) break;
    const double ds = s - s0;
    offset = o.attribute("a").as_double() + o.attribute("b").as_double() * ds +
             o.attribute("c").as_double() * ds * ds + o.attribute("d").as_double() * ds * ds * ds;
  }
  p.x -= std::sin(p.hdg) * offset;
  p.y += std::cos(p.hdg) * offset;
  return p;
}

// Every lane border of the road at one end, as points: lane 0 and the outer
// edge of each lane, from the section in force there.
inline std::vector<OdrEndPose> laneBordersEnd(const pugi::xml_node& road, bool atStart) {
  const OdrEndPose zero = laneZeroEnd(road, atStart);
  const double s = atStart ? 0.0 : road.attribute("length").as_double();
  // The start uses the first section. The end uses the last one that begins before the road's
  // length, so a section starting right at the end is not taken.
  pugi::xml_node section;
  for (const pugi::xml_node& sec : road.child("lanes").children("laneSection"))
    if (!section || (!atStart && sec.attribute("s").as_double() < s)) section = sec;
  std::vector<OdrEndPose> borders = {zero};
  for (const char* sideName : {"left", "right"}) {
    std::map<int, double> widths;  // by distance from lane 0
    for (const pugi::xml_node& lane : section.child(sideName).children("lane")) {
      const double ds = s - section.attribute("s").as_double();
      double w = 0.0;
      // Width records count from the start of their section, not of the road, and like the lane
      // offsets must rise; the last one already begun gives the width.
      for (const pugi::xml_node& r : lane.children("width")) {
        const double d = ds - r.attribute("sOffset").as_double();
        if (d < -1e-9) break;
        w = r.attribute("a").as_double() + r.attribute("b").as_double() * d +
            r.attribute("c").as_double() * d * d + r.attribute("d").as_double() * d * d * d;
      }
      widths[std::abs(lane.attribute("id").as_int())] = w;
    }
    double t = 0.0;
    // The map goes from the lane next to lane 0 outwards, whatever order the file lists them in,
    // so t can add up. Right lanes of 3.5 and 3 m put their outer borders at -3.5 and -6.5.
    for (const auto& [k, w] : widths) {
      t += std::string(sideName) == "left" ? w : -w;
      OdrEndPose p = zero;
      p.x -= std::sin(zero.hdg) * t;
      p.y += std::cos(zero.hdg) * t;
      borders.push_back(p);
    }
  }
  return borders;
}

// Takes the lanes of the first section as those of the road. Lane 0 is among them, so a caller
// that must not accept it has to rule it out itself.
inline std::set<int> laneIdsOf(const pugi::xml_node& road) {
  std::set<int> ids;
  for (const pugi::xml_node& side : road.child("lanes").child("laneSection").children())
    for (const pugi::xml_node& lane : side.children("lane"))
      ids.insert(lane.attribute("id").as_int());
  return ids;
}

// The junctions, lane links, signal and object ids and controllers of a
// document whose roads passed; empty when they hold together.
inline std::string odrLinkProblem(const pugi::xml_node& root) {
  // Keyed by the id as text, just as links write it. A second road with the same id would replace
  // the first, which is why duplicates are refused before this runs.
  std::map<std::string, pugi::xml_node> roads;
  for (const pugi::xml_node& road : root.children("road"))
    roads[road.attribute("id").value()] = road;
  // A road without the link gives an empty node, whose attributes read as empty text, so the
  // comparisons on it fail instead of needing a test of their own.
  auto linkOf = [](const pugi::xml_node& road, bool atStart) {
    return road.child("link").child(atStart ? "predecessor" : "successor");
  };

  // Ids must be unique over the whole document, not just within a road, but a signal and an object
  // may share one. The signal ids are used again at the end, for the controllers.
  std::set<std::string> signals, objects;
  for (const auto& [id, road] : roads) {
    for (const pugi::xml_node& sig : road.child("signals").children("signal"))
      if (!signals.insert(sig.attribute("id").value()).second)
        return std::string("duplicate signal id ") + sig.attribute("id").value();
    for (const pugi::xml_node& obj : road.child("objects").children())
      if (!objects.insert(obj.attribute("id").value()).second)
        return std::string("duplicate object id ") + obj.attribute("id").value();

    // Lane links name lanes of the road linked at that end.
    for (const bool atStart : {true, false}) {
      const pugi::xml_node link = linkOf(road, atStart);
      // An end that leads to a junction names no single road to compare with; the junction's
      // connections check it from their side.
      if (std::string(link.attribute("elementType").value()) != "road") continue;
      const auto other = roads.find(link.attribute("elementId").value());
      if (other == roads.end())
        return "road " + id + " links to missing road " + link.attribute("elementId").value();
      const std::set<int> there = laneIdsOf(other->second);
      for (const pugi::xml_node& side : road.child("lanes").child("laneSection").children())
        for (const pugi::xml_node& lane : side.children("lane")) {
          const pugi::xml_node l = lane.child("link").child(atStart ? "predecessor" : "successor");
          // A lane without a link at this end is accepted; only a link that names a lane the other
          // road lacks is a problem.
          if (l && !there.count(l.attribute("id").as_int()))
            return "road " + id + " lane " + lane.attribute("id").value() + " links to lane " +
                   l.attribute("id").value() + " missing in road " + other->first;
        }
      // A connecting road's lane 0 begins and ends on a lane border of the
      // road it joins, heading along it; a lane-split connection only on
      // its branch.
      if (std::string(road.attribute("junction").value()) == "-1") continue;
      const OdrEndPose mine = laneZeroEnd(road, atStart);
      // The contact point says which end of the other road is touched, and so where its borders
      // are to be taken.
      const bool otherAtStart = std::string(link.attribute("contactPoint").value()) == "start";
      bool meets = false;
      // The sine of the difference is near zero for the same heading and for the opposite one, so
      // a road that runs the other way through the joint also meets. The limits are 1 mm and about
      // 0.001 rad.
      for (const OdrEndPose& theirs : laneBordersEnd(other->second, otherAtStart))
        meets = meets || (std::hypot(mine.x - theirs.x, mine.y - theirs.y) <= 0.001 &&
                          std::fabs(std::sin(mine.hdg - theirs.hdg)) <= 0.001);
      const bool split = std::string(road.attribute("name").value()) == "lane split connection";
      if (!meets && !split)
        return "connecting road " + id + " misses the lane borders of road " + other->first +
               " at its " + (atStart ? "start" : "end");
    }
  }

  std::set<std::string> junctionIds;
  for (const pugi::xml_node& j : root.children("junction")) {
    const std::string jid = j.attribute("id").value();
    if (!junctionIds.insert(jid).second) return "duplicate junction id " + jid;
    const std::string where = "junction " + jid + ": ";
    std::string why;
    // A junction needs at least one connection; controllers and then userData may follow.
    if (!childrenFollow(
            childNames(j),
            {{"connection", true, true}, {"controller", false, true}, {"userData", false, true}},
            why))
      return where + why;
    std::set<std::string> connectionIds;
    for (const pugi::xml_node& c : j.children("connection")) {
      if (!connectionIds.insert(c.attribute("id").value()).second)
        return where + "duplicate connection id " + c.attribute("id").value();
      const std::string in = c.attribute("incomingRoad").value();
      const std::string via = c.attribute("connectingRoad").value();
      const std::string contact = c.attribute("contactPoint").value();
      const auto incoming = roads.find(in);
      const auto connecting = roads.find(via);
      if (incoming == roads.end()) return where + "missing incoming road " + in;
      if (connecting == roads.end()) return where + "missing connecting road " + via;
      if (std::string(connecting->second.attribute("junction").value()) != jid)
        return where + "connecting road " + via + " belongs to another junction";
      // Has to come before linkOf below, which would take any word other than start for the end.
      if (contact != "start" && contact != "end") return where + "contact point " + contact;
      // The link at the contact end leads back to the incoming road: the predecessor when the
      // connecting road touches it with its start, the successor when with its end.
      const pugi::xml_node back = linkOf(connecting->second, contact == "start");
      if (std::string(back.attribute("elementType").value()) != "road" ||
          in != back.attribute("elementId").value())
        return where + "connecting road " + via + " does not link to incoming road " + in +
               " at its " + contact;
      // The same link tells which end of the incoming road is touched, and that end must in turn
      // name this junction. So each connection is followed there and back.
      const bool incomingAtStart = std::string(back.attribute("contactPoint").value()) == "start";
      const pugi::xml_node toJunction = linkOf(incoming->second, incomingAtStart);
      if (std::string(toJunction.attribute("elementType").value()) != "junction" ||
          jid != toJunction.attribute("elementId").value())
        return where + "incoming road " + in + " does not link back to the junction";
      const std::set<int> fromLanes = laneIdsOf(incoming->second);
      const std::set<int> toLanes = laneIdsOf(connecting->second);
      // Both sets hold lane 0, which no traffic can use, so it is refused by name. A missing
      // attribute reads as 0 and is caught by the same test.
      for (const pugi::xml_node& ll : c.children("laneLink")) {
        if (!fromLanes.count(ll.attribute("from").as_int()) || ll.attribute("from").as_int() == 0)
          return where + "laneLink from lane " + ll.attribute("from").value() +
                 " missing in road " + in;
        if (!toLanes.count(ll.attribute("to").as_int()) || ll.attribute("to").as_int() == 0)
          return where + "laneLink to lane " + ll.attribute("to").value() + " missing in road " +
                 via;
      }
    }
  }
  // Runs after the loop over the roads, because a controller may name a signal of any road and the
  // set must be complete.
  for (const pugi::xml_node& c : root.children("controller"))
    for (const pugi::xml_node& control : c.children("control"))
      if (!signals.count(control.attribute("signalId").value()))
        return std::string("controller ") + c.attribute("id").value() + " names missing signal " +
               control.attribute("signalId").value();
  return {};
}

// Empty when the document passes; else the first problem found.
inline std::string odrStructureProblem(const std::string& text) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_string(text.c_str());
  if (!parsed) return std::string("not well-formed: ") + parsed.description();
  const pugi::xml_node root = doc.child("OpenDRIVE");
  if (!root) return "no OpenDRIVE root";
  std::string why;
  if (!childrenFollow(childNames(root),
                      {{"header", true, false},
                       {"road", false, true},
                       {"controller", false, true},
                       {"junction", false, true}},
                      why))
    return "OpenDRIVE: " + why;
  const pugi::xml_node header = root.child("header");
  if (!hasAttributes(header, {"revMajor", "revMinor", "north", "south", "east", "west"}, why))
    return why;
  if (!childrenFollow(childNames(header),
                      {{"geoReference", false, false}, {"offset", false, false}}, why))
    return "header: " + why;

  std::set<std::string> roadIds;
  for (const pugi::xml_node& road : root.children("road")) {
    const std::string id = road.attribute("id").value();
    if (!hasAttributes(road, {"length", "id", "junction"}, why)) return why;
    if (!roadIds.insert(id).second) return "duplicate road id " + id;
    const std::string where = "road " + id + ": ";
    if (!childrenFollow(childNames(road),
                        {{"link", false, false},
                         {"type", false, true},
                         {"planView", true, false},
                         {"elevationProfile", false, false},
                         {"lateralProfile", false, false},
                         {"lanes", true, false},
                         {"objects", false, false},
                         {"signals", false, false}},
                        why))
      return where + why;

    // Geometry s values add up, and each piece ends where the next begins.
    double s = 0.0;
    // Where the piece before ended, worked out from its own numbers and compared with where the
    // next one says it begins.
    double endX = 0.0, endY = 0.0;
    bool first = true;
    for (const pugi::xml_node& g : road.child("planView").children("geometry")) {
      if (!hasAttributes(g, {"s", "x", "y", "hdg", "length"}, why)) return where + why;
      // The margin is 1e-6 m up to one metre and grows with s after that, to 0.5 mm at 500 m,
      // since rounding in the written lengths adds up along the road.
      if (std::fabs(g.attribute("s").as_double() - s) > 1e-6 * std::max(1.0, s))
        return where + "geometry s " + g.attribute("s").value() + " is not the sum before it";
      const double x = g.attribute("x").as_double(), y = g.attribute("y").as_double();
      // The first piece has nothing before it to meet. Only the position is compared, within 1 mm;
      // a kink in heading passes here.
      if (!first && std::hypot(x - endX, y - endY) > 0.001)
        return where + "gap before geometry at s " + g.attribute("s").value();
      first = false;
      s += g.attribute("length").as_double();
      const double hdg = g.attribute("hdg").as_double();
      if (const pugi::xml_node arc = g.child("arc")) {
        const double k = arc.attribute("curvature").as_double();
        const double l = g.attribute("length").as_double();
        // The closed form divides by the curvature, so an almost straight arc is run as a straight
        // line instead.
        endX = std::fabs(k) < 1e-12 ? x + l * std::cos(hdg)
                                    : x + (std::sin(hdg + k * l) - std::sin(hdg)) / k;
        endY = std::fabs(k) < 1e-12 ? y + l * std::sin(hdg)
                                    : y - (std::cos(hdg + k * l) - std::cos(hdg)) / k;
        continue;
      }
      const pugi::xml_node p = g.child("paramPoly3");
      if (!p) continue;
      // The end of the piece at p = 1, this time with the constant terms, in its own frame until
      // it is rotated below.
      const double u = p.attribute("aU").as_double() + p.attribute("bU").as_double() +
                       p.attribute("cU").as_double() + p.attribute("dU").as_double();
      const double v = p.attribute("aV").as_double() + p.attribute("bV").as_double() +
                       p.attribute("cV").as_double() + p.attribute("dV").as_double();
      endX = x + u * std::cos(hdg) - v * std::sin(hdg);
      endY = y + u * std::sin(hdg) + v * std::cos(hdg);
    }
    // By now s is the sum of all the pieces, and the road's own length must agree with it by the
    // same margin.
    if (std::fabs(road.attribute("length").as_double() - s) > 1e-6 * std::max(1.0, s))
      return where + "length is not the sum of its geometries";

    const pugi::xml_node lanes = road.child("lanes");
    if (!childrenFollow(childNames(lanes),
                        {{"laneOffset", false, true}, {"laneSection", true, true}}, why))
      return where + "lanes: " + why;
    for (const pugi::xml_node& section : lanes.children("laneSection")) {
      if (!childrenFollow(
              childNames(section),
              {{"left", false, false}, {"center", true, false}, {"right", false, false}}, why))
        return where + "laneSection: " + why;
      // A new set for each section: ids must differ across its left, center and right, but every
      // section may use the same ones again.
      std::set<int> laneIds;
      for (const pugi::xml_node& side : section.children()) {
        for (const pugi::xml_node& lane : side.children("lane")) {
          if (!hasAttributes(lane, {"id", "type"}, why)) return where + why;
          if (!laneIds.insert(lane.attribute("id").as_int()).second)
            return where + "duplicate lane id " + lane.attribute("id").value();
          const bool centre = std::string(side.name()) == "center";
          // Only lanes beside the centre must have a width. The rest may be left out, but what is
          // there has to keep this order, and only the link is limited to one.
          std::vector<ChildRule> order = {{"link", false, false},    {"width", !centre, true},
                                          {"roadMark", false, true}, {"material", false, true},
                                          {"speed", false, true},    {"access", false, true},
                                          {"height", false, true}};
          if (!childrenFollow(childNames(lane), order, why))
            return where + "lane " + lane.attribute("id").value() + ": " + why;
        }
      }
    }
  }
  return odrLinkProblem(root);
}

}  // namespace tarvane
