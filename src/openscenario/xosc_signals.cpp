/*
 * Writes the traffic signal plans of exported junctions as scenario XML. trafficSignalsXml walks
 * controllers, phases and signals, and lampStates turns each named state into lamp texts, red lamp
 * first.
 */
#include "openscenario/xosc_signals.h"

#include "export/xml_text.h"
#include "opendrive/odr_text.h"

namespace tarvane {

std::string lampStates(const std::string& state, int32_t lamps) {
  // A head of two has no amber lamp, so every state with yellow in it lights red there.
  const bool two = lamps == 2;
  if (state == "green") return two ? "off;on" : "off;off;on";
  if (state == "yellow") return two ? "on;off" : "off;on;off";
  if (state == "red;yellow") return two ? "on;off" : "on;on;off";
  if (state == "yellow flashing") return two ? "on;off" : "off;flashing;off";
  if (state == "off") return two ? "off;off" : "off;off;off";
  return two ? "on;off" : "on;off;off";
}

std::string trafficSignalsXml(const std::vector<OdrController>& controllers) {
  std::string out;
  if (controllers.empty()) return out;
  XmlOut xml(out, &appendOdrNumber, 2);
  xml.open("TrafficSignals");
  for (const OdrController& c : controllers) {
    xml.open("TrafficSignalController")
        .attr("name", "junction_" + std::to_string(c.junction))
        .attr("delay", c.offset);
    int32_t counter = 0;
    for (const OdrPhase& phase : c.phases) {
      // Written this way round, the test also skips a NaN duration.
      if (!(phase.duration > 0.0)) continue;
      // Names become references in actions, so they are made plain rather than escaped.
      std::string name = phase.name.empty() ? "stage" + std::to_string(counter) : phase.name;
      for (char& ch : name)
        if (ch == '"' || ch == '&' || ch == '<' || ch == '>') ch = '_';
      xml.open("Phase").attr("name", name).attr("duration", phase.duration);
      for (size_t j = 0; j < c.signalIds.size(); ++j) {
        // Short lists are filled up with a red state and a head of three.
        const std::string state = j < phase.states.size() ? phase.states[j] : "red";
        const int32_t lamps = j < c.lamps.size() ? c.lamps[j] : 3;
        xml.open("TrafficSignalState")
            .attr("trafficSignalId", c.signalIds[j])
            .attr("state", lampStates(state, lamps))
            .close();
      }
      xml.close();
      ++counter;
    }
    xml.close();
  }
  xml.close();
  return out;
}

}  // namespace tarvane
