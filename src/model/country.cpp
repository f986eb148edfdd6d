#include "model/country.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "model/enums.h"

namespace tarvane {

namespace {

constexpr float kKmPerMile = 1.609344f;
constexpr float kMphPerMs = 2.2369363f;
constexpr float kKmhPerMs = 3.6f;

// Row of the current country. An index into the constant table rather than
// the code text: the interface thread sets it while background tasks
// (export, autosave) convert speeds, and an index can be read atomically.
std::atomic<int32_t> currentRow{0};

int32_t rowOf(const std::string& code) {
  const std::vector<Country>& table = countryTable();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].code == code) return int32_t(i);
  return 0;
}

int32_t yellowCounterpart(int32_t mark) {
  switch (mark) {
    case MarkSolidWhite:
      return MarkSolidYellow;
    case MarkDashedWhite:
    case MarkShortDashWhite:
      return MarkDashedYellow;
    case MarkDoubleWhite:
      return MarkDoubleYellow;
    case MarkSolidDashedWhite:
      return MarkSolidDashedYellow;
    case MarkDashedSolidWhite:
      return MarkDashedSolidYellow;
    default:
      return mark;
  }
}

}  // namespace

const std::vector<Country>& countryTable() {
  static const std::vector<Country> table = {
      {"", "Germany / Austria", false, false, 3.25f, false},
      {"US", "United States (MUTCD)", false, true, 3.65f, true},
      {"GB", "United Kingdom", true, true, 3.65f, false},
      {"JP", "Japan", true, false, 3.25f, false},
  };
  return table;
}

const Country& findCountry(const std::string& code) { return countryTable()[size_t(rowOf(code))]; }

void setCurrentCountry(const std::string& code) {
  // Called every frame: store only a change, so readers see no steady writes.
  const int32_t row = rowOf(code);
  if (currentRow.load(std::memory_order_relaxed) != row)
    currentRow.store(row, std::memory_order_relaxed);
}

const Country& currentCountry() {
  return countryTable()[size_t(currentRow.load(std::memory_order_relaxed))];
}

float kmhToDisplayFor(float kmh, const Country& country) {
  return country.usesMph ? kmh / kKmPerMile : kmh;
}

float displayToKmhFor(float value, const Country& country) {
  return country.usesMph ? value * kKmPerMile : value;
}

float kmhToDisplay(float kmh) { return kmhToDisplayFor(kmh, currentCountry()); }

float displayToKmh(float value) { return displayToKmhFor(value, currentCountry()); }

float msToDisplayFactor() { return currentCountry().usesMph ? kMphPerMs : kKmhPerMs; }

float msToDisplay(float ms) { return ms * msToDisplayFactor(); }

const char* speedUnitName(const Country& country) { return country.usesMph ? "mph" : "km/h"; }

std::string withSpeedUnit(const std::string& text) {
  if (!currentCountry().usesMph) return text;
  std::string out = text;
  size_t at = 0;
  while ((at = out.find("km/h", at)) != std::string::npos) {
    out.replace(at, 4, "mph");
    at += 3;
  }
  return out;
}

Profile adaptProfileToCountry(const Profile& profile, const Country& country) {
  Profile p = profile;
  if (country.drivesLeft) {
    // Mirror the cross-section but keep each lane's direction, so traffic
    // along the road ends up on the left.
    p.reverse();
    for (ProfileLane& lane : p.lanes) lane.dir = -lane.dir;
  }
  for (ProfileLane& lane : p.lanes)
    if (lane.type == LaneDriving && lane.width >= 2.75f && lane.width <= 4.0f)
      lane.width = country.laneWidth;
  if (country.yellowCentre) {
    for (size_t i = 1; i < p.lanes.size() && i < p.marks.size(); ++i) {
      const ProfileLane& l = p.lanes[i - 1];
      const ProfileLane& r = p.lanes[i];
      if (l.isDrivable() && r.isDrivable() && l.dir != r.dir)
        p.marks[i] = yellowCounterpart(p.marks[i]);
    }
  }
  p.fitToLanes();
  return p;
}

}  // namespace tarvane
