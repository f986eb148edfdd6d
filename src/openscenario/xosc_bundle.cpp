/*
 * Exports a scenario as files an OpenSCENARIO player can load, either one document with its
 * companions or a folder with one document per sampled variant. Both exports store the options in
 * shared state, check the scenario, write the OpenDRIVE map and the catalogues, and then write the
 * documents. The map comes first because its export fills the OdrStats that the document writer
 * and the notes read. A failed step returns at once, and files written by earlier steps stay on
 * disk. The optional notes tell where the written files make the scenario play differently from
 * the simulator.
 */
#include "openscenario/xosc_bundle.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "diag/text_format.h"
#include "files/replace_file.h"
#include "model/enums.h"
#include "opendrive/odr_writer.h"
#include "openscenario/xosc_writer.h"
#include "scenario/scenario_check.h"
#include "scenario/variants.h"

namespace tarvane {

namespace {

// Caps the sampling in the variant export and in distributionNote alike, so the note never counts
// more variants than a variant set could hold.
constexpr int32_t kMostVariants = 500;
// Runs and seed go both into the distribution file and into the sampling of distributionNote; were
// they to differ, the note would speak of other draws than the file describes.
constexpr int32_t kDistributionRuns = 10;
constexpr uint32_t kDistributionSeed = 1;
// Metres a place may lie beyond the stretch of its road the OpenDRIVE file
// writes before the move to that stretch's end is worth a word.
constexpr double kBeyondWrittenSlack = 0.5;

namespace fs = std::filesystem;

// For "out/cut.xosc" and "cut_variants.xosc" this gives "out/cut_variants.xosc"; a path without a
// folder gives the bare name.
std::string besidePath(const fs::path& path, const std::string& name) {
  return (path.parent_path() / name).string();
}

// Copies the options in, with an OpenSCENARIO minor the documents follow.
void takeOptions(const OscOptions& options) {
  // The whole set is replaced and stays in force after the export returns, until the next call
  // replaces it. The minor is overwritten second, since the copy would otherwise bring back the
  // requested one.
  currentOscOptions() = options;
  currentOscOptions().oscMinor = writtenOscMinor(options.oscMinor);
}

// The revision and the simulator carry over; the remaining OpenDRIVE options keep their defaults.
OdrOptions odrOptionsOf(const OscOptions& options) {
  OdrOptions odr;
  odr.revMinor = options.odrMinor;
  odr.simulator = options.simulator;
  return odr;
}

// The first message alone is reported, however many the check finds; error may be null.
bool passesChecks(const Network& network, const Scenario& scenario, std::string* error) {
  const std::vector<std::string> messages = checkScenario(network, scenario);
  if (messages.empty()) return true;
  if (error) *error = messages.front();
  return false;
}

}  // namespace

// The test ignores case because "cut.XODR" and the map's "cut.xodr" are one file on a file system
// that ignores case.
bool namesItsOwnMap(const std::string& path, std::string* error) {
  std::string extension = fs::path(path).extension().string();
  // The cast matters: std::tolower is undefined for a negative char, which a byte of a non-ASCII
  // name can be.
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".xodr") return false;
  if (error) *error = "cannot write " + path + ": the OpenDRIVE map beside it takes that name";
  return true;
}

bool writeBundleFile(const std::string& path, const std::string& text, std::string* error) {
  std::string why;
  if (replaceFile(path, text, &why)) return true;
  // A reason from the system (a full disk, a file-size limit) is kept.
  if (error)
    *error = why.rfind("cannot open", 0) == 0            ? "cannot write " + path
             : why.rfind("cannot write " + path, 0) == 0 ? why
                                                         : "write failed: " + path;
  return false;
}

bool writeXoscFile(const Network& network, const GeoCache& cache, const Scenario& scenario,
                   const std::string& xoscPath, const std::string& xodrPath, const OdrStats& stats,
                   const std::string& catalogFolder, std::string* error) {
  XoscWriter writer(network, cache, scenario, stats);
  std::string text;
  // The map is named without its folder, so the document looks for it next to itself and the
  // bundle can be moved as a whole.
  if (!writer.writeDocument(text, fs::path(xodrPath).filename().string(), catalogFolder)) {
    if (error) *error = writer.error();
    return false;
  }
  return writeBundleFile(xoscPath, text, error);
}

// Repeats the names that exportOpenScenario and writeCatalogs put together, so a change there must
// be made here too. For "out/cut.xosc" the list holds "out/cut.xodr",
// "out/cut_catalogs/VehicleCatalog.xosc" and "out/cut.criteria.json" among others. Files that
// depend on the scenario are listed whether or not it has parameters or criteria.
std::vector<std::string> openScenarioBundleFiles(const std::string& path) {
  const fs::path p(path);
  const std::string stem = p.stem().string();
  const fs::path catalogs = p.parent_path() / (stem + "_catalogs");
  return {path,
          fs::path(p).replace_extension(".xodr").string(),
          (catalogs / "VehicleCatalog.xosc").string(),
          (catalogs / "PedestrianCatalog.xosc").string(),
          (catalogs / "MiscObjectCatalog.xosc").string(),
          besidePath(p, stem + "_variants.xosc"),
          besidePath(p, stem + ".criteria.json")};
}

bool exportOpenScenario(const Network& network, const GeoCache& cache, const Scenario& scenario,
                        const std::string& path, std::string* error, const OscOptions& options,
                        std::string* note) {
  takeOptions(options);
  if (note) note->clear();
  // Both refusals come before the first write, so a rejected scenario or path leaves the files on
  // disk as they were.
  if (!passesChecks(network, scenario, error) || namesItsOwnMap(path, error)) return false;

  const fs::path p(path);
  const std::string stem = p.stem().string();
  const std::string xodr = fs::path(p).replace_extension(".xodr").string();
  OdrStats stats;
  if (!exportOpenDrive(network, cache, xodr, error, &stats, odrOptionsOf(options))) return false;

  // The document gets this bare folder name, relative to itself, while writeCatalogs gets the full
  // path.
  const std::string catalogs = stem + "_catalogs";
  if (!writeCatalogs(besidePath(p, catalogs), error)) return false;
  if (!writeXoscFile(network, cache, scenario, path, xodr, stats, catalogs, error)) return false;
  const std::string distribution = stem + "_variants.xosc";
  if (!writeParameterDistribution(scenario, besidePath(p, distribution), p.filename().string(),
                                  kDistributionRuns, kDistributionSeed, error))
    return false;
  // Built on request, since distributionNote works out the courses of each sampled variant. It is
  // set before the criteria are written, so it can hold words even when that last step fails.
  if (note) {
    std::vector<std::string> words = mouthMoveNotes(scenario, stats, false, &cache);
    words.push_back(distributionNote(network, cache, scenario, stats, distribution));
    *note = joinedNotes(words);
  }
  return scenario.criteria.empty() ||
         writeCriteriaJson(network, cache, scenario, besidePath(p, stem + ".criteria.json"), error);
}

// Empty words leave no stray separator: "a", "" and "b" give "a; b". Callers can therefore add a
// note without testing it first.
std::string joinedNotes(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words)
    if (!word.empty()) out += (out.empty() ? "" : "; ") + word;
  return out;
}

namespace {

// Whether s lies on the map's road between its junctions' setbacks, where
// the simulator drives.
bool onMapRoad(const GeoCache* cache, const LanePos& at) {
  const RoadGeo* geo = cache ? cache->findRoad(at.road) : nullptr;
  // With a length of 100 and setbacks of 10 and 5, s counts from 9.95 to 95.05. Without a cache,
  // or for a road the cache does not hold, the answer is false.
  return geo && at.s >= geo->startSetback - 0.05f &&
         at.s <= geo->curve.length - geo->endSetback + 0.05f;
}

}  // namespace

std::vector<std::string> mouthMoveNotes(const Scenario& scenario, const OdrStats& stats,
                                        bool startsOnly, const GeoCache* cache) {
  std::vector<std::string> notes;
  // A start the map's road holds but the written stretch does not goes to
  // the stretch's end too: the junction there takes more of the road in
  // the file than on the map.
  const auto say = [&](const LanePos& at, const std::string& what, bool start) {
    const auto it = stats.roadMap.find(at.road);
    // A road that has no entry in the export's road map, or a negative lane, gets no word.
    if (it == stats.roadMap.end() || at.lane < 0) return;
    const OdrRoadRef& ref = it->second;
    const double s = double(at.s);
    const bool before = s < ref.sOffset;
    // The distance outside the written stretch, which runs from sOffset to end; inside it the
    // value is zero or negative and neither branch applies. With sOffset 12 and s 9 it is 3: a
    // cutStart of 8 covers that and gives the mouth's word, a cutStart of 0 leaves it to the
    // branch for starts.
    const double off = before ? ref.sOffset - s : s - ref.end;
    if (off > 0.05 && off <= (before ? ref.cutStart : ref.cutEnd) + 0.05)
      notes.push_back(
          formatText("road %u: %s moves %.1f m to where the roundabout's mouth "
                     "moved out along the road",
                     at.road, what.c_str(), off));
    else if (start && off > kBeyondWrittenSlack && onMapRoad(cache, at))
      notes.push_back(
          formatText("road %u: %s moves %.1f m along the road, to where the "
                     "OpenDRIVE file's road %d %s",
                     at.road, what.c_str(), off, ref.road, before ? "begins" : "ends"));
  };
  for (const ScenarioActor& actor : scenario.actors) {
    say(LanePos{actor.road, actor.lane, actor.s, actor.lateral}, "actor " + actor.name, true);
    for (size_t k = 0; k < actor.route.size() && !startsOnly; ++k)
      say(actor.route[k], "route point " + std::to_string(k + 1) + " of actor " + actor.name,
          false);
  }
  for (size_t i = 0; i < scenario.events.size() && !startsOnly; ++i) {
    const ScenarioEvent& ev = scenario.events[i];
    // An unnamed event goes by its place counted from 1, so the third is "event 3".
    const std::string name = ev.name.empty() ? "event " + std::to_string(i + 1) : ev.name;
    for (const ScenarioCondition& c : ev.when)
      if (c.kind == kTriggerReachesPoint) say(c.at, "the point " + name + " waits for", false);
    // This action carries two places, one for each of the actors that meet, and either can lie on
    // a cut stretch.
    if (ev.action == kActionArriveInSync) {
      say(ev.syncAt, "the meeting point of " + name, false);
      say(ev.masterAt, "the other's meeting point of " + name, false);
    }
  }
  return notes;
}

std::string distributionNote(const Network& network, const GeoCache& cache,
                             const Scenario& scenario, const OdrStats& stats,
                             const std::string& distributionFile) {
  // Asks just whether there is anything to distribute, so the empty file name and the single run
  // have no effect on the answer.
  if (parameterDistributionText(scenario, {}, 1, 1).empty()) return {};
  std::string defaults;
  XoscWriter own(network, cache, scenario, stats);
  // The defaults' course is the yardstick; when it cannot be built there is nothing to compare
  // with and no note is given.
  if (!own.courseText(defaults)) return {};
  const std::vector<std::vector<float>> variants =
      sampleVariants(scenario, kDistributionRuns, kDistributionSeed, kMostVariants);
  const std::vector<std::string> names = parameterIdentifiers(scenario.params);
  int32_t parted = 0;
  std::string first;
  for (const std::vector<float>& values : variants) {
    const Scenario variant = applyVariant(scenario, values);
    std::string courses;
    XoscWriter writer(network, cache, variant, stats);
    // The courses are compared as text. A variant whose course cannot be built counts as
    // differing.
    if (writer.courseText(courses) && courses == defaults) continue;
    // Each differing variant is counted, but the first alone goes on to have its values listed.
    if (parted++ > 0) continue;
    // Values, names and parameters share one index. Fixed parameters are left out, as they do not
    // tell the variants apart.
    for (size_t i = 0; i < values.size() && i < names.size(); ++i)
      if (scenario.params[i].dist != kDistFixed)
        first += (first.empty() ? "" : ", ") + names[i] + " = " + numberText(double(values[i]));
  }
  if (parted == 0) return {};
  // Reads like "cut_variants.xosc plays 3 of 10 variants on the defaults' course (the first: speed
  // = 12); ...".
  return distributionFile + " plays " + std::to_string(parted) + " of " +
         std::to_string(variants.size()) +
         " variants on the defaults' course (the first: " + first +
         "); export the variants as separate files to play each as here";
}

std::string variantBaseName(const std::string& scenarioName) {
  std::string base = scenarioName;
  // Works byte by byte with plain ranges, so the locale has no say: "Cut-in 2" becomes "Cut_in_2",
  // and a letter of two UTF-8 bytes becomes two underscores. Names such as "a b" and "a-b" give
  // the same base, so their sets need separate folders.
  for (char& c : base)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
  return base;
}

namespace {

// The variants' mouth-move words: one that every variant's document gives
// is said once, another with the files that give it.
std::string variantMouthNote(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& moved) {
  // seen holds the words as they came, for the duplicate test; words holds them with their files
  // added, which would no longer match.
  std::vector<std::string> seen, words;
  for (const auto& [file, said] : moved)
    for (const std::string& word : said) {
      if (std::find(seen.begin(), seen.end(), word) != seen.end()) continue;
      seen.push_back(word);
      std::string files;
      size_t giving = 0;
      // Counts a file once even if it gives the word twice. Of three files, a word from the first
      // and last ends in "(x_v0.xosc, x_v2.xosc)", and a word from all three stands alone.
      for (const auto& [other, theirs] : moved)
        if (std::find(theirs.begin(), theirs.end(), word) != theirs.end()) {
          files += (files.empty() ? "" : ", ") + other;
          ++giving;
        }
      words.push_back(giving == moved.size() ? word : word + " (" + files + ")");
    }
  return joinedNotes(words);
}

}  // namespace

bool exportScenarioVariants(const Network& network, const GeoCache& cache, const Scenario& scenario,
                            const std::string& folder, int32_t samples, int32_t seed,
                            int32_t* count, std::string* error, const OscOptions& options,
                            std::string* note) {
  takeOptions(options);
  if (note) note->clear();
  if (!passesChecks(network, scenario, error)) return false;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The folder itself is tested rather than the error code, so one that already exists is
  // accepted.
  if (!fs::is_directory(folder)) {
    if (error) *error = "cannot create " + folder;
    return false;
  }

  const fs::path dir(folder);
  const std::string base = variantBaseName(scenario.name);
  // One map and one catalogue folder serve the whole set: a variant changes the scenario and not
  // the network, so the stats hold for each document.
  const std::string xodr = (dir / (base + ".xodr")).string();
  OdrStats stats;
  if (!exportOpenDrive(network, cache, xodr, error, &stats, odrOptionsOf(options))) return false;
  if (!writeCatalogs((dir / "catalogs").string(), error)) return false;

  // A negative seed wraps to a large unsigned one, -1 to 4294967295, and still gives a repeatable
  // set.
  const std::vector<std::vector<float>> variants =
      sampleVariants(scenario, samples, uint32_t(seed), kMostVariants);
  int32_t written = 0;
  std::vector<std::pair<std::string, std::vector<std::string>>> moved;  // by file
  for (const std::vector<float>& values : variants) {
    const Scenario variant = applyVariant(scenario, values);
    // The running count is also the file number, so names start at _v0 and have no gaps.
    const std::string file = base + "_v" + std::to_string(written) + ".xosc";
    if (!writeXoscFile(network, cache, variant, (dir / file).string(), xodr, stats, "catalogs",
                       error))
      return false;
    // A file without words is entered too, because variantMouthNote compares against the number of
    // entries to tell whether all files give a word.
    moved.emplace_back(file, mouthMoveNotes(variant, stats, false, &cache));
    ++written;
  }
  // Set once all documents are written; a failure in the loop leaves the caller's count untouched,
  // one in the criteria below does not.
  if (count) *count = written;
  if (note) *note = variantMouthNote(moved);
  return scenario.criteria.empty() ||
         writeCriteriaJson(network, cache, scenario, (dir / (base + ".criteria.json")).string(),
                           error);
}

}  // namespace tarvane
