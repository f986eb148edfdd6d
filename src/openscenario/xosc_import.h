#pragma once

// The OpenSCENARIO 1.x reader: one file, ours or another tool's, becomes one
// Scenario on the open map. Positions are placed on the map's own lanes
// (lane positions through the OpenDRIVE file the scenario names); what the
// model cannot hold is simplified or left out with a note. The map is never
// changed.

#include <cstdint>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "geometry/geo_cache.h"
#include "import/xodr_map.h"
#include "model/lane_pos.h"
#include "model/network.h"
#include "model/scenario.h"
#include "model/types.h"

namespace tarvane {

// An After-event condition whose event is looked up once all events are read.
struct PendingEventRef {
  int32_t event = 0;
  int32_t condition = 0;
  std::string name;
};

// The state of one import.
struct OscImport {
  OscImport(const Network& network, const GeoCache& cache, std::vector<std::string>* notes)
      : network(network), cache(cache), notes(notes) {}

  const Network& network;
  const GeoCache& cache;
  Scenario scenario;
  std::vector<std::string>* notes = nullptr;
  std::map<std::string, double> paramValues;
  std::map<std::string, int32_t> paramIndex;
  std::optional<XodrMap> odrMap;
  std::map<std::string, int32_t> entityIndex;  // by the name as written in the file
  // Where actors start on a LanePosition: the file's road id and s, by actor.
  std::map<int32_t, std::pair<std::string, double>> startLanes;
  std::map<std::string, int32_t> eventIndex;
  std::vector<PendingEventRef> pendingEventRefs;
  std::map<int32_t, std::pair<uint32_t, uint32_t>> signals;  // signal id: (node, approach road)
  std::map<std::string, uint32_t> controllers;               // controller name: node
  bool signalsBuilt = false;

  // Appends the text unless the list already holds it.
  void note(const std::string& text);
  // Binds the field path to the parameter when the name is declared.
  void bindParameter(const std::string& name, const std::string& path);
  // Kind 0..7 of a ScenarioObject; catalog gets a catalogue entry that names
  // an actor kind exactly.
  int32_t entityKind(const pugi::xml_node& object, std::string& catalog);
  // The actor index of an entity name as written; -1 when none.
  int32_t entityOf(const std::string& name) const;
  // The actor another one's action or condition is measured against; -1
  // when the name finds none, with the note who + " names ghost, not an
  // entity here: left out." (or "names no entity" when it is empty), since
  // no other actor may stand in for it.
  int32_t otherEntity(const std::string& written, const std::string& who);

  // ---- Numbers ----
  // A plain number, a $reference or a ${...} expression; the default for an
  // absent, unreadable or non-finite value. name gets the parameter a plain
  // reference names.
  double evaluate(const char* text, double fallback, std::string* name = nullptr) const;
  double evaluate(const pugi::xml_attribute& attr, double fallback,
                  std::string* name = nullptr) const;
  // evaluate for a single-precision field: a value beyond the float range
  // reads as absent (the fallback) and leaves a note.
  double evaluateFloat(const pugi::xml_attribute& attr, double fallback,
                       std::string* name = nullptr);
  // One operand of an expression, advancing pos past it.
  double readOperand(const std::string& text, size_t& pos, double fallback) const;

  // ---- Positions ----
  // A WorldPosition, or a LanePosition through odrMap; point in map axes,
  // heading in radians counter-clockwise from east.
  bool positionToWorld(const pugi::xml_node& position, vec3& point, float& heading) const;
  // The nearest qualifying lane within 6 m outside it, in road order.
  bool snapToLane(vec3 point, float heading, LanePos& pos, bool& against, bool anyLane) const;

  // ---- Story ----
  bool readAction(const pugi::xml_node& action, ScenarioEvent& event, int32_t index, int32_t actor);
  bool readCondition(const pugi::xml_node& condition, ScenarioEvent& event, int32_t index);
  // The ByEntityCondition half of readCondition: fills c, false when it is
  // left out.
  bool readEntityCondition(const pugi::xml_node& byEntity, const ScenarioEvent& event,
                           ScenarioCondition& c, std::string& param);
  bool signalByName(int32_t id, uint32_t& node, uint32_t& road);

 private:
  void buildSignals();
};

// Reads the file onto the map. On success the Scenario receives the result;
// on failure it is untouched and error tells why. Notes are appended.
bool importOpenScenario(const Network& network, const GeoCache& cache, const std::string& path,
                        Scenario& scenario, std::vector<std::string>* notes, std::string* error);
// The walk over a loaded document; folder is where relative files are found.
bool readOscDocument(OscImport& im, const pugi::xml_document& doc, const std::string& folder,
                     std::string* error);
// The Environment element into the scenario's environment fields.
void readOscEnvironment(const pugi::xml_node& environment, ScenarioEnvironment& env);

// ---- The writer's own pieces ----
// Whether a story Event of the entity's maneuver group is an event the
// writer adds from its run: named and made as the writer makes them, down
// to its one action's name, kind and trigger. The simulator makes those by
// itself; any other event is the file's own, however it is named.
bool writerRunEvent(const pugi::xml_node& event, const std::string& entity);
// The lane change of the writer's lane-end event that an action of one of
// the entity's own events stands in for (a change the run went on with the
// actor's own): a visibility action that leaves the actor as it is, named as
// a lane-end event of the same group that is the writer's. Empty otherwise.
pugi::xml_node standInLaneEnd(const pugi::xml_node& action, const pugi::xml_node& group,
                              const std::string& entity);
// The note on the writer's pieces left out, followed by their names.
inline constexpr const char* kRunEventsLeftNote =
    "Events written from a run were left to the simulator, which makes them itself: ";

// ---- Helpers shared by the reader ----
// The text with every byte sequence that is not UTF-8 as U+FFFD.
std::string repairUtf8(const std::string& text);
// A number cut to an integer; nullopt when it is not finite or beyond 32 bits.
std::optional<int32_t> toInt32(double value);
// The note left for a number beyond the float range.
inline constexpr const char* kOversizedNumberNote =
    "A number beyond the editor's range (over 3.4e38) was read as absent.";

}  // namespace tarvane
