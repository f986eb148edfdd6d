#pragma once

// Small maps for the OpenDRIVE writer tests, built in code, and the export
// of one to text.

#include <string>

#include "geometry/geo_cache.h"
#include "geometry/geo_fixtures.h"
#include "model/enums.h"
#include "opendrive/odr_writer.h"

namespace tarvane {

// The document and stats of one export of the map, its cache built as the
// windowless commands build it.
struct OdrExportResult {
  std::string text;
  OdrStats stats;
};

inline OdrExportResult exportToText(const Network& net, int32_t revMinor = 6) {
  GeoCache cache = windowlessCache();
  cache.update(net);
  OdrExportResult r;
  OdrOptions options;
  options.revMinor = revMinor;
  r.text = openDriveText(net, cache, r.stats, options);
  return r;
}

// The 2-lane street with both driving lanes limited to 50 km/h.
inline Profile streetAt50() {
  Profile p = presetNamed("2-lane street");
  for (ProfileLane& lane : p.lanes)
    if (lane.type == LaneDriving) lane.speed = 50.0f;
  return p;
}

// A road from (0, 0, 0) through two control points that bends left and
// climbs, banked at a fixed 4 %, whose right lane widens by 0.5 m at 50 m
// and whose centre line turns dashed over [30, 60).
inline Network curvedBankedRoad() {
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f, 0.0f, 0.0f));
  const uint32_t b = net.addNode(vec3(90.0f, 6.0f, -60.0f));
  Profile p = streetAt50();
  p.addWidthPoint(2, 1, 30.0f, 0.0f, TaperSmooth);
  p.addWidthPoint(2, 1, 50.0f, 0.5f, TaperSmooth);
  p.setMarkSpan(2, 30.0f, 60.0f, MarkDashedWhite);
  const uint32_t id = net.addRoad(a, b, p);
  Road* road = net.findRoad(id);
  road->ctrl = {vec3(40.0f, 2.0f, 0.0f), vec3(75.0f, 4.0f, -25.0f)};
  road->bankMode = BankFixed;
  road->bank = 4.0f;
  return net;
}

}  // namespace tarvane
