#pragma once

// The `road` element, written from the road record with its lanes, objects
// and signals, and the signal heads the junctions add to a record.

#include <cstdint>
#include <string>
#include <vector>

#include "opendrive/odr_records.h"

namespace tarvane {

class XmlOut;

// s of a sign or head at a road's start or end: 1 m inside it, or the
// middle of a road shorter than 2 m, so that it never lies beyond the road.
double endSignalS(double length, bool atStart);

// One signal head 1 m inside the road's start or end; takes the next id of
// the counter and records it in the group's list.
OSignal& addSignalHead(ORoad& road, bool atStart, double t, const std::string& orientation,
                       const std::string& label, const std::string& group, const std::string& type,
                       double zOffset, double height, std::vector<int32_t>& groupSignals,
                       int32_t& signalCounter, OdrStats& stats);

// The whole `road` element, lanes included.
void writeRoad(XmlOut& xml, const ORoad& road);
// The same as a fragment of its own at the depth of a road in the document.
void writeRoad(std::string& out, const ORoad& road);
// One predecessor or successor element; nothing without an element type.
void writeLink(XmlOut& xml, const char* element, const OLink& link);

}  // namespace tarvane
