#pragma once

// The OpenSCENARIO 1.x bundle an outside player runs: the scenario document,
// the map as OpenDRIVE beside it, three catalogues of the actor kinds, a
// parameter value distribution and a criteria file; and a variant set, one
// document per parameter variant. Every file is built in memory and written
// through replaceFile, so a failed write leaves the old file whole; a file of
// the bundle that cannot be written fails the export, since no player loads
// a document without its catalogues.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "model/scenario.h"
#include "opendrive/odr_records.h"
#include "openscenario/osc_options.h"

namespace tarvane {

class XmlOut;
struct ActorKind;

// The catalogue names and files the document refers to.
inline constexpr const char* kVehicleCatalog = "VehicleCatalog";
inline constexpr const char* kPedestrianCatalog = "PedestrianCatalog";
inline constexpr const char* kMiscObjectCatalog = "MiscObjectCatalog";

// Writes the scenario to the .xosc path with the map beside it (the path's
// extension replaced by ".xodr", written first), the catalogues in stem +
// "_catalogs", stem + "_variants.xosc" when a parameter is distributed and
// stem + ".criteria.json" when the scenario has criteria. False with the
// first check message (nothing written), with "cannot write <path>" or
// "write failed: <path>" of the file that failed, "cannot create <folder>",
// the document's own message, or when the path ends in ".xodr" (it would
// replace the map written beside it). note, when given, gets the words of
// mouthMoveNotes and distributionNote, parted by "; " (empty when there are
// none).
bool exportOpenScenario(const Network& network, const GeoCache& cache, const Scenario& scenario,
                        const std::string& path, std::string* error, const OscOptions& options = {},
                        std::string* note = nullptr);

// Every file exportOpenScenario may write for the path, the document first.
std::vector<std::string> openScenarioBundleFiles(const std::string& path);

// Writes base.xodr, catalogs/ and one document base_v<i>.xosc per variant
// (at most 500) into the folder, and base.criteria.json when the scenario
// has criteria; base is the scenario's name with every byte other than an
// ASCII letter or digit as "_". count gets the number of variant files;
// note, when given, the variants' mouthMoveNotes parted by "; ", each that
// not every variant gives followed by the files that give it in brackets
// (empty when there are none).
bool exportScenarioVariants(const Network& network, const GeoCache& cache, const Scenario& scenario,
                            const std::string& folder, int32_t samples, int32_t seed,
                            int32_t* count, std::string* error, const OscOptions& options = {},
                            std::string* note = nullptr);

// The base name of a variant set's files.
std::string variantBaseName(const std::string& scenarioName);

// One scenario document at xoscPath, referring to the OpenDRIVE file of
// xodrPath (its name alone) and to the catalogue folder as given. Nothing is
// written when the document cannot be built.
bool writeXoscFile(const Network& network, const GeoCache& cache, const Scenario& scenario,
                   const std::string& xoscPath, const std::string& xodrPath, const OdrStats& stats,
                   const std::string& catalogFolder, std::string* error);

// ---- Catalogues ----
// The catalogue of the actor kinds: pedestrian kinds exactly when pedestrians
// is set, obstacle kinds exactly when objects is set.
std::string catalogText(const std::string& name, bool pedestrians, bool objects);
// One entry: a Pedestrian, a MiscObject (obstacle kinds) or a Vehicle.
void writeCatalogEntry(XmlOut& xml, const ActorKind& kind);
bool writeCatalog(const std::string& path, const std::string& name, bool pedestrians, bool objects,
                  std::string* error = nullptr);
// The three catalogues written into the folder, made with its parents.
bool writeCatalogs(const std::string& folder, std::string* error);

// ---- Parameter value distribution ----
// The distribution of every parameter that is not fixed; empty when there is
// none. A range walks the values the editor's variants run: its step at
// least 0.0001, and past the editor's most values those values as a set.
std::string parameterDistributionText(const Scenario& scenario, const std::string& scenarioFile,
                                      int32_t runs, uint32_t seed);
// The document carries the courses of the defaults' run (the events the
// writer adds: bend speeds, gap courses, ways, ...), so the distribution
// plays a variant as ours only where its own run gives the same. The word
// for the export when some variant it runs (up to the variants set's most;
// a random one from the editor's own draws) gets other courses: how many,
// the first of them, and where to find a document per variant. Empty when
// every variant plays as ours.
std::string distributionNote(const Network& network, const GeoCache& cache,
                             const Scenario& scenario, const OdrStats& stats,
                             const std::string& distributionFile);
// The word for each place of the scenario on the part of a road that a
// roundabout's mouth moved out along it cut away (an actor's start, a route
// point, a point an event waits for, a meeting point; with startsOnly the
// actors' starts alone): the document puts it where the written road ends.
// With the geometry cache, an actor's start that the map's road holds
// between its setbacks but the written stretch does not (a junction taking
// more of the road in the file) is named as well. In the scenario's order;
// empty when none.
std::vector<std::string> mouthMoveNotes(const Scenario& scenario, const OdrStats& stats,
                                        bool startsOnly = false, const GeoCache* cache = nullptr);
// The words that are not empty, parted by "; ".
std::string joinedNotes(const std::vector<std::string>& words);
// Writes it; true without writing when there is nothing to distribute.
bool writeParameterDistribution(const Scenario& scenario, const std::string& path,
                                const std::string& scenarioFile, int32_t runs, uint32_t seed,
                                std::string* error = nullptr);

// ---- Criteria ----
// The criteria as JSON text; false with the JSON library's message when it
// refuses the text (a name that is not UTF-8).
bool criteriaJsonText(const Network& network, const GeoCache& cache, const Scenario& scenario,
                      std::string& out, std::string* error = nullptr);
bool writeCriteriaJson(const Network& network, const GeoCache& cache, const Scenario& scenario,
                       const std::string& path, std::string* error = nullptr);

// True, with "cannot write <path>: ..." in the error, when the path ends in
// ".xodr" in any letter case: the map written beside it would take its name.
bool namesItsOwnMap(const std::string& path, std::string* error);

// Writes one file of a bundle through replaceFile; the error is "cannot
// write <path>" (with the system's reason when there is one) or "write
// failed: <path>".
bool writeBundleFile(const std::string& path, const std::string& text, std::string* error);

}  // namespace tarvane
