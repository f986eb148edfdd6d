#include "opendrive/odr_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "diag/text_format.h"
#include "export/xml_text.h"
#include "files/replace_file.h"
#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "model/country.h"
#include "model/network.h"
#include "opendrive/odr_curves.h"
#include "opendrive/odr_export.h"
#include "opendrive/odr_fit.h"
#include "opendrive/odr_georef.h"
#include "opendrive/odr_lanes.h"
#include "opendrive/odr_road.h"
#include "opendrive/odr_text.h"
#include "opendrive/plan_length.h"

namespace tarvane {

namespace {

constexpr float kShortestRoad = 0.1f;  // curves and stretches below this are left out
constexpr double kBankSame = 1e-9;

// Superelevation records of the stretch, s in plan from its start; nothing
// when the curve is nowhere banked.
void addSuperelevation(const RoadCurve& curve, double s0, double s1, const PlanLength& plan,
                       ORoad& record) {
  const bool banked = std::any_of(curve.frames.begin(), curve.frames.end(),
                                  [](const CurveFrame& f) { return f.bank != 0.0f; });
  if (!banked) return;
  std::vector<double> breaks = {s0};
  for (const CurveFrame& f : curve.frames)
    if (f.s > s0 + 0.001 && f.s < s1 - 0.001) breaks.push_back(f.s);
  breaks.push_back(s1);
  const double p0 = plan.toPlan(s0);
  for (size_t k = 0; k + 1 < breaks.size(); ++k) {
    const double x = breaks[k], x2 = breaks[k + 1];
    const double a = -double(curve.frameAt(float(x)).bank);
    const double a2 = -double(curve.frameAt(float(x2)).bank);
    const double dx = plan.toPlan(x2) - plan.toPlan(x);
    if (!record.superelevation.empty()) {
      const OPoly& last = record.superelevation.back();
      if (std::fabs(last.b) < kBankSame && std::fabs(a - a2) < kBankSame &&
          std::fabs(last.a - a) < kBankSame)
        continue;
    }
    record.superelevation.push_back(
        {plan.toPlan(x) - p0, a, dx > 1e-6 ? (a2 - a) / dx : 0.0, 0.0, 0.0});
  }
}

// The curve distances of a road's written stretch: what its junctions'
// setbacks (less any mouth cut the geometry cache drew into them) and
// splits leave, less the cuts a roundabout's mouths take at either end. Where the junctions' room
// overlaps, the road keeps its shortest stretch where they meet (overlapped set), so that it joins
// them as it does on the map whatever the trims. False where the cuts leave too little.
bool exportedStretch(const OdrExport& ex, const Road& road, const RoadGeo& geo, const MouthCut& cut,
                     float& s0, float& s1, bool* overlapped = nullptr) {
  const float length = geo.curve.length;
  const float startSetback = geo.startSetback - geo.startCut;
  const float endSetback = geo.endSetback - geo.endCut;
  // The start gives its junction the room the end gives its own; only
  // where the two trims overlap is the start held at half the road.
  s0 = std::clamp(startSetback, 0.0f, std::max(length / 2.0f, length - endSetback - kShortestRoad));
  s1 = std::min(length - endSetback, length);
  s0 += splitEndTrim(ex.network, road.a, road.id, length);
  s1 -= splitEndTrim(ex.network, road.b, road.id, length);
  const bool overlap = s1 - s0 < kShortestRoad;
  if (overlap) {
    const float half = kShortestRoad / 2.0f;
    const float middle = std::clamp((s0 + s1) / 2.0f, half, length - half);
    s0 = middle - half;
    s1 = middle + half;
  }
  if (overlapped) *overlapped = overlap;
  if (cut.start == 0.0f && cut.end == 0.0f) return true;
  s0 += cut.start;
  s1 -= cut.end;
  return s1 - s0 >= kShortestRoad;
}

// Where lane 0 starts and ends, as the node pass joins roads there.
void setEndPoses(const RoadCurve& curve, float s0, float s1, ORoad& record) {
  record.startPose = shiftPoseLeft(odrFrameAt(curve, s0), record.laneOffsetStart);
  record.endPose = shiftPoseLeft(odrFrameAt(curve, s1), record.laneOffsetEnd);
}

bool writtenRoad(const OdrExport& ex, const Road& road) {
  const RoadGeo* geo = ex.cache.findRoad(road.id);
  return geo && geo->curve.length >= kShortestRoad && road.a != road.b;
}

}  // namespace

bool mouthProbe(const OdrExport& ex, const Road& road, const MouthCut& cut, ORoad& record,
                float* stretch) {
  if (!writtenRoad(ex, road)) return false;
  const RoadGeo& geo = *ex.cache.findRoad(road.id);
  float s0 = 0.0f, s1 = 0.0f;
  if (!exportedStretch(ex, road, geo, cut, s0, s1)) return false;
  if (stretch) *stretch = s1 - s0;
  record = ORoad();
  record.mapRoad = road.id;
  record.sOffset = s0;
  buildLanes(road.profile, record, s0, s1, PlanLength(geo.curve), ex.drivesLeft);
  setEndPoses(geo.curve, s0, s1, record);
  return true;
}

namespace {

// Before 1.8 a lane's way is its side's under the road's rule: a lane
// running the other way is read turned, so the user hears which.
void noteLanesAgainstTheirSide(OdrExport& ex, const ORoad& record) {
  const std::vector<int32_t> ids = lanesAgainstTheirSide(record);
  if (ids.empty()) return;
  std::string list;
  for (size_t i = 0; i < ids.size(); ++i)
    list += (i == 0 ? "" : i + 1 == ids.size() ? " and " : ", ") + std::to_string(ids[i]);
  ex.stats.notes.push_back(formatText(
      "road %u: %s %s %s against the way %s side has under the road's rule; OpenDRIVE 1.%d "
      "cannot say so and readers take %s the other way: 1.8 writes each lane's way",
      record.mapRoad, ids.size() == 1 ? "lane" : "lanes", list.c_str(),
      ids.size() == 1 ? "runs" : "run", ids.size() == 1 ? "its" : "their", ex.revMinor,
      ids.size() == 1 ? "it" : "them"));
}

void roadPass(OdrExport& ex, const std::map<uint32_t, MouthCut>& cuts) {
  ex.roads.reserve(ex.network.roads.size());
  const bool drivesLeft = ex.drivesLeft;
  for (const Road& road : ex.network.roads) {
    if (!writtenRoad(ex, road)) {
      ex.stats.notes.push_back("road " + std::to_string(road.id) +
                               (road.a == road.b ? ": both ends on one node; left out"
                                                 : ": shorter than 0.1 m; left out"));
      continue;
    }
    const RoadGeo* geo = ex.cache.findRoad(road.id);
    const RoadCurve& curve = geo->curve;
    const auto found = cuts.find(road.id);
    const MouthCut cut = found == cuts.end() ? MouthCut() : found->second;
    float s0 = 0.0f, s1 = 0.0f;
    bool overlapped = false;
    if (!exportedStretch(ex, road, *geo, cut, s0, s1, &overlapped)) {
      ex.stats.notes.push_back("road " + std::to_string(road.id) +
                               ": a roundabout's mouth takes all of it; left out");
      continue;
    }
    // A shared road whose ring mouth went back within its share keeps more.
    const bool squeezed = geo->shared && curve.length - geo->startSetback - geo->endSetback <
                                             kLeastRoadStretch + 1e-3f;
    if (overlapped || squeezed)
      ex.stats.notes.push_back(
          formatText("road %u: its junctions take all but %.1f m of its %.1f m; written that short",
                     road.id, double(s1 - s0), double(curve.length)));
    for (const bool atStart : {true, false})
      if (const float moved = atStart ? cut.start : cut.end; moved > 0.0f)
        ex.stats.notes.push_back(formatText(
            "road %u: its mouth at roundabout %u lies %.1f m further out along it than the "
            "ring alone puts it, "
            "so that the turns into and out of the ring run forward; the markings there move "
            "with it",
            road.id, atStart ? road.a : road.b, double(moved)));

    const PlanLength plan(curve);
    const OdrStretch stretch{road, *geo, s0, s1, plan, cut.start, cut.end};
    ORoad record;
    record.id = ex.nextRoadId++;
    record.name = "road " + std::to_string(road.id);
    record.mapRoad = road.id;
    record.sOffset = s0;
    buildLanes(road.profile, record, s0, s1, plan, drivesLeft);
    if (!ex.laneDirections) noteLanesAgainstTheirSide(ex, record);

    addRoadObjects(ex, stretch, record);

    fitRoadReferenceLine(curve, s0, s1, record, ex.stats);

    addSuperelevation(curve, s0, s1, plan, record);
    addRoadAreas(ex, stretch, record);

    setEndPoses(curve, s0, s1, record);

    addCatalogueSigns(ex, stretch, record);

    ex.roadIndex[road.id] = int32_t(ex.roads.size());
    ex.stats.roadMap[road.id] =
        OdrRoadRef{record.id, s0, record.length, record.laneIds, s1, cut.start, cut.end};
    ex.bounds.add(record);
    ex.roads.push_back(std::move(record));
  }
}

// False with the first node or control point whose height is not finite or
// beyond kMaxOdrHeight.
bool plausibleHeights(const Network& network, std::string* error) {
  auto refuse = [&](const char* kind, uint32_t id, float y) {
    if (error) *error = std::string(kind) + " " + std::to_string(id) + ": " + heightBeyondText(y);
    return false;
  };
  auto plausible = [](float y) { return std::fabs(double(y)) <= kMaxOdrHeight; };  // NaN fails
  for (const Node& node : network.nodes)
    if (!plausible(node.pos.y)) return refuse("node", node.id, node.pos.y);
  for (const Road& road : network.roads)
    for (const vec3& p : road.ctrl)
      if (!plausible(p.y)) return refuse("road", road.id, p.y);
  return true;
}

void writeHeader(XmlOut& xml, const OdrExport& ex, int32_t revMinor) {
  const OdrBounds& b = ex.bounds;
  xml.open("header").attr("revMajor", 1).attr("revMinor", revMinor);
  xml.attr("name", "Tarvane export").attr("version", "1.0");
  xml.attr("north", b.north).attr("south", b.south).attr("east", b.east).attr("west", b.west);
  xml.attr("vendor", "Tarvane").body();
  writeGeoReference(xml, ex.network);
  xml.close();
}

}  // namespace

namespace {

// The document into out, passed on to the file (when given) between roads
// and junctions so that no whole copy of it is held. The roads the node pass
// makes and the junction elements wait in temporary files in spoolFolder
// meanwhile (in memory without a file); false with the system's reason when
// one of those failed.
bool writeDocument(const Network& network, const GeoCache& cache, OdrStats& stats,
                   const OdrOptions& options, std::string& out, ReplacingFile* file,
                   const std::string& spoolFolder, std::string* why) {
  auto spool = [&]() { return file ? SpoolFile(spoolFolder) : SpoolFile(); };
  OdrExport ex{network, cache, {}, spool(), spool()};
  ex.revMinor = std::clamp(options.revMinor, 6, 8);
  ex.laneDirections = ex.revMinor >= 8;
  ex.drivesLeft = findCountry(network.country).drivesLeft;
  // Links the cache's planner in with the writer, whatever the build's units.
  static_cast<void>(kMouthPlannerInstalled);
  roadPass(ex, roundaboutMouthCuts(ex));
  runNodePass(ex);
  numberRemainingSignals(ex);
  ex.stats.roads += int32_t(ex.stats.roadMap.size());

  auto flush = [file]() {
    if (file) file->flush();
  };
  // About 2.6 kB a plain street.
  if (!file)
    out.reserve(4096 + ex.roads.size() * 3000 + ex.nodeRoads.size() + ex.junctionTexts.size());
  {
    XmlOut xml(out, &writeOdrNumber);
    xml.declaration();
    if (!network.attribution.empty()) xml.comment(network.attribution);
    xml.open("OpenDRIVE");
    writeHeader(xml, ex, std::clamp(options.revMinor, 6, 8));
    for (ORoad& road : ex.roads) {
      if (ex.laneDirections) keepRule(road, ex.drivesLeft);
      writeRoad(xml, road);
      flush();
    }
    auto piece = [&](std::string_view text) {
      xml.fragment(text);
      flush();
    };
    // The spooled text goes straight from its temporary file into the file.
    auto copy = [file](int fd, size_t bytes) { return file ? file->copyFrom(fd, bytes) : 0; };
    if (!ex.nodeRoads.playBack(piece, why, copy)) return false;
    for (const std::string& text : ex.controllerTexts) {
      xml.fragment(text);
      flush();
    }
    if (!ex.junctionTexts.playBack(piece, why, copy)) return false;
  }
  stats = std::move(ex.stats);
  return true;
}

}  // namespace

void OdrBounds::add(const ORoad& road) {
  for (const OGeometry& g : road.planView) {
    if (!any) {
      west = east = g.x;
      south = north = g.y;
      any = true;
    }
    west = std::min(west, g.x);
    east = std::max(east, g.x);
    south = std::min(south, g.y);
    north = std::max(north, g.y);
  }
}

void addNodeRoad(OdrExport& ex, const ORoad& road) {
  ex.bounds.add(road);
  std::string& text = ex.nodeRoads.text();
  if (ex.laneDirections && !keepsRule(road, ex.drivesLeft)) {
    ORoad ruled = road;
    keepRule(ruled, ex.drivesLeft);
    writeRoad(text, ruled);
  } else {
    writeRoad(text, road);
  }
  ex.nodeRoads.flush();
}

std::string openDriveText(const Network& network, const GeoCache& cache, OdrStats& stats,
                          const OdrOptions& options) {
  std::string out;
  writeDocument(network, cache, stats, options, out, nullptr, "",
                nullptr);  // cannot fail in memory
  return out;
}

bool exportOpenDrive(const Network& network, const GeoCache& cache, const std::string& path,
                     std::string* error, OdrStats* stats, const OdrOptions& options) {
  if (!plausibleHeights(network, error)) return false;
  OdrStats local;
  std::optional<ReplacingFile> opened;
  if (options.scratchFile)
    opened.emplace(path, ReplacingFile::Scratch{});
  else
    opened.emplace(path);
  ReplacingFile& file = *opened;
  file.reserveBuffer();
  std::string why;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (!writeDocument(network, cache, local, options, file.text(), &file,
                     folder.empty() ? "." : folder, &why)) {
    file.abandon();
    if (error) *error = "cannot write " + path + ": " + why;
    return false;
  }
  if (!file.commit(&why)) {
    // A reason from the system (a full disk, a file-size limit) is kept.
    if (error)
      *error = why.rfind("cannot open", 0) == 0                   ? "cannot write " + path
               : why.rfind("cannot write " + path + ": ", 0) == 0 ? why
                                                                  : "write failed: " + path;
    return false;
  }
  if (stats) *stats = std::move(local);
  return true;
}

}  // namespace tarvane
