// Public OpenDRIVE files of other projects: each reads or is refused with a
// message, and what reads evaluates everywhere.
#include <gtest/gtest.h>

#include <cmath>

#include "import/xodr_map.h"
#include "xodr_fixtures.h"

using namespace tarvane;

// A refusal counts as a pass only as an XodrError with a text; another exception fails the test.
TEST(XodrCorpus, EveryFileReadsOrThrows) {
  const std::filesystem::path corpus = sharedCorpus("opendrive");
  if (corpus.empty()) GTEST_SKIP() << "../shared/corpus/opendrive is not beside the checkout";
  int read = 0, roads = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".xodr") continue;
    XodrMap map;
    try {
      map = readXodrFile(entry.path().string());
    } catch (const XodrError& e) {
      EXPECT_NE(std::string(e.what()), "") << entry.path();
      continue;
    }
    ++read;
    for (const auto& [id, road] : map.roads) {
      ++roads;
      EXPECT_TRUE(std::isfinite(road.length)) << entry.path().filename() << " road " << id;
      // Eleven stations from start to end, so a 50 m road is tried every 5 m. The last one needs
      // sectionAt to count the road's end as part of its last section.
      for (int i = 0; i <= 10; ++i) {
        const double s = road.length * i / 10.0;
        const XodrPoint p = surfacePoint(road, s, 1.0);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            << entry.path().filename() << " road " << id << " s " << s;
        EXPECT_NE(road.sectionAt(s), nullptr) << entry.path().filename() << " road " << id;
      }
    }
  }
  // Refused files are skipped above, so without these totals a reader that refused everything
  // would pass.
  EXPECT_EQ(read, 20);
  EXPECT_GT(roads, 100);
}
