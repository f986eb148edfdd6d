#pragma once

// The Georeference window's own state and the geometry of the viewport's
// north arrow and scale bar, without a window.

#include <cstdint>
#include <string>

#include "model/types.h"

namespace tarvane {

inline constexpr float kOriginStatusSeconds = 4.0f;

// The Convert section's typed values; not saved with the map. Kept across
// documents.
struct GeoreferencePanel {
  double convLat = 0.0;
  double convLon = 0.0;
  double convEasting = 0.0;
  double convNorthing = 0.0;
};

// Screen pixels of the arrow and the bar in the viewport's bottom-right corner.
struct NorthArrow {
  vec2 anchor{0.0f};        // the bar's right end
  vec2 centre{0.0f};        // the arrow's middle
  vec2 north{0.0f, -1.0f};  // unit screen direction of north
  bool bar = false;
  float pixelsPerMetre = 0.0f;
  float metres = 1.0f;  // the bar's length on the ground
  std::string label;
};

// The longest round length (1, 2, 5 .. 10000 m) at most 120 px long.
float scaleBarMetres(float pixelsPerMetre);
// "%.0f km" from 1000 m, else "%.0f m".
std::string scaleBarLabel(float metres);

class Editor;

NorthArrow northArrow(const Editor& editor);

// The georeference's values the window edits (network.geoOrigin).
enum GeoValue : int32_t {
  GeoValid,      // 0 or 1
  GeoLatitude,   // clamped to +-84 deg
  GeoLongitude,  // clamped to +-180 deg
  GeoSystem,     // the projected system's kind
  GeoUtmZone,    // clamped to 0..60 (0: automatic)
  GeoUtmSouth,   // 0 or 1
  GeoNorth,
  GeoScale,  // at least 1e-6
  GeoDatum,  // the vertical datum's kind
  GeoHeight0,
};

// Sets one value of the georeference: an undo step unless fieldStep (the
// field's own step, taken when it became active).
void setGeoValue(Editor& editor, GeoValue which, double value, bool fieldStep);

}  // namespace tarvane
