// The editor draws each roundabout's mouths where the OpenDRIVE file puts
// them, planning them once a drag lets go.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "opendrive/odr_writer.h"
#include "support/shape_maps.h"

using namespace tarvane;

namespace {

// Each road's drawn surface ends by id.
std::map<uint32_t, std::pair<float, float>> drawnEnds(const GeoCache& cache) {
  std::map<uint32_t, std::pair<float, float>> ends;
  for (const auto& [id, geo] : cache.roads) ends[id] = {geo.startSetback, geo.endSetback};
  return ends;
}

TEST(RoundaboutMouths, TheEditorDrawsTheWrittenMouthsOnceTheButtonLetsGo) {
  Editor editor{nullptr};
  editor.network = shapeMap(ShapeFamily::Roundabout, 23);
  editor.geoCache.gpuUpload = false;
  editor.geoCache.allDirty = true;
  updateGeometry(editor, true);
  const auto unplanned = drawnEnds(editor.geoCache);
  updateGeometry(editor, false);
  const auto planned = drawnEnds(editor.geoCache);
  EXPECT_NE(planned, unplanned) << "a crowded mouth moves out along its arm";

  // What a cache planned for the export draws and writes.
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(editor.network);
  EXPECT_EQ(drawnEnds(cache), planned);
  OdrStats stats;
  openDriveText(editor.network, editor.geoCache, stats);
  for (const auto& [id, ref] : stats.roadMap) {
    const RoadGeo& geo = *editor.geoCache.findRoad(id);
    EXPECT_NEAR(ref.sOffset, geo.startSetback, 0.1) << id;
    EXPECT_NEAR(ref.end, geo.curve.length - geo.endSetback, 0.1) << id;
  }

  // A road away from the roundabout changes: its plan stays as it is.
  const uint32_t far = editor.network.addRoad(editor.network.addNode(vec3(0.0f, 0.0f, -400.0f)),
                                              editor.network.addNode(vec3(80.0f, 0.0f, -400.0f)),
                                              editor.network.roads.front().profile);
  editor.markRoadDirty(far);
  updateGeometry(editor, false);
  auto after = drawnEnds(editor.geoCache);
  after.erase(far);
  EXPECT_EQ(after, planned);
}

}  // namespace
