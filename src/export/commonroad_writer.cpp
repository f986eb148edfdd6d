#include "export/commonroad_writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "export/lanelet_model.h"
#include "export/text_number.h"
#include "files/replace_file.h"
#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "model/actor_kind.h"
#include "model/enums.h"
#include "model/network.h"
#include "model/scenario.h"
#include "scenario/signal_plan.h"
#include "sim/scenario_sim.h"

namespace tarvane {

namespace {

double headingOf(vec3 direction) { return std::atan2(-double(direction.z), double(direction.x)); }

void appendRef(std::string& out, const char* open, int64_t ref) {
  out += open;
  out += std::to_string(ref);
  out += "\"/>\n";
}

const char* lightColour(int32_t state) {
  switch (state) {
    case SignalGreen:
      return "green";
    case SignalAmber:
      return "yellow";
    case SignalRedAmber:
      return "redYellow";
    default:
      return "red";
  }
}

// Time steps of 0.1 s for a plan step, halves away from zero, at least one.
int64_t cycleSteps(float seconds) {
  const double tenths = double(seconds) * 10.0;
  if (!(tenths >= 1.0)) return 1;  // also a duration that is not a number
  return std::llround(std::min(tenths, 1e12));
}

const char* laneletTypeName(const Lanelet& l) {
  if (l.node != 0) return "intersection";
  if (l.type == LaneSidewalk) return "sidewalk";
  if (l.type == LaneBike) return "bicycleLane";
  if (l.type == LaneBus) return "busLane";
  if (l.speed >= 100.0f) return "highway";
  if (l.speed >= 70.0f) return "country";
  return "urban";
}

const char* userLine(int32_t type) {
  switch (type) {
    case LaneSidewalk:
      return "    <userBidirectional>pedestrian</userBidirectional>\n";
    case LaneBike:
      return "    <userOneWay>bicycle</userOneWay>\n";
    case LaneBus:
      return "    <userOneWay>bus</userOneWay>\n";
    default:
      return "    <userOneWay>vehicle</userOneWay>\n";
  }
}

const char* obstacleType(int32_t baseKind) {
  static const char* const kTypes[kBaseKindCount] = {
      "car", "truck", "bus", "motorcycle", "bicycle", "pedestrian", "priorityVehicle", "unknown"};
  return kTypes[std::clamp(baseKind, 0, kBaseKindCount - 1)];
}

constexpr int32_t kConeKind = 7;

// commonRoadPoint in place: the lanelet bounds have a million points.
void appendPoint(std::string& out, vec3 p, std::string_view indent) {
  out += indent;
  out += "<point>\n";
  out += indent;
  out += "  <x>";
  appendFixed(out, double(p.x), 4);
  out += "</x>\n";
  out += indent;
  out += "  <y>";
  appendFixed(out, -double(p.z), 4);
  out += "</y>\n";
  out += indent;
  out += "</point>\n";
}

std::string benchmarkName(const std::string& path) {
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

}  // namespace

std::string commonRoadPoint(vec3 p, const std::string& indent) {
  std::string out;
  appendPoint(out, p, indent);
  return out;
}

const char* lineMarkingName(int32_t mark) {
  switch (mark) {
    case MarkNone:
      return "no_marking";
    case MarkDashedWhite:
    case MarkShortDashWhite:
    case MarkDashedYellow:
      return "dashed";
    case MarkDoubleWhite:
    case MarkDoubleYellow:
      return "broad_solid";
    default:
      return "solid";
  }
}

std::string commonRoadState(const ActorPose& pose, int32_t step, const std::string& indent) {
  std::string out;
  auto line = [&](const char* text) {
    out += indent;
    out += text;
  };
  auto value = [&](const char* open, double v, int decimals, const char* close) {
    out += indent;
    out += open;
    appendFixed(out, v, decimals);
    out += close;
  };
  line("<position>\n");
  out += commonRoadPoint(pose.position, indent + "  ");
  line("</position>\n");
  line("<orientation>\n");
  value("  <exact>", headingOf(pose.direction), 4, "</exact>\n");
  line("</orientation>\n");
  line("<time>\n");
  out += indent;
  out += "  <exact>" + std::to_string(step) + "</exact>\n";
  line("</time>\n");
  line("<velocity>\n");
  value("  <exact>", double(pose.speed), 3, "</exact>\n");
  line("</velocity>\n");
  line("<acceleration>\n");
  value("  <exact>", double(pose.acceleration), 3, "</exact>\n");
  line("</acceleration>\n");
  return out;
}

bool exportCommonRoad(const Network& network, const GeoCache& cache, const Scenario* scenario,
                      const std::string& path, std::string* error, ExportReport* report) {
  const TopologyScope scope(network);
  const LaneletModel model = buildLaneletModel(network, cache, true);
  if (model.lanelets.empty()) {
    if (error) *error = "the map has no lanes to export (CommonRoad needs at least one lanelet)";
    return false;
  }
  const std::vector<Lanelet>& lanelets = model.lanelets;
  ExportReport counts;
  std::string laneletText, signText, lightText, intersectionText, staticText, dynamicText,
      problemText;
  int64_t nextId = int64_t(lanelets.size()) + 1;
  std::vector<std::vector<int64_t>> signRefs(lanelets.size());
  std::vector<std::vector<int64_t>> lightRefs(lanelets.size());

  // Speed-limit signs at the start of every road lane with a limit.
  for (size_t i = 0; i < lanelets.size(); ++i) {
    const Lanelet& l = lanelets[i];
    if (!(l.speed > 0.0f) || l.node != 0 || l.type == LaneSidewalk) continue;
    const int64_t id = nextId++;
    signText += "  <trafficSign id=\"" + std::to_string(id) +
                "\">\n    <trafficSignElement>\n      <trafficSignID>274</trafficSignID>\n"
                "      <additionalValue>";
    appendFixed(signText, double(l.speed) / 3.6, 3);
    signText += "</additionalValue>\n    </trafficSignElement>\n    <position>\n";
    signText += commonRoadPoint(l.right.front(), "      ");
    signText += "    </position>\n    <virtual>false</virtual>\n  </trafficSign>\n";
    signRefs[i].push_back(id);
    ++counts.signalCount;
  }

  // The junction lanelets of each node, contiguous in the model.
  std::map<uint32_t, std::pair<size_t, size_t>> junctionRange;
  for (size_t i = 0; i < lanelets.size(); ++i) {
    if (lanelets[i].node == 0) continue;
    auto [it, added] = junctionRange.emplace(lanelets[i].node, std::make_pair(i, i + 1));
    if (!added) it->second.second = i + 1;
  }

  for (const Node& node : network.nodes) {
    if (node.control != ControlSignals || !node.isJunction(network)) continue;
    const std::vector<SignalPlanStep> plan = junctionSignalPlan(network, cache, node.id);
    std::map<uint32_t, int64_t> armLights;
    for (const JunctionArm& arm : junctionArms(network, cache, node.id)) {
      if (arm.lanesIn.empty()) continue;
      const int64_t id = nextId++;
      armLights[arm.road] = id;
      lightText += "  <trafficLight id=\"" + std::to_string(id) + "\">\n    <cycle>\n";
      if (plan.empty())
        lightText +=
            "      <cycleElement>\n        <duration>300</duration>\n        <color>green</color>\n"
            "      </cycleElement>\n";
      for (const SignalPlanStep& step : plan) {
        int32_t state = SignalRed;
        for (const auto& [road, s] : step.states)
          if (road == arm.road) state = s;
        lightText += "      <cycleElement>\n        <duration>" +
                     std::to_string(cycleSteps(step.duration)) + "</duration>\n        <color>" +
                     lightColour(state) + "</color>\n      </cycleElement>\n";
      }
      lightText += "    </cycle>\n    <position>\n";
      // lanesIn runs from the driver's left, so its last lane is the one
      // nearest the kerb where the light stands.
      lightText += commonRoadPoint(armLanePoint(network, cache, arm, arm.lanesIn.back()), "      ");
      lightText +=
          "    </position>\n    <direction>all</direction>\n    <active>true</active>\n"
          "  </trafficLight>\n";
      ++counts.signalCount;
    }

    const auto range = junctionRange.find(node.id);
    if (range == junctionRange.end()) continue;
    const auto [begin, end] = range->second;
    // Lights of the road lanelets that lead into this junction.
    std::set<int32_t> feeders;
    for (size_t j = begin; j < end; ++j)
      for (const int32_t p : lanelets[j].predecessors)
        if (lanelets[size_t(p)].node == 0) feeders.insert(p);
    for (const int32_t p : feeders) {
      const auto light = armLights.find(lanelets[size_t(p)].road);
      if (light != armLights.end()) lightRefs[size_t(p)].push_back(light->second);
    }

    std::map<uint32_t, std::vector<int32_t>> incoming;
    std::map<uint32_t, std::array<std::vector<int32_t>, 3>> turns;  // right, straight, left
    bool anyPredecessor = false;
    for (size_t j = begin; j < end; ++j) {
      const Lanelet& l = lanelets[j];
      std::vector<int32_t>& preds = incoming[l.road];
      preds.insert(preds.end(), l.predecessors.begin(), l.predecessors.end());
      anyPredecessor = anyPredecessor || !l.predecessors.empty();
      const int32_t list = (l.turn & TurnRight) ? 0 : (l.turn & (TurnLeft | TurnU)) ? 2 : 1;
      turns[l.road][size_t(list)].push_back(int32_t(j));
    }
    if (!anyPredecessor) continue;
    intersectionText += "  <intersection id=\"" + std::to_string(nextId++) + "\">\n";
    for (auto& [road, preds] : incoming) {
      if (preds.empty()) continue;
      intersectionText += "    <incoming id=\"" + std::to_string(nextId++) + "\">\n";
      std::sort(preds.begin(), preds.end());
      preds.erase(std::unique(preds.begin(), preds.end()), preds.end());
      for (const int32_t p : preds)
        appendRef(intersectionText, "      <incomingLanelet ref=\"", p + 1);
      static const char* const kOpen[3] = {"      <successorsRight ref=\"",
                                           "      <successorsStraight ref=\"",
                                           "      <successorsLeft ref=\""};
      for (size_t k = 0; k < 3; ++k)
        for (const int32_t j : turns[road][k]) appendRef(intersectionText, kOpen[k], j + 1);
      intersectionText += "    </incoming>\n";
    }
    intersectionText += "  </intersection>\n";
  }

  size_t boundPoints = 0;
  for (const Lanelet& l : lanelets) boundPoints += l.left.size() + l.right.size();
  laneletText.reserve(boundPoints * 80 + lanelets.size() * 400);
  for (size_t i = 0; i < lanelets.size(); ++i) {
    const Lanelet& l = lanelets[i];
    const bool junction = l.node != 0;
    std::string& out = laneletText;
    out += "  <lanelet id=\"" + std::to_string(i + 1) + "\">\n    <leftBound>\n";
    for (const vec3& p : l.left) appendPoint(out, p, "      ");
    out += "      <lineMarking>";
    out += junction ? "no_marking" : lineMarkingName(l.leftMark);
    out += "</lineMarking>\n    </leftBound>\n    <rightBound>\n";
    for (const vec3& p : l.right) appendPoint(out, p, "      ");
    out += "      <lineMarking>";
    out += junction ? "no_marking" : lineMarkingName(l.rightMark);
    out += "</lineMarking>\n    </rightBound>\n";
    for (const int32_t p : l.predecessors) appendRef(out, "    <predecessor ref=\"", p + 1);
    for (const int32_t s : l.successors) appendRef(out, "    <successor ref=\"", s + 1);
    if (l.leftNeighbour >= 0)
      out += "    <adjacentLeft ref=\"" + std::to_string(l.leftNeighbour + 1) + "\" drivingDir=\"" +
             (l.leftSameDirection ? "same" : "opposite") + "\"/>\n";
    if (l.rightNeighbour >= 0)
      out += "    <adjacentRight ref=\"" + std::to_string(l.rightNeighbour + 1) +
             "\" drivingDir=\"" + (l.rightSameDirection ? "same" : "opposite") + "\"/>\n";
    out += "    <laneletType>";
    out += laneletTypeName(l);
    out += "</laneletType>\n";
    out += userLine(l.type);
    for (const int64_t id : signRefs[i]) appendRef(out, "    <trafficSignRef ref=\"", id);
    for (const int64_t id : lightRefs[i]) appendRef(out, "    <trafficLightRef ref=\"", id);
    out += "  </lanelet>\n";
    ++(junction ? counts.junctionLaneCount : counts.laneCount);
  }

  // Obstacles and the ego's planning problem from a simulated run.
  if (scenario && !scenario->actors.empty()) {
    const ScenarioRun run = runScenario(network, cache, *scenario, 0.05f);
    const size_t frames = run.frames.size();
    auto poseOf = [&](size_t frame, size_t actor) {
      const std::vector<ActorPose>& poses = run.frames[frame];
      return actor < poses.size() ? poses[actor] : ActorPose{};
    };
    int32_t ego = -1;
    for (size_t a = 0; a < scenario->actors.size(); ++a) {
      const ScenarioActor& actor = scenario->actors[a];
      if (actor.ego && ego < 0) {
        ego = int32_t(a);
        continue;
      }
      if (frames == 0) continue;
      const ActorKind& kind = actor.kindInfo();
      const bool cone = kind.kind == kConeKind;
      const char* element = cone ? "staticObstacle" : "dynamicObstacle";
      std::string& out = cone ? staticText : dynamicText;
      out += std::string("  <") + element + " id=\"" + std::to_string(nextId++) +
             "\">\n    <type>" + obstacleType(kind.kind) +
             "</type>\n    <shape>\n      <rectangle>\n        <length>";
      appendFixed(out, double(kind.length), 2);
      out += "</length>\n        <width>";
      appendFixed(out, double(kind.width), 2);
      out += "</width>\n      </rectangle>\n    </shape>\n    <initialState>\n";
      out += commonRoadState(poseOf(0, a), 0, "      ");
      out += "    </initialState>\n";
      // A run of two frames has no 0.1 s step after the start: the obstacle
      // then has no trajectory at all.
      if (!cone && frames > 2) {
        out += "    <trajectory>\n";
        for (size_t k = 1; 2 * k < frames; ++k) {
          out += "      <state>\n";
          out += commonRoadState(poseOf(2 * k, a), int32_t(k), "        ");
          out += "      </state>\n";
        }
        out += "    </trajectory>\n";
      }
      out += std::string("  </") + element + ">\n";
      ++counts.obstacleCount;
    }
    if (ego >= 0 && frames >= 1) {
      const ActorPose p = poseOf(0, size_t(ego));
      const ActorPose q = poseOf(frames - 1, size_t(ego));
      std::string& out = problemText;
      out += "  <planningProblem id=\"" + std::to_string(nextId++) +
             "\">\n    <initialState>\n      <position>\n";
      out += commonRoadPoint(p.position, "        ");
      out += "      </position>\n      <orientation>\n        <exact>";
      appendFixed(out, headingOf(p.direction), 4);
      out +=
          "</exact>\n      </orientation>\n      <time>\n        <exact>0</exact>\n"
          "      </time>\n      <velocity>\n        <exact>";
      appendFixed(out, double(p.speed), 3);
      out +=
          "</exact>\n      </velocity>\n      <yawRate>\n        <exact>0</exact>\n"
          "      </yawRate>\n      <slipAngle>\n        <exact>0</exact>\n      </slipAngle>\n"
          "    </initialState>\n    <goalState>\n      <position>\n"
          "        <rectangle>\n          <length>10</length>\n          <width>4</width>\n"
          "          <orientation>";
      appendFixed(out, headingOf(q.direction), 4);
      out += "</orientation>\n          <center>\n            <x>";
      appendFixed(out, double(q.position.x), 3);
      out += "</x>\n            <y>";
      appendFixed(out, -double(q.position.z), 3);
      out +=
          "</y>\n          </center>\n        </rectangle>\n      </position>\n      <time>\n"
          "        <intervalStart>0</intervalStart>\n        <intervalEnd>" +
          std::to_string(std::max<size_t>(1, (frames - 1) / 2)) +
          "</intervalEnd>\n      </time>\n    </goalState>\n  </planningProblem>\n";
    }
  }

  // Without an ego run: drive along the first driving lanelet of a road.
  if (problemText.empty()) {
    size_t goal = 0;
    for (size_t i = 0; i < lanelets.size(); ++i)
      if (lanelets[i].node == 0 && lanelets[i].type == LaneDriving) {
        goal = i;
        break;
      }
    const Lanelet& l = lanelets[goal];
    const vec3 c = (l.left.front() + l.right.front()) * 0.5f;
    const vec3 d = (l.left[std::min<size_t>(1, l.left.size() - 1)] +
                    l.right[std::min<size_t>(1, l.right.size() - 1)]) *
                   0.5f;
    std::string& out = problemText;
    out += "  <planningProblem id=\"" + std::to_string(nextId++) +
           "\">\n    <initialState>\n      <position>\n";
    out += commonRoadPoint(c, "        ");
    out += "      </position>\n      <orientation>\n        <exact>";
    appendFixed(out, std::atan2(-(double(d.z) - double(c.z)), double(d.x) - double(c.x)), 4);
    out +=
        "</exact>\n      </orientation>\n      <time>\n        <exact>0</exact>\n"
        "      </time>\n      <velocity>\n        <exact>0</exact>\n      </velocity>\n"
        "      <yawRate>\n        <exact>0</exact>\n      </yawRate>\n"
        "      <slipAngle>\n        <exact>0</exact>\n      </slipAngle>\n    </initialState>\n"
        "    <goalState>\n      <position>\n        <lanelet ref=\"" +
        std::to_string(goal + 1) +
        "\"/>\n      </position>\n      <time>\n        <intervalStart>0</intervalStart>\n"
        "        <intervalEnd>300</intervalEnd>\n      </time>\n    </goalState>\n"
        "  </planningProblem>\n";
    counts.notes.push_back("no scenario: the planning problem is to drive along lanelet " +
                           std::to_string(goal + 1) + " within 30 s");
  }

  double lat = 0.0, lon = 0.0;
  if (network.geoOrigin.valid) {
    lat = network.geoOrigin.lat;
    lon = network.geoOrigin.lon;
  } else {
    counts.notes.push_back(
        "the map has no georeference: the location is 0, 0 (ZAM, CommonRoad's code for made-up "
        "places)");
  }

  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<commonRoad timeStepSize=\"0.1\" "
      "commonRoadVersion=\"2020a\" author=\"Tarvane\" affiliation=\"\" source=\"Tarvane\" "
      "benchmarkID=\"ZAM_" +
      benchmarkName(path) +
      "-1_1_T-1\" date=\"2026-01-01\">\n  <location>\n    <geoNameId>-999</geoNameId>\n"
      "    <gpsLatitude>";
  appendFixed(text, lat, 7);
  text += "</gpsLatitude>\n    <gpsLongitude>";
  appendFixed(text, lon, 7);
  text += "</gpsLongitude>\n  </location>\n  <scenarioTags>\n    <urban/>\n  </scenarioTags>\n";
  size_t total = text.size() + 32;
  for (const std::string* part : {&laneletText, &signText, &lightText, &intersectionText,
                                  &staticText, &dynamicText, &problemText})
    total += part->size();
  text.reserve(total);
  for (std::string* part : {&laneletText, &signText, &lightText, &intersectionText, &staticText,
                            &dynamicText, &problemText}) {
    text += *part;
    std::string().swap(*part);
  }
  text += "</commonRoad>\n";
  std::string why;
  if (!replaceFile(path, text, &why)) {
    if (error) *error = writeFailure(path, why);
    return false;
  }
  if (report) report->takeCounts(counts);
  return true;
}

}  // namespace tarvane
