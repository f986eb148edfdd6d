/*
 * Turns parsed JSON values into the plain numbers, strings, positions and points of the map model,
 * and writes such values back as JSON text. The read functions look a key up with jsonMember, give
 * the caller's default when it is missing, and otherwise hand the value to the converter for its
 * type. A value of the wrong kind, or a floating-point number out of range, leaves as a JSON
 * library exception, while integers out of range saturate. Nothing is kept between calls; the two
 * file-level constants are only read.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "files/json_internal.h"

namespace tarvane {

namespace {

// Shared empty results: functions that return a reference need something that outlives the call to
// refer to when there is no value.
const Json kNull;
const Json::array_t kNoElements;

// Being noreturn, it can end a switch default or a function that must return a value. 302 is the
// library's own id for a wrong type.
[[noreturn]] void failKind(const Json& v, const char* wanted) {
  throw Json::type_error::create(
      302, std::string("type must be ") + wanted + ", but is " + v.type_name(), &v);
}

// Worded like the parser's own overflow error, naming the key instead.
[[noreturn]] void failOverflow(const Json& v, const char* key) {
  // The library writes a non-finite number as null; name it instead.
  const double d = v.get<double>();
  const std::string text = std::isnan(d)   ? "nan"
                           : std::isinf(d) ? (d > 0 ? "inf" : "-inf")
                                           : v.dump();
  throw Json::out_of_range::create(
      406, std::string("number overflow reading \"") + key + "\": " + text, &v);
}

// Cuts toward zero and saturates into [lo, hi].
template <typename T>
T fromDouble(double d) {
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
  // NaN must go first: it compares false with both limits and would reach the cast, which is
  // undefined for it.
  if (std::isnan(d)) return 0;
  // Both limits of the 32-bit types are exact as doubles. For uint32_t, -1.5 gives 0 and 5e9 gives
  // 4294967295; for int32_t, -2.9 gives -2.
  if (d <= lo) return std::numeric_limits<T>::min();
  if (d >= hi) return std::numeric_limits<T>::max();
  return static_cast<T>(std::trunc(d));
}

// Each stored number kind is narrowed from its own 64-bit type, so large integers never pass
// through a double. Null and strings fail.
template <typename T>
T toInteger(const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_integer: {
      const int64_t i = v.get<int64_t>();
      // The clamp runs in 64 bits, before the cast, so -5 read as uint32_t gives 0 instead of
      // wrapping.
      return static_cast<T>(
          std::clamp<int64_t>(i, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
    case Json::value_t::number_unsigned: {
      const uint64_t u = v.get<uint64_t>();
      return static_cast<T>(std::min<uint64_t>(u, std::numeric_limits<T>::max()));
    }
    case Json::value_t::number_float:
      return fromDouble<T>(v.get<double>());
    case Json::value_t::boolean:
      return v.get<bool>() ? 1 : 0;
    default:
      failKind(v, "number");
  }
}

}  // namespace

// The pointer leads into obj, so it holds only while obj lives and the member stays in place.
const Json* jsonMember(const Json& obj, const char* key) {
  if (!obj.is_object())
    throw Json::type_error::create(306, std::string("cannot use value() with ") + obj.type_name(),
                                   &obj);
  // The key's length once, not at every comparison of the search.
  auto it = obj.find(std::string_view(key));
  return it == obj.end() ? nullptr : &*it;
}

// The converters treat the null differently: jsonI32 fails on it, while jsonF32 and jsonF64 return
// their fallback.
const Json& jsonRequired(const Json& obj, const char* key) {
  const Json* v = jsonMember(obj, key);
  return v ? *v : kNull;
}

const Json::array_t& jsonArray(const Json& v, bool strict) {
  if (v.is_array()) return v.get_ref<const Json::array_t&>();
  if (v.is_null() && !strict) return kNoElements;
  failKind(v, "array");
}

const Json::array_t& jsonList(const Json& obj, const char* key) {
  const Json* v = jsonMember(obj, key);
  return v ? jsonArray(*v) : kNoElements;
}

float jsonToFloat(const Json& v, float fallback) {
  switch (v.type()) {
    case Json::value_t::null:
      return fallback;
    case Json::value_t::number_float: {
      // Beyond the float range the conversion is undefined; take the infinity
      // the hardware would give.
      const double d = v.get<double>();
      if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
      if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
      return static_cast<float>(d);
    }
    case Json::value_t::number_integer:
      // Any 64-bit integer lies within the float range, so no range check is needed here, though
      // large ones are rounded.
      return static_cast<float>(v.get<int64_t>());
    case Json::value_t::number_unsigned:
      return static_cast<float>(v.get<uint64_t>());
    case Json::value_t::boolean:
      return v.get<bool>() ? 1.0f : 0.0f;
    default:
      failKind(v, "number");
  }
}

// Checking after the conversion catches what jsonToFloat turned into an infinity: 1e39 is a finite
// double but fails here.
float jsonF32(const Json& v, const char* key, float fallback) {
  const float f = jsonToFloat(v, fallback);
  if (!std::isfinite(f)) failOverflow(v, key);
  return f;
}

double jsonF64(const Json& v, const char* key, double fallback) {
  if (v.is_null()) return fallback;
  // Unlike jsonToFloat, this refuses booleans, which the library does not count as numbers.
  if (!v.is_number()) failKind(v, "number");
  const double d = v.get<double>();
  if (!std::isfinite(d)) failOverflow(v, key);
  return d;
}

int32_t jsonI32(const Json& v) { return toInteger<int32_t>(v); }
uint32_t jsonU32(const Json& v) { return toInteger<uint32_t>(v); }
bool jsonBool(const Json& v) { return v.get<bool>(); }
std::string jsonString(const Json& v) { return v.get<std::string>(); }

float readF32(const Json& obj, const char* key, float dflt) {
  const Json* v = jsonMember(obj, key);
  return v ? jsonF32(*v, key, dflt) : dflt;
}

double readF64(const Json& obj, const char* key, double dflt) {
  const Json* v = jsonMember(obj, key);
  return v ? jsonF64(*v, key, dflt) : dflt;
}

int32_t readI32(const Json& obj, const char* key, int32_t dflt) {
  const Json* v = jsonMember(obj, key);
  return v ? jsonI32(*v) : dflt;
}

// The default is clamped too, and lo must not exceed hi. With a range of 0 to 3, a stored 7 gives
// 3.
int32_t readClamped(const Json& obj, const char* key, int32_t dflt, int32_t lo, int32_t hi) {
  return std::clamp(readI32(obj, key, dflt), lo, hi);
}

uint32_t readU32(const Json& obj, const char* key, uint32_t dflt) {
  const Json* v = jsonMember(obj, key);
  return v ? jsonU32(*v) : dflt;
}

bool readBool(const Json& obj, const char* key, bool dflt) {
  const Json* v = jsonMember(obj, key);
  return v ? jsonBool(*v) : dflt;
}

std::string readString(const Json& obj, const char* key, const std::string& dflt) {
  const Json* v = jsonMember(obj, key);
  return v ? jsonString(*v) : dflt;
}

LanePos lanePosFromJson(const Json& v) {
  LanePos p;
  if (!v.is_object()) return p;
  p.lane = readI32(v, "lane", -1);
  p.lateral = readF32(v, "lateral", 0.0f);
  p.road = readU32(v, "road", 0);
  p.s = readF32(v, "s", 0.0f);
  return p;
}

Json lanePosToJson(const LanePos& p) {
  return Json{
      {"lane", p.lane}, {"lateral", f32ToJson(p.lateral)}, {"road", p.road}, {"s", f32ToJson(p.s)}};
}

vec3 vec3FromJson(const Json& v, const char* key) {
  vec3 p;
  p.z = jsonF32(v.at(2), key);
  p.y = jsonF32(v.at(1), key);
  p.x = jsonF32(v.at(0), key);
  return p;
}

Json vec3ToJson(vec3 p) { return Json::array({f32ToJson(p.x), f32ToJson(p.y), f32ToJson(p.z)}); }

std::string dumpJson(const Json& doc, int indent, bool strict) {
  return doc.dump(indent, ' ', false,
                  strict ? Json::error_handler_t::strict : Json::error_handler_t::replace);
}

void dumpJsonInto(std::string& out, const Json& value, int indent, bool strict, int level) {
  nlohmann::detail::serializer<Json> writer(
      nlohmann::detail::output_adapter<char, std::string>(out), ' ',
      strict ? Json::error_handler_t::strict : Json::error_handler_t::replace);
  // With indent 2 and level 3, nested members stand at 8 spaces and the closing bracket at 6. The
  // opening bracket gets no indentation, as it follows text already in out. A negative indent
  // turns line breaks off.
  writer.dump(value, indent >= 0, false, unsigned(std::max(indent, 0)),
              unsigned(std::max(indent, 0) * level));
}

}  // namespace tarvane
