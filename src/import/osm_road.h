#pragma once

// What an OpenStreetMap way's tags say about its road: whether it is
// drivable, one-way, and the lanes and markings of its cross-section.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/profile.h"

namespace tarvane {

using OsmTags = std::map<std::string, std::string>;

struct OsmWay {
  int64_t id = 0;
  std::vector<int64_t> refs;  // node ids in document order
  OsmTags tags;
};

struct OsmHighwayClass {
  int32_t lanes = 1;  // per direction
  float laneWidth = 3.0f;
  bool sidewalks = false;
  bool shoulders = false;
  int32_t rank = 0;
};

// The tag's value; empty when absent (an empty value counts as absent).
const std::string& osmTag(const OsmTags& tags, const std::string& key);

// The row of a "highway" value; null for values outside the table, and for
// "service", "track" and "living_street" when minor roads are not allowed.
const OsmHighwayClass* osmHighwayClass(const std::string& value, bool minorAllowed);

// One-way by its "oneway" value, or by being a motorway or a motorway link.
bool osmOneWay(const OsmTags& tags, const OsmHighwayClass& cls);

// The leading decimal integer after blanks and a sign, as atoi reads it
// (0 when there are no digits), saturated to 32 bits.
int32_t osmLeadingInt(const std::string& text);

// Appends a lane with arrows, stop line and crosswalk on.
void osmAddLane(Profile& profile, int32_t type, float width, int32_t dir, float height);

// The cross-section of a way of that class: lanes from its lane tags (at
// least one driving lane, at most six each way), sidewalks from "sidewalk".
Profile osmRoadProfile(const OsmWay& way, const OsmHighwayClass& cls, bool oneWay);

// km/h of a "maxspeed" value: its leading number, times 1.609 for "mph";
// 0 when it does not start with a digit or is not finite.
double osmMaxspeed(const std::string& value);

}  // namespace tarvane
