#pragma once

// Nodes, roads and piers read straight from the recorded events of their objects,
// for objects in the form the program writes. Anything else (a key of an
// unexpected kind, a value out of range, a list the quick reader does not
// take) makes it give up, and the caller reads the object through the JSON
// library as always: that reader names faults and takes every form, and
// both give the same record wherever the quick one succeeds.

#include "files/json_tape.h"
#include "model/network.h"

namespace tarvane {

// The records the library's reader makes of objects holding only the keys
// it requires: every other key's default, from the one place that says it.
struct QuickDefaults {
  Node node;
  Road road;
  ProfileLane lane;
};

// False when the object at the start of the tape is not one the quick
// reader takes; `out` is then unspecified.
bool quickNode(const JsonTape& tape, const QuickDefaults& defaults, Node& out);
// `pillars` receives the old per-road pier switch (on unless set off).
bool quickRoad(const JsonTape& tape, const QuickDefaults& defaults, Road& out, bool& pillars);
bool quickPier(const JsonTape& tape, Pier& out);

}  // namespace tarvane
