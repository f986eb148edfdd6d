#pragma once

// JSON-typed pieces of the map document. Only files/*.cpp (and their tests)
// include this header, so the JSON library stays out of everyone else's
// compile.

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "model/lane_pos.h"
#include "model/network.h"
#include "model/profile.h"
#include "model/scenario.h"
#include "model/types.h"

namespace tarvane {

// The terrain grid a map file without one gets.
inline constexpr float kDefaultCell = 2.0f;
inline constexpr float kDefaultOrigin = -512.0f;

using Json = nlohmann::json;

// ---- Reading keys ----------------------------------------------------------
// Every failure throws the JSON library's own exception; the file boundary
// turns its text into the error message.

// The member, or null when the key is missing. Fails like the library's
// value() when obj is not an object.
const Json* jsonMember(const Json& obj, const char* key);
// The member, or a null value when the key is missing, so that a missing
// required key fails with the kind it was expected to have.
const Json& jsonRequired(const Json& obj, const char* key);
// The elements of an array; null gives none unless strict is set, any other
// kind fails.
const Json::array_t& jsonArray(const Json& v, bool strict = false);
// The list under a key: missing or null gives none.
const Json::array_t& jsonList(const Json& obj, const char* key);

// Single precision: any number or a boolean, converted as it stands (beyond
// the float range that is an infinity). Null gives the fallback, so maps
// saved with null for NaN before the writer stopped doing so still open.
float jsonToFloat(const Json& v, float fallback = 0.0f);
// Like jsonToFloat, but a value beyond the float range fails the read with
// a message naming `key`: an infinity would be written back as the key's
// default, silently changing the map.
float jsonF32(const Json& v, const char* key, float fallback = 0.0f);
// Double precision: numbers only, null gives the fallback; a value that is
// not finite fails, naming `key`.
double jsonF64(const Json& v, const char* key, double fallback = 0.0);
// Integers: any number or a boolean; a fraction is cut toward zero and a
// value beyond the type's range saturates (a float cast would be undefined).
int32_t jsonI32(const Json& v);
uint32_t jsonU32(const Json& v);
bool jsonBool(const Json& v);
std::string jsonString(const Json& v);

float readF32(const Json& obj, const char* key, float dflt);
double readF64(const Json& obj, const char* key, double dflt);
int32_t readI32(const Json& obj, const char* key, int32_t dflt);
int32_t readClamped(const Json& obj, const char* key, int32_t dflt, int32_t lo, int32_t hi);
uint32_t readU32(const Json& obj, const char* key, uint32_t dflt);
bool readBool(const Json& obj, const char* key, bool dflt);
std::string readString(const Json& obj, const char* key, const std::string& dflt);

// ---- Writing values --------------------------------------------------------

// The double value of the float, as the library writes it. A value that is
// not finite would be written as null, which no reader takes: it is written
// as `dflt`, the reader's default for its key (0 where there is none).
inline Json f32ToJson(float v, float dflt = 0.0f) {
  return Json(static_cast<double>(std::isfinite(v) ? v : dflt));
}
inline Json f64ToJson(double v, double dflt = 0.0) { return Json(std::isfinite(v) ? v : dflt); }

// ---- Shared objects --------------------------------------------------------

// A value that is not an object gives the defaults; a key of the wrong kind fails.
LanePos lanePosFromJson(const Json& v);
Json lanePosToJson(const LanePos& p);
// Reads elements 2, 1, 0 in that order, so a short array names index 2 (or
// 1); `key` is the point's key for the message of a number out of range.
vec3 vec3FromJson(const Json& v, const char* key);
Json vec3ToJson(vec3 p);

// Text of a document: indent -1 compact, else that many spaces a level;
// texts as UTF-8. Strict fails on text that is not UTF-8 (type error 316);
// otherwise such bytes become U+FFFD.
std::string dumpJson(const Json& doc, int indent, bool strict);
// dumpJson of a value standing at the given depth of a document, appended
// to out: a member's text written in place, as the whole document's dump
// would write it there.
void dumpJsonInto(std::string& out, const Json& value, int indent, bool strict, int level);

// ---- Lane profiles ---------------------------------------------------------

// The LaneType row of a name; Driving for a name in no row.
int32_t laneTypeIndex(std::string_view name);

Json profileToJson(const Profile& profile);
// Clamps enumerations and drops per-boundary lists of the wrong length.
Profile profileFromJson(const Json& v);

// ---- Scenarios -------------------------------------------------------------

// Writes each action's own keys only for that action.
Json scenarioToJson(const Scenario& scenario);
// References are taken as read; enumerations are clamped.
Scenario scenarioFromJson(const Json& v);

// ---- Map documents ---------------------------------------------------------

// The JunctionControl of a label; Priority for a label of none.
int32_t junctionControlFromLabel(std::string_view label);

// `terrain` includes the height and water arrays as Base64.
Json mapToJson(const Network& net, bool terrain);
// The text of mapToJson's document, as dumpJson writes it.
std::string mapToJsonDump(const Network& net, bool terrain, int indent, bool strict);
// Reads into a fresh map and moves it into `target` only when the whole
// document was read; otherwise writes the library's message to `error`.
// `inputBytes`, the size of the text read, sets how many piers the roads
// of an older map may be given.
bool mapFromJson(Network& target, const Json& doc, std::string* error, size_t inputBytes = 0);
// The same for a document's text, with the same result and message as a
// parse followed by mapFromJson, in a fraction of the memory on large maps.
bool mapFromJsonChars(Network& target, const char* text, size_t size, std::string* error);

}  // namespace tarvane
