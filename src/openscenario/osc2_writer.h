#pragma once

// A draft translation of a scenario into ASAM OpenSCENARIO DSL 2.0 text: the
// actors, their start places and speeds, and the events whose conditions and
// actions have a direct 2.0 form. Everything else becomes a marked comment
// and a note of the report. The 1.x bundle is the complete export.

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_report.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "model/scenario.h"
#include "opendrive/odr_records.h"

namespace tarvane {

// Writes the map beside the path (its extension replaced by ".xodr", minor 6)
// and then the .osc text. The report gets zero counts; its notes are the
// words of mouthMoveNotes for the actors' starts in one note, when there
// are any, the notes of what was not translated, then the closing note. False with the OpenDRIVE
// writer's text, "cannot write <path>" or "write failed: <path>", or when
// the path ends in ".xodr" (it would replace the map written beside it).
bool exportOpenScenario2(const Network& network, const GeoCache& cache, const Scenario& scenario,
                         const std::string& path, std::string* error, ExportReport* report);

// The text of the .osc file for an OpenDRIVE file of these stats and name;
// notes gets one text per untranslated condition or action, in order.
std::string openScenario2Text(const Network& network, const GeoCache& cache,
                              const Scenario& scenario, const OdrStats& stats,
                              const std::string& odrFile, std::vector<std::string>& notes);

// Each letter or digit byte in lower case, every other byte "_"; "a_" in
// front of an empty result or one that begins with a digit.
std::string oscIdentifier(const std::string& text);
// A speed in m/s as km/h with one decimal and "kph" (13.9 gives "50.0kph").
std::string oscSpeedText(float speed);
// The identifier of actor a, else of b, else "ego".
std::string oscActorName(const std::vector<std::string>& ids, int32_t a, int32_t b);

}  // namespace tarvane
