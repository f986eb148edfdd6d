// The editor draws each roundabout's mouths where the OpenDRIVE file puts
// them, planning them once a drag lets go.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "opendrive/odr_inspector.h"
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

// The editor on the seeded roundabout whose crowded arms' mouths move out,
// everything to be built.
void onCrowdedRoundabout(Editor& editor) {
  editor.network = shapeMap(ShapeFamily::Roundabout, 23);
  editor.geoCache.gpuUpload = false;
  editor.geoCache.allDirty = true;
}

TEST(RoundaboutMouths, TheEditorDrawsTheWrittenMouthsOnceTheButtonLetsGo) {
  Editor editor{nullptr};
  onCrowdedRoundabout(editor);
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

// The frame in which the Inspector changed a roundabout and the OpenDRIVE
// inspector's export falls due: the inspector is drawn before the frame's
// geometry upkeep, so its update takes the marks and the upkeep finds
// nothing to rebuild. The view draws the planned mouths all the same, the
// ones the inspector's file has, as a new cache draws them.
TEST(RoundaboutMouths, AnInspectorExportBeforeTheUpkeepDrawsThePlannedMouths) {
  Editor editor{nullptr};
  onCrowdedRoundabout(editor);
  updateGeometry(editor, false);
  const uint32_t centre = roundaboutNode(editor.network);
  ASSERT_NE(centre, 0u);

  // The Inspector widens the ring; the inspector window exports first.
  editor.network.findNode(centre)->roundaboutRadius += 2.0f;
  for (const uint32_t road : editor.network.roadsAtNode(centre)) editor.markRoadDirty(road);
  OdrInspector inspector;
  ASSERT_TRUE(odrExportDue(inspector, editor.editCounter, 10.0, false));
  reexportOdr(inspector, editor.network, editor.geoCache, editor.editCounter, 10.0);
  ASSERT_TRUE(inspector.map) << inspector.error;
  updateGeometry(editor, false);

  GeoCache fresh;
  fresh.gpuUpload = false;
  fresh.update(editor.network);
  const auto drawn = drawnEnds(editor.geoCache);
  EXPECT_EQ(drawn, drawnEnds(fresh));
  int32_t moved = 0;
  for (const auto& [id, ref] : inspector.stats.roadMap) {
    const RoadGeo& geo = *editor.geoCache.findRoad(id);
    EXPECT_NEAR(ref.sOffset, geo.startSetback, 0.1) << "start of road " << id;
    EXPECT_NEAR(ref.end, geo.curve.length - geo.endSetback, 0.1) << "end of road " << id;
    if (ref.cutStart > 0.0 || ref.cutEnd > 0.0) ++moved;
  }
  EXPECT_GT(moved, 0) << "a crowded mouth moves out along its arm";
}

}  // namespace
