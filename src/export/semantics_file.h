#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "model/types.h"

namespace tarvane {

class Network;
class ReplacingFile;
struct GeoCache;

// The perception ground truth of a map as one ".semantics.json" document:
// label tables, georeference, roads and lanes, marking entities, signs,
// signalised junctions, barriers, placed models, terrain and water,
// written as it is made into a temporary file that replaces the old one
// when whole. On failure the error gets
// "cannot write " + path, or the JSON library's text for text it cannot
// write (bytes that are not UTF-8); the old file stays whole.
bool exportSemantics(const Network& network, const GeoCache& cache, const std::string& path,
                     std::string* error = nullptr);

// exportSemantics without the commit: the document streamed into `out`,
// which the caller commits; on a JSON library error `out` is abandoned and
// the error gets its text. The long lists are written on the cache's
// threads (GeoCache::threads) less spareThreads, at least one: a caller
// that works on meanwhile keeps cores for itself.
bool streamSemantics(const Network& network, const GeoCache& cache, ReplacingFile& out,
                     std::string* error = nullptr, int32_t spareThreads = 0);

// The document's text, as the JSON library's dump(1) of it would be; throws
// the JSON library's exception
// for text that is not UTF-8.
std::string semanticsText(const Network& network, const GeoCache& cache);

// [x, y, z], each rounded to the millimetre in single precision (halves away
// from 0, so within half a millimetre of 0 keeps the sign of the input).
nlohmann::json vec3Json(vec3 p);

// Appends one placed catalogue model to the objects array; nothing for an
// index outside the catalogue. placement is column-major, model to world.
void writeObjectEntity(nlohmann::json& objects, int32_t catalogueIndex, const glm::mat4& placement,
                       const char* source);

}  // namespace tarvane
