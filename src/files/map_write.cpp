/*
 * Turns a Network into its JSON form, either as a tree (mapToJson) or as text (mapToJsonDump). One
 * small function per record type builds an object, arrayOf applies it to a whole table, and
 * mapDocument puts the tables under their top-level keys. The text route leaves the piers out of
 * the tree and writes them straight into the output, at the place their key has in sorted order.
 * Keys, defaults and the order inside positional arrays mirror the reader in map_read.cpp, so a
 * change on one side needs the same change on the other.
 */
#include <bit>

#include "files/base64.h"
#include "files/json_internal.h"
#include "files/map_file.h"
#include "model/catalog.h"
#include "model/enums.h"

namespace tarvane {

namespace {

// samplesToBase64 encodes the floats' bytes as they lie in memory and the reader copies them back
// unchanged, so the byte order of the machine is the byte order of the file.
static_assert(std::endian::native == std::endian::little,
              "terrain arrays are stored as little-endian floats");

// ---- Nodes -------------------------------------------------------------------

Json programToJson(const SignalProgram& p) {
  // The order of the groups matters: a stage's "states" are matched to them by position. The
  // reader cuts or pads each stage to the group count, so with three groups and two states the
  // third group reads back as red.
  Json groups = Json::array();
  for (const SignalGroup& g : p.groups)
    groups.push_back(
        Json{{"kind", g.kind}, {"name", g.name}, {"roads", g.roads}, {"turns", g.turns}});
  Json detectors = Json::array();
  for (const SignalDetector& d : p.detectors)
    detectors.push_back(Json{{"button", d.button},
                             {"distance", f32ToJson(d.distance, 30.0f)},
                             {"lane", d.lane},
                             {"length", f32ToJson(d.length, 2.0f)},
                             {"name", d.name},
                             {"road", d.road}});
  Json stages = Json::array();
  for (const SignalStage& s : p.stages)
    stages.push_back(Json{{"actuated", s.actuated},
                          {"detectors", s.detectors},
                          {"duration", f32ToJson(s.duration, 20.0f)},
                          {"gap", f32ToJson(s.gap, 3.0f)},
                          {"maxGreen", f32ToJson(s.maxGreen, 40.0f)},
                          {"minGreen", f32ToJson(s.minGreen, 5.0f)},
                          {"name", s.name},
                          {"states", s.states}});
  return Json{{"detectors", std::move(detectors)},
              {"enabled", p.enabled},
              {"groups", std::move(groups)},
              {"offset", f32ToJson(p.offset)},
              {"stages", std::move(stages)}};
}

Json nodeToJson(const Node& n) {
  // Keys written only under a condition below are ones the reader fills with a default when they
  // are missing, which keeps plain nodes short.
  Json o = Json::object();
  o["id"] = n.id;
  o["pos"] = vec3ToJson(n.pos);
  o["bindNode"] = n.bindNode;
  o["bindWorld"] = n.bindWorld;
  o["control"] = junctionControlName(n.control);  // the label clamps the index
  o["cornerRadius"] = f32ToJson(n.cornerRadius, 4.0f);
  o["islandRadius"] = f32ToJson(n.islandRadius, 7.0f);
  o["roundaboutRadius"] = f32ToJson(n.roundaboutRadius, 16.0f);
  if (n.signalOffset != 0.0f) o["signalOffset"] = f32ToJson(n.signalOffset);
  if (n.split) o["split"] = true;
  // A trunk on a node that is neither split nor manually linked is not saved and reads back as 0.
  if (n.split || (n.manualLinks && n.trunk != 0)) o["trunk"] = n.trunk;
  if (!n.banned.empty()) {
    Json banned = Json::array();
    // Positional pair: the reader takes index 0 as the first id and index 1 as the second.
    for (const auto& [from, to] : n.banned) banned.push_back(Json::array({from, to}));
    o["banned"] = std::move(banned);
  }
  if (!n.phases.empty()) {
    Json phases = Json::array();
    for (const SignalPhase& p : n.phases)
      phases.push_back(Json{{"allRed", f32ToJson(p.allRed, 2.0f)},
                            {"green", f32ToJson(p.green, 25.0f)},
                            {"roads", p.roads},
                            {"yellow", f32ToJson(p.yellow, 3.0f)}});
    o["phases"] = std::move(phases);
  }
  // A disabled program without stages is dropped even if it has groups or detectors; the reader
  // then leaves the node with a default program.
  if (n.program.enabled || !n.program.stages.empty()) o["program"] = programToJson(n.program);
  // Links are saved only together with the switch. An empty list is still written, so a node with
  // manual links and no link at all keeps that state.
  if (n.manualLinks) {
    o["manualLinks"] = true;
    Json links = Json::array();
    // The reader picks these four values by index 0 to 3, so their order is part of the format.
    for (const LaneLink& l : n.links)
      links.push_back(Json::array({l.fromRoad, l.fromLane, l.toRoad, l.toLane}));
    o["links"] = std::move(links);
  }
  if (!n.rules.empty()) {
    Json rules = Json::array();
    for (const ApproachRule& r : n.rules) rules.push_back(Json::array({r.road, r.rule}));
    o["rules"] = std::move(rules);
  }
  return o;
}

// ---- Roads and what stands on them -----------------------------------------

Json roadToJson(const Road& r) {
  Json o = Json::object();
  o["id"] = r.id;
  o["a"] = r.a;
  o["b"] = r.b;
  o["profile"] = profileToJson(r.profile);
  Json ctrl = Json::array();
  for (vec3 p : r.ctrl) ctrl.push_back(vec3ToJson(p));
  o["ctrl"] = std::move(ctrl);
  o["arrows"] = r.arrows;
  // With mode 0 the bank values are not kept: a road with bank 5 and mode 0 reads back with bank 0
  // and bankMax 7.
  if (r.bankMode != 0) {
    o["bankMode"] = r.bankMode;
    o["bank"] = f32ToJson(r.bank);
    o["bankMax"] = f32ToJson(r.bankMax, 7.0f);
  }
  o["crosswalkA"] = r.crosswalkA;
  o["crosswalkB"] = r.crosswalkB;
  o["lightModel"] = r.lightModel;
  o["lightSpacing"] = f32ToJson(r.lightSpacing, 24.0f);
  o["lightsLeft"] = r.lightsLeft;
  o["lightsRight"] = r.lightsRight;
  if (r.offA != 0.0f) o["offA"] = f32ToJson(r.offA);
  if (r.offB != 0.0f) o["offB"] = f32ToJson(r.offB);
  o["stopLineA"] = r.stopLineA;
  o["stopLineB"] = r.stopLineB;
  o["treeModel"] = r.treeModel;
  o["treeSpacing"] = f32ToJson(r.treeSpacing, 12.0f);
  o["treesLeft"] = r.treesLeft;
  o["treesRight"] = r.treesRight;
  return o;
}

// The kind goes out as its catalogue key and not as its index, so saved signs do not depend on the
// order of the catalogue rows.
Json signToJson(const Sign& s) {
  return Json{{"facing", s.facing},
              {"id", s.id},
              {"kind", signKindKey(s.kind)},
              {"lateral", f32ToJson(s.lateral)},
              {"road", s.road},
              {"s", f32ToJson(s.s)},
              {"value", f32ToJson(s.value, 50.0f)}};
}

Json decalToJson(const Decal& d) {
  return Json{{"id", d.id},
              {"kind", d.kind},
              {"length", f32ToJson(d.length, 5.0f)},
              {"pos", vec3ToJson(d.pos)},
              {"road", d.road},
              {"rot", f32ToJson(d.rot)},
              {"s", f32ToJson(d.s)},
              {"t", f32ToJson(d.t)}};
}

Json pierToJson(const Pier& p) {
  return Json{{"id", p.id},
              {"lateral", f32ToJson(p.lateral)},
              {"road", p.road},
              {"s", f32ToJson(p.s)},
              {"width", f32ToJson(p.width)}};
}

Json routeToJson(const Route& r) {
  Json points = Json::array();
  for (const LanePos& p : r.points) points.push_back(lanePosToJson(p));
  return Json{{"name", r.name}, {"points", std::move(points)}};
}

Json barrierToJson(const Barrier& b) {
  return Json{{"id", b.id},
              {"kind", b.kind},
              {"line", b.line},
              {"road", b.road},
              {"s0", f32ToJson(b.s0)},
              {"s1", f32ToJson(b.s1)},
              {"shift", f32ToJson(b.shift)}};
}

// Each point is an [x, z] pair: the vec2's y holds the map's z. Areas are written whatever their
// point count, but the reader keeps only those with at least three.
Json areaToJson(const Area& a) {
  Json pts = Json::array();
  for (vec2 p : a.pts) pts.push_back(Json::array({f32ToJson(p.x), f32ToJson(p.y)}));
  return Json{{"height", f32ToJson(a.height, 0.15f)},
              {"id", a.id},
              {"kind", a.kind},
              {"pts", std::move(pts)},
              {"road", a.road}};
}

Json tunnelToJson(const Tunnel& t) {
  return Json{{"auto", t.autoPlaced},
              {"diameter", f32ToJson(t.diameter)},
              {"id", t.id},
              {"road", t.road},
              {"s0", f32ToJson(t.s0)},
              {"s1", f32ToJson(t.s1)}};
}

Json propToJson(const Prop& p) {
  return Json{{"id", p.id},
              {"model", p.model},
              {"pos", vec3ToJson(p.pos)},
              {"scale", f32ToJson(p.scale, 1.0f)},
              {"yaw", f32ToJson(p.yaw)}};
}

// ---- Map-wide objects --------------------------------------------------------

Json underlayToJson(const Underlay& u) {
  // Supplies a separate fallback for each affine coefficient, the same ones the reader starts
  // from. The reader takes the array only when it has exactly six entries.
  const Underlay defaults;
  Json affine = Json::array();
  for (size_t i = 0; i < u.affine.size(); ++i)
    affine.push_back(f64ToJson(u.affine[i], defaults.affine[i]));
  return Json{{"affine", std::move(affine)},
              {"colourBy", u.colourBy},
              {"heightOffset", f32ToJson(u.heightOffset)},
              {"kind", u.kind},
              {"name", u.name},
              {"opacity", f32ToJson(u.opacity, 0.7f)},
              {"path", u.path},
              {"pointSize", f32ToJson(u.pointSize, 2.0f)},
              {"visible", u.visible}};
}

// The valid flag has no key of its own: mapDocument writes this object only for a valid origin,
// and the reader sets the flag when it finds the object.
Json geoOriginToJson(const GeoOrigin& g) {
  return Json{{"crs", g.crs},
              {"height0", f64ToJson(g.height0)},
              {"lat", f64ToJson(g.lat)},
              {"lon", f64ToJson(g.lon)},
              {"north", f64ToJson(g.north)},
              {"scale", f64ToJson(g.scale, 1.0)},
              {"utmSouth", g.utmSouth},
              {"utmZone", g.utmZone},
              {"vdatum", g.vdatum}};
}

// Four bytes a sample: a 513 by 513 grid is 263169 samples, 1052676 bytes and 1403568 Base64
// characters. The reader drops an array whose byte count does not match resX times resZ.
std::string samplesToBase64(const SharedSamples& s) {
  return base64Encode(reinterpret_cast<const uint8_t*>(s.data()), s.size() * sizeof(float));
}

// The grid's size, cell and origin are written even without the arrays; the reader then leaves
// heights and water empty.
Json terrainToJson(const Terrain& t, bool withArrays) {
  Json o = Json{{"cell", f32ToJson(t.cell, kDefaultCell)},
                {"origin", Json::array({f32ToJson(t.originX, kDefaultOrigin),
                                        f32ToJson(t.originZ, kDefaultOrigin)})},
                {"resX", t.resX},
                {"resZ", t.resZ}};
  if (withArrays && !t.heights.empty()) o["heights"] = samplesToBase64(t.heights);
  if (withArrays && !t.water.empty()) o["water"] = samplesToBase64(t.water);
  return o;
}

template <typename T, typename Fn>
Json arrayOf(const std::vector<T>& table, Fn toJson) {
  // Starts as an array so that an empty table comes out as [] and not as null.
  Json out = Json::array();
  for (const T& rec : table) out.push_back(toJson(rec));
  return out;
}

}  // namespace

std::string signKindKey(int32_t kind) {
  const std::vector<SignKind>& kinds = signKinds();
  if (kind < 0 || kind >= static_cast<int32_t>(kinds.size())) return "stop";
  return kinds[static_cast<size_t>(kind)].key;
}

namespace {

Json mapDocument(const Network& net, bool terrain, bool piers) {
  Json d = Json::object();
  d["format"] = "tarvane";
  // The reader stands automatic piers under raised roads for versions below 2. Saving as 2 keeps a
  // converted map from getting them a second time.
  d["version"] = 2;
  d["nextId"] = net.nextId;
  d["nodes"] = arrayOf(net.nodes, nodeToJson);
  d["roads"] = arrayOf(net.roads, roadToJson);
  d["decals"] = arrayOf(net.decals, decalToJson);
  d["signs"] = arrayOf(net.signs, signToJson);
  d["props"] = arrayOf(net.props, propToJson);
  // mapToJsonDump passes false and writes this key itself; a tree that held it too would put
  // "piers" in the text twice.
  if (piers) d["piers"] = arrayOf(net.piers, pierToJson);
  d["tunnels"] = arrayOf(net.tunnels, tunnelToJson);
  d["barriers"] = arrayOf(net.barriers, barrierToJson);
  d["areas"] = arrayOf(net.areas, areaToJson);
  d["scenarios"] = arrayOf(net.scenarios, scenarioToJson);
  if (!net.routes.empty()) d["routes"] = arrayOf(net.routes, routeToJson);
  if (net.geoOrigin.valid) d["geoOrigin"] = geoOriginToJson(net.geoOrigin);
  if (!net.attribution.empty()) d["attribution"] = net.attribution;
  if (!net.country.empty()) d["country"] = net.country;
  d["library"] = arrayOf(net.library, profileToJson);
  if (!net.underlays.empty()) d["underlays"] = arrayOf(net.underlays, underlayToJson);
  d["terrain"] = terrainToJson(net.terrain, terrain);
  return d;
}

void appendLine(std::string& out, int indent, int level) {
  // A negative indent means compact text, with no line breaks at all. Indent 0 still breaks lines
  // but adds no spaces; indent 2 at level 3 gives six.
  if (indent < 0) return;
  out += '\n';
  out.append(size_t(indent) * size_t(level), ' ');
}

// A number as the library writes a double, so the text is the tree's own.
void appendNumber(std::string& out, double v) {
  char buf[64];
  // to_chars adds no terminating zero and returns the end of what it wrote, so the text is
  // appended as a range.
  out.append(buf, nlohmann::detail::to_chars(buf, buf + sizeof buf, v));
}

// The comma goes before a member, so `first` must be true for the first member of an object and
// false for the rest. The key is copied without escaping and must not need any.
void appendMember(std::string& out, const char* key, int indent, int level, bool first) {
  if (!first) out += ',';
  appendLine(out, indent, level);
  out += '"';
  out += key;
  out += indent < 0 ? "\":" : "\": ";
}

// The piers table as pierToJson and dumpJson would write it at the top
// level: a road can hold hundreds of thousands of them, and a tree of
// objects costs many times the text.
void appendPiers(std::string& out, const std::vector<Pier>& piers, int indent) {
  // Without this case an indented empty table would get a line break between its brackets.
  if (piers.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  for (size_t i = 0; i < piers.size(); ++i) {
    if (i) out += ',';
    appendLine(out, indent, 2);
    out += '{';
    // The members follow in alphabetical order, as the sorted tree would give them. A new pier
    // field has to go in at its sorted place here and in pierToJson as well.
    appendMember(out, "id", indent, 3, true);
    out += std::to_string(piers[i].id);
    appendMember(out, "lateral", indent, 3, false);
    // Going through f32ToJson gives the same double that pierToJson would store, so both routes
    // print the same digits.
    appendNumber(out, f32ToJson(piers[i].lateral).get<double>());
    appendMember(out, "road", indent, 3, false);
    out += std::to_string(piers[i].road);
    appendMember(out, "s", indent, 3, false);
    appendNumber(out, f32ToJson(piers[i].s).get<double>());
    appendMember(out, "width", indent, 3, false);
    appendNumber(out, f32ToJson(piers[i].width).get<double>());
    appendLine(out, indent, 2);
    out += '}';
  }
  appendLine(out, indent, 1);
  out += ']';
}

}  // namespace

Json mapToJson(const Network& net, bool terrain) { return mapDocument(net, terrain, true); }

// `strict` is handed on to dumpJsonInto: saveMapFile sets it and catches the exception for text
// that is not UTF-8, while mapToJsonText leaves it off.
std::string mapToJsonDump(const Network& net, bool terrain, int indent, bool strict) {
  const Json doc = mapDocument(net, terrain, false);
  // Member by member into one text, the piers in their place among the
  // sorted keys: no half of the document is held twice.
  std::string out = "{";
  bool first = true, piers = false;
  auto addPiers = [&] {
    appendMember(out, "piers", indent, 1, first);
    appendPiers(out, net.piers, indent);
    first = false;
    piers = true;
  };
  for (const auto& [key, value] : doc.items()) {
    // The piers go in before the first key that does not sort below "piers": "nodes" passes,
    // "props" triggers the call. addPiers also clears `first`, so the member after it gets its
    // comma.
    if (!piers && !(key < "piers")) addPiers();
    appendMember(out, key.c_str(), indent, 1, first);
    first = false;
    dumpJsonInto(out, value, indent, strict, 1);
  }
  if (!piers) addPiers();
  appendLine(out, indent, 0);
  out += '}';
  return out;
}

}  // namespace tarvane
