/*
 * Turns a gathered road map and its optional scenario into CommonRoad XML and puts it in place of
 * the file at the given path. exportCommonRoad first has the whole document gathered, then
 * printCommonRoad walks it once, with one small writer per kind of element, and a commit ends the
 * run. The writers share one XmlOut, which appends to the output file's own buffer, so calls must
 * come in the order the elements should appear and each open needs its close. Ids arrive ready in
 * the document, except those of lanelets, which are their index plus one.
 */
#include "export/commonroad_writer.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "export/commonroad_model.h"
#include "export/xml_text.h"
#include "files/replace_file.h"
#include "model/enums.h"

namespace tarvane {

namespace {

// The order of the tests decides: a bus lane inside a junction is an "intersection", and a bus
// lane with speed 100 stays a "busLane". Only lanes that pass the first four tests are sorted by
// speed, so 80 gives "country" and 50 "urban".
const char* crLaneletType(const Lanelet& l) {
  if (l.node != 0) return "intersection";
  if (l.type == LaneSidewalk) return "sidewalk";
  if (l.type == LaneBike) return "bicycleLane";
  if (l.type == LaneBus) return "busLane";
  if (l.speed >= 100.0f) return "highway";
  if (l.speed >= 70.0f) return "country";
  return "urban";
}

// Looks at the lane type alone, so a sidewalk through a junction has the type "intersection" but
// still admits pedestrians, in both directions.
void writeCrUser(XmlOut& xml, int32_t type) {
  switch (type) {
    case LaneSidewalk:
      xml.element("userBidirectional", "pedestrian");
      break;
    case LaneBike:
      xml.element("userOneWay", "bicycle");
      break;
    case LaneBus:
      xml.element("userOneWay", "bus");
      break;
    default:
      xml.element("userOneWay", "vehicle");
  }
}

// Cuts the file name at its last dot only, then turns each byte that is not an ASCII letter or
// digit into a hyphen: "old_town.cr.xml" becomes "old-town-cr". Underscores go too, which leaves
// those the caller adds as the only ones in the benchmark id. A letter of two UTF-8 bytes gives
// two hyphens.
std::string crBenchmarkName(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  for (char& c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool alnum = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (!alnum) c = '-';
  }
  return name;
}

void writeCrRef(XmlOut& xml, const char* tag, int64_t ref) {
  xml.open(tag).attr("ref", ref).close();
}

void writeCrExact(XmlOut& xml, const char* tag, Fixed value) {
  xml.open(tag).element("exact", value).close();
}

void writeCrExact(XmlOut& xml, const char* tag, int64_t value) {
  xml.open(tag).element("exact", value).close();
}

void writeCrBound(XmlOut& xml, const char* tag, const std::vector<vec3>& points, const char* mark) {
  xml.open(tag);
  for (const vec3& p : points) writeCommonRoadPoint(xml, p);
  xml.element("lineMarking", mark);
  xml.close();
}

void writeCrLanelet(XmlOut& xml, const CommonRoadDocument& doc, size_t i) {
  const Lanelet& l = doc.model.lanelets[i];
  // Inside a junction both bounds are written as "no_marking", whatever marks the lanelet carries.
  const bool junction = l.node != 0;
  xml.open("lanelet").attr("id", i + 1);
  writeCrBound(xml, "leftBound", l.left, junction ? "no_marking" : lineMarkingName(l.leftMark));
  writeCrBound(xml, "rightBound", l.right, junction ? "no_marking" : lineMarkingName(l.rightMark));
  // Predecessors, successors and neighbours are indices into the model's lanelets, hence the plus
  // one: index 0 is id 1. This must stay in step with the id written above.
  for (const int32_t p : l.predecessors) writeCrRef(xml, "predecessor", int64_t(p) + 1);
  for (const int32_t s : l.successors) writeCrRef(xml, "successor", int64_t(s) + 1);
  // Index 0 is a valid neighbour; a negative one means there is none, and the element is left out.
  if (l.leftNeighbour >= 0)
    xml.open("adjacentLeft")
        .attr("ref", l.leftNeighbour + 1)
        .attr("drivingDir", l.leftSameDirection ? "same" : "opposite")
        .close();
  if (l.rightNeighbour >= 0)
    xml.open("adjacentRight")
        .attr("ref", l.rightNeighbour + 1)
        .attr("drivingDir", l.rightSameDirection ? "same" : "opposite")
        .close();
  xml.element("laneletType", crLaneletType(l));
  writeCrUser(xml, l.type);
  // These refs are already ids of the file and take no offset. Both lists need an entry for each
  // lanelet, even an empty one, as they are indexed without a check.
  for (const int64_t id : doc.signRefs[i]) writeCrRef(xml, "trafficSignRef", id);
  for (const int64_t id : doc.lightRefs[i]) writeCrRef(xml, "trafficLightRef", id);
  xml.close();
}

void writeCrPosition(XmlOut& xml, vec3 p) {
  xml.open("position");
  writeCommonRoadPoint(xml, p);
  xml.close();
}

// The speed goes out in m/s with three decimals, so a limit of 50 km/h reads 13.889.
void writeCrSign(XmlOut& xml, const CommonRoadSign& sign) {
  xml.open("trafficSign").attr("id", sign.id);
  xml.open("trafficSignElement")
      .element("trafficSignID", 274)
      .element("additionalValue", Fixed{sign.speed, 3})
      .close();
  writeCrPosition(xml, sign.at);
  xml.element("virtual", "false").close();
}

void writeCrLight(XmlOut& xml, const CommonRoadLight& light) {
  xml.open("trafficLight").attr("id", light.id).open("cycle");
  // Durations count steps of 0.1 s: a green of 30 s is written as 300.
  for (const CommonRoadLight::Step& step : light.cycle)
    xml.open("cycleElement")
        .element("duration", step.duration)
        .element("color", step.colour)
        .close();
  xml.close();
  writeCrPosition(xml, light.at);
  xml.element("direction", "all").element("active", "true").close();
}

void writeCrIntersection(XmlOut& xml, const CommonRoadIntersection& intersection) {
  // Must keep the order of CommonRoadIncoming::successors, since k indexes both.
  static const char* const kSuccessors[3] = {"successorsRight", "successorsStraight",
                                             "successorsLeft"};
  xml.open("intersection").attr("id", intersection.id);
  for (const CommonRoadIncoming& in : intersection.incomings) {
    xml.open("incoming").attr("id", in.id);
    for (const int64_t ref : in.lanelets) writeCrRef(xml, "incomingLanelet", ref);
    for (size_t k = 0; k < 3; ++k)
      for (const int64_t ref : in.successors[k]) writeCrRef(xml, kSuccessors[k], ref);
    xml.close();
  }
  xml.close();
}

void writeCrObstacle(XmlOut& xml, const CommonRoadObstacle& o) {
  xml.open(o.still ? "staticObstacle" : "dynamicObstacle").attr("id", o.id);
  xml.element("type", o.type);
  xml.open("shape")
      .open("rectangle")
      .element("length", Fixed{o.length, 2})
      .element("width", Fixed{o.width, 2})
      .close()
      .close();
  xml.open("initialState");
  writeCommonRoadState(xml, o.initial);
  xml.close();
  // Depends on the list, not on the still flag: without states the trajectory element is left out
  // altogether.
  if (!o.trajectory.empty()) {
    xml.open("trajectory");
    for (const CommonRoadState& state : o.trajectory) {
      xml.open("state");
      writeCommonRoadState(xml, state);
      xml.close();
    }
    xml.close();
  }
  xml.close();
}

// The start is always at time step 0, the zero point of the goal's interval below.
void writeCrProblem(XmlOut& xml, const CommonRoadProblem& p) {
  xml.open("planningProblem").attr("id", p.id).open("initialState");
  writeCrPosition(xml, p.start);
  writeCrExact(xml, "orientation", Fixed{p.orientation, 4});
  writeCrExact(xml, "time", 0);
  if (p.fromRun)
    writeCrExact(xml, "velocity", Fixed{p.velocity, 3});
  else
    writeCrExact(xml, "velocity", 0);
  writeCrExact(xml, "yawRate", 0);
  writeCrExact(xml, "slipAngle", 0);
  xml.close().open("goalState").open("position");
  // A run ends in a rectangle of 10 by 4 m around the goal centre, turned to the goal orientation.
  // Its centre has its own tag and three decimals, so writeCommonRoadPoint does not fit, but north
  // is still -z.
  if (p.fromRun) {
    xml.open("rectangle")
        .element("length", 10)
        .element("width", 4)
        .element("orientation", Fixed{p.goalOrientation, 4})
        .open("center")
        .element("x", Fixed{double(p.goalCentre.x), 3})
        .element("y", Fixed{-double(p.goalCentre.z), 3})
        .close()
        .close();
  } else {
    writeCrRef(xml, "lanelet", p.goalLanelet);
  }
  // Closes the position, adds the time interval in steps of 0.1 s (an end of 300 is 30 s), then
  // closes time, goalState and planningProblem.
  xml.close()
      .open("time")
      .element("intervalStart", 0)
      .element("intervalEnd", p.intervalEnd)
      .close()
      .close()
      .close();
}

// About what the file will take, so that the text grows once.
size_t crExpectedSize(const CommonRoadDocument& doc) {
  // Rough bytes per element: a lanelet with 20 points on each side counts 40 * 80 + 400 = 3600. A
  // wrong guess costs memory or a regrowth, not correctness.
  size_t size = 4096 + doc.signs.size() * 400 + doc.intersections.size() * 1000;
  for (const Lanelet& l : doc.model.lanelets) size += (l.left.size() + l.right.size()) * 80 + 400;
  for (const CommonRoadLight& light : doc.lights) size += 300 + light.cycle.size() * 120;
  for (const CommonRoadObstacle& o : doc.obstacles) size += (o.trajectory.size() + 2) * 600;
  return size;
}

// Written into the file's buffer, passed on after each element.
void printCommonRoad(const CommonRoadDocument& doc, const std::string& path, ReplacingFile& out) {
  std::string& text = out.text();
  // The buffer is passed on as printing proceeds, so a large map need not reserve its full size.
  text.reserve(std::min(crExpectedSize(doc), ReplacingFile::kBufferBytes * 2));
  XmlOut xml(text);
  // The commonRoad element stays open until the last line of this function. Its attributes depend
  // on nothing but the file name in the path.
  xml.declaration()
      .open("commonRoad")
      .attr("timeStepSize", "0.1")
      .attr("commonRoadVersion", "2020a")
      .attr("author", "Tarvane")
      .attr("affiliation", "")
      .attr("source", "Tarvane")
      .attr("benchmarkID", "ZAM_" + crBenchmarkName(path) + "-1_1_T-1")
      .attr("date", "2026-01-01");
  // Seven decimals of a degree are about a centimetre on the ground.
  xml.open("location")
      .element("geoNameId", -999)
      .element("gpsLatitude", Fixed{doc.latitude, 7})
      .element("gpsLongitude", Fixed{doc.longitude, 7})
      .close();
  xml.open("scenarioTags").open("urban").close().close();
  for (size_t i = 0; i < doc.model.lanelets.size(); ++i) {
    writeCrLanelet(xml, doc, i);
    out.flush();
  }
  for (const CommonRoadSign& sign : doc.signs) {
    writeCrSign(xml, sign);
    out.flush();
  }
  for (const CommonRoadLight& light : doc.lights) {
    writeCrLight(xml, light);
    out.flush();
  }
  for (const CommonRoadIntersection& in : doc.intersections) {
    writeCrIntersection(xml, in);
    out.flush();
  }
  // The static obstacles come before the moving ones, each in actor order.
  for (const bool still : {true, false})
    for (const CommonRoadObstacle& o : doc.obstacles)
      if (o.still == still) {
        writeCrObstacle(xml, o);
        out.flush();
      }
  // No flush follows, so the end of the text is still in the buffer when the caller commits.
  writeCrProblem(xml, doc.problem);
  xml.close();
}

}  // namespace

// Map z grows southwards, so its sign is turned: z = -40 becomes y = 40.
void writeCommonRoadPoint(XmlOut& xml, vec3 p) {
  xml.open("point")
      .element("x", Fixed{double(p.x), 4})
      .element("y", Fixed{-double(p.z), 4})
      .close();
}

// Writes the children only; the caller opens and closes the initialState or state element around
// them.
void writeCommonRoadState(XmlOut& xml, const CommonRoadState& state) {
  writeCrPosition(xml, state.position);
  writeCrExact(xml, "orientation", Fixed{state.orientation, 4});
  writeCrExact(xml, "time", int64_t(state.step));
  writeCrExact(xml, "velocity", Fixed{state.velocity, 3});
  writeCrExact(xml, "acceleration", Fixed{state.acceleration, 3});
}

bool exportCommonRoad(const Network& network, const GeoCache& cache, const Scenario* scenario,
                      const std::string& path, std::string* error, ExportReport* report) {
  ExportReport counts;
  CommonRoadDocument doc;
  // Gathering comes before the ReplacingFile exists, so a map without lanelets leaves the path
  // untouched.
  if (!gatherCommonRoad(network, cache, scenario, doc)) {
    if (error) *error = "the map has no lanes to export (CommonRoad needs at least one lanelet)";
    return false;
  }
  ReplacingFile out(path);
  printCommonRoad(doc, path, out);
  // Moves the counts out of doc, which is not read after this.
  counts = std::move(doc.counts);
  std::string why;
  if (!out.commit(&why)) {
    if (error) *error = writeFailure(path, why);
    return false;
  }
  // Reached only after a successful commit. takeCounts overwrites the numbers but appends the
  // notes, so earlier warnings in the report survive.
  if (report) report->takeCounts(counts);
  return true;
}

}  // namespace tarvane
