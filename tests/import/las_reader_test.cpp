/*
 * Checks readLas, which reads the points, colours, classes and coordinate system code of a LAS
 * file into a PointCloud. Most tests describe a file with LasBuild, turn it into bytes, sometimes
 * alter or cut those bytes, write them to a temporary folder and read them back. They cover
 * refused files, the differences between point formats, the projection records, files shorter than
 * their header claims and the thinning of large clouds. The last test reads real files from a
 * shared corpus and is skipped where that is absent.
 */
#include "import/las_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "import/underlay_fixtures.h"
#include "import/xodr_fixtures.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Every field follows from the index, so a misplaced read shows. Coordinates are the stored
// integers, before scale and offset: point 3 is (300, -150, 1003). Colours stay within 255, which
// the reader takes as 8-bit values. The record length is given apart from the format, so a test
// can make the two disagree.
LasBuild lasPoints(uint8_t minor, uint8_t format, uint16_t length, int n) {
  LasBuild b;
  b.minor = minor;
  b.format = format;
  b.recordLength = length;
  for (int i = 0; i < n; ++i)
    b.points.push_back({i * 100, -i * 50, 1000 + i, uint16_t(i * 3), uint8_t(2 + i % 3),
                        uint16_t(i), uint16_t(2 * i), uint16_t(255)});
  return b;
}

// WKT records end in a zero byte, which is part of the record's length.
std::vector<uint8_t> wktBody(const std::string& text) {
  std::vector<uint8_t> v(text.begin(), text.end());
  v.push_back(0);
  return v;
}

}  // namespace

TEST(LasReader, Refusals) {
  TempFolder t;
  auto bytesOf = [](std::vector<uint8_t> v) { return v; };
  std::vector<uint8_t> compressed = lasPoints(2, 3, 34, 2).bytes();
  // Byte 104 of the header is the point format; its top bit marks compressed points, so this is a
  // LAZ file under a .las name.
  compressed[104] |= 0x80;
  std::vector<uint8_t> format11 = lasPoints(2, 3, 34, 2).bytes();
  format11[104] = 11;
  LasBuild empty13 = lasPoints(3, 1, 28, 3);
  // Version 1.3 has no 64-bit count to fall back on, so a zero here means no points, although
  // three records follow.
  empty13.legacyCount = 0;
  // Several cases sit just past a limit: 226 bytes is one less than the smallest header of 227,
  // and 19 bytes is one less than a format 0 record. The short .LAZ file shows that the extension
  // is judged in either case, and before the header.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no file
    std::string message;
  } cases[] = {
      {"gone.las", {}, "cannot read "},
      {"short.las", bytesOf(std::vector<uint8_t>(226, 'L')), "not a LAS file"},
      {"short.LAZ", bytesOf(std::vector<uint8_t>(226, 'L')),
       "LAZ (compressed) is not supported: decompress it to .las (laszip -i in.laz -o out.las)"},
      {"text.las", bytesOf(std::vector<uint8_t>(400, 'x')), "not a LAS file"},
      {"renamed.las", compressed, "LAZ (compressed) is not supported: decompress it to .las"},
      {"format11.las", format11, "unsupported LAS point format 11"},
      {"short-record.las", lasPoints(2, 0, 19, 2).bytes(), "unsupported LAS point format 0"},
      {"legacy-zero-1.3.las", empty13.bytes(), "the LAS file has no points"},
      {"no-points.las", lasPoints(2, 3, 34, 0).bytes(), "the LAS file has no points"},
  };
  for (const auto& c : cases) {
    const std::string path = t / c.name;
    // The case without bytes writes nothing, so its path does not exist.
    if (!c.bytes.empty()) writeUnderlayBytes(path, c.bytes);
    PointCloud cloud;
    std::string error;
    EXPECT_FALSE(readLas(path, 0, cloud, &error)) << c.name;
    // This message ends in the path, which is known only at run time, so it is completed here.
    EXPECT_EQ(error, c.message == "cannot read " ? c.message + path + ": No such file or directory"
                                                 : c.message)
        << c.name;
  }
}

TEST(LasReader, FieldsByPointFormat) {
  TempFolder t;
  // 1.2 format 3 with 8-bit colours in the 16-bit fields.
  LasBuild f3 = lasPoints(2, 3, 34, 4);
  // With this scale and offset the stored x of 300 reads as 300 * 0.01 + 1000 = 1003.
  f3.scale = 0.01;
  f3.offset = 1000.0;
  // 1.4 format 6 whose legacy count is 0; the class sits in byte 16.
  LasBuild f6 = lasPoints(4, 6, 30, 4);
  f6.legacyCount = 0;
  // 1.0 format 1: flags in bits 5..7 of the class byte do not count.
  LasBuild f1 = lasPoints(0, 1, 28, 4);
  // Class 2 is stored as 0xe2 and must read back as 2.
  for (auto& p : f1.points) p.classByte |= 0xe0;
  // Format 7 with 16-bit colours: the high byte.
  LasBuild f7 = lasPoints(4, 7, 36, 4);
  // Red becomes 0xab, green 0x12 and blue 0xff.
  for (auto& p : f7.points) p.r = uint16_t(0xab00 + p.r), p.g = 0x1234, p.b = 0xffff;
  const struct {
    const char* name;
    LasBuild build;
    bool colours;
  } cases[] = {{"f3", f3, true}, {"f6", f6, false}, {"f1", f1, false}, {"f7", f7, true}};
  for (const auto& c : cases) {
    const std::string path = t / (std::string(c.name) + ".las");
    writeUnderlayBytes(path, c.build.bytes());
    PointCloud cloud;
    std::string error;
    ASSERT_TRUE(readLas(path, 0, cloud, &error)) << c.name << ": " << error;
    ASSERT_EQ(cloud.positions.size(), 4u) << c.name;
    // For f6 this can only come from the 64-bit count, as its legacy count is 0.
    EXPECT_EQ(cloud.totalPoints, 4u);
    EXPECT_EQ(cloud.hasColours, c.colours) << c.name;
    for (size_t i = 0; i < 4; ++i) {
      const auto& p = c.build.points[i];
      EXPECT_DOUBLE_EQ(cloud.positions[i].x, p.x * c.build.scale + c.build.offset) << c.name;
      EXPECT_DOUBLE_EQ(cloud.positions[i].y, p.y * c.build.scale + c.build.offset) << c.name;
      EXPECT_DOUBLE_EQ(cloud.positions[i].z, p.z * c.build.scale + c.build.offset) << c.name;
      EXPECT_EQ(cloud.intensities[i], p.intensity);
      // Up to format 5 the class has 5 bits and shares its byte with flags; from format 6 on it
      // fills the byte.
      EXPECT_EQ(cloud.classes[i], p.classByte & (c.build.format <= 5 ? 0x1f : 0xff)) << c.name;
      if (!c.colours) continue;
      // The choice is made for each value: 200 stays 200, while 0x1234 gives 0x12.
      const auto byte = [](uint16_t v) { return uint8_t(v <= 255 ? v : v >> 8); };
      EXPECT_EQ(cloud.colours[i * 3], byte(p.r)) << c.name;
      EXPECT_EQ(cloud.colours[i * 3 + 1], byte(p.g)) << c.name;
      EXPECT_EQ(cloud.colours[i * 3 + 2], byte(p.b)) << c.name;
    }
    EXPECT_EQ(cloud.colours.size(), c.colours ? 12u : 0u);
    EXPECT_DOUBLE_EQ(cloud.min.x, c.build.offset);
    EXPECT_DOUBLE_EQ(cloud.max.x, 300 * c.build.scale + c.build.offset);
    // Stored y falls as the index grows, so the minimum comes from the last point, not the first.
    EXPECT_DOUBLE_EQ(cloud.min.y, -150 * c.build.scale + c.build.offset);
  }
}

TEST(LasReader, CoordinateSystemRecords) {
  TempFolder t;
  // AUTHORITY entries are nested, and the code of the whole system is the outermost one, 25832.
  // The codes of the spheroid, datum, units and geographic system come before it and must not be
  // taken.
  const std::string utm32 =
      "PROJCS[\"ETRS89 / UTM zone 32N\",GEOGCS[\"ETRS89\",DATUM[\"European_Terrestrial_Reference_"
      "System_1989\",SPHEROID[\"GRS 1980\",6378137,298.257222101,AUTHORITY[\"EPSG\",\"7019\"]],"
      "AUTHORITY[\"EPSG\",\"6258\"]],PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],UNIT["
      "\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],AUTHORITY[\"EPSG\",\"4258\"]],"
      "PROJECTION[\"Transverse_Mercator\"],UNIT[\"metre\",1,AUTHORITY[\"EPSG\",\"9001\"]],"
      "AUTHORITY[\"EPSG\",\"25832\"]]";
  // A compound system whose last AUTHORITY is its vertical system's.
  const std::string compound = "COMPD_CS[\"x\"," + utm32 +
                               ",VERT_CS[\"NAVD88\",VERT_DATUM[\"d\",2005,AUTHORITY[\"EPSG\","
                               "\"5103\"]],UNIT[\"foot\",0.3048,AUTHORITY[\"EPSG\",\"9002\"]],"
                               "AUTHORITY[\"EPSG\",\"6360\"]]]";
  const struct {
    const char* name;
    std::function<void(LasBuild&)> records;
    int32_t epsg;
  } cases[] = {
      {"none", [](LasBuild&) {}, 0},
      {"projected key",
       [](LasBuild& b) {
         // Each key is four numbers: id, tag that holds the value, count, and value. Tag 0 means
         // the value is right here. Key 3072 is the projected system and 2048 the geographic one.
         b.addGeoKeys({1024, 0, 1, 1, 3072, 0, 1, 26910});
       },
       26910},
      {"user-defined projection, geographic 4326",
       [](LasBuild& b) {
         // 32767 stands for user-defined and is no code, so the reader falls back to the
         // geographic system.
         b.addGeoKeys({3072, 0, 1, 32767, 2048, 0, 1, 4326});
       },
       4326},
      {"user-defined both",
       [](LasBuild& b) {
         b.addGeoKeys({3072, 0, 1, 32767, 2048, 0, 1, 32767});
       },
       0},
      {"key in another tag",
       [](LasBuild& b) {
         // The first key keeps its value in tag 34737, so its last number is a position there and
         // not a code; the geographic key decides.
         b.addGeoKeys({3072, 34737, 1, 0, 2048, 0, 1, 4269});
       },
       4269},
      {"short key record",
       [](LasBuild& b) {
         // Three bytes cannot hold even the key directory's own header of 8.
         b.addVlr("LASF_Projection", 34735, {1, 0, 1});
       },
       0},
      {"WKT", [&](LasBuild& b) { b.addVlr("LASF_Projection", 2112, wktBody(utm32)); }, 25832},
      {"compound WKT", [&](LasBuild& b) { b.addVlr("LASF_Projection", 2112, wktBody(compound)); },
       25832},
      {"a later record wins",
       [&](LasBuild& b) {
         b.addGeoKeys({3072, 0, 1, 26910});
         b.addVlr("LASF_Projection", 2112, wktBody(utm32));
       },
       25832},
      {"other user", [](LasBuild& b) { b.addVlr("liblas", 34735, std::vector<uint8_t>(40, 1)); },
       0},
  };
  for (const auto& c : cases) {
    // Each case adds its records to a fresh build, so none are left over from the case before.
    LasBuild b = lasPoints(2, 3, 34, 2);
    c.records(b);
    const std::string path = t / "cs.las";
    writeUnderlayBytes(path, b.bytes());
    PointCloud cloud;
    ASSERT_TRUE(readLas(path, 0, cloud)) << c.name;
    EXPECT_EQ(cloud.epsg, c.epsg) << c.name;
  }
}

TEST(LasReader, CutFilesKeepWhatWasRead) {
  TempFolder t;
  LasBuild b = lasPoints(2, 3, 34, 10);
  b.addGeoKeys({3072, 0, 1, 26910});
  const std::vector<uint8_t> whole = b.bytes();
  // The point records are the last thing in the file, so taking off ten of 34 bytes gives the
  // offset of the first.
  const size_t points = whole.size() - 10 * 34;
  const struct {
    size_t length;
    bool ok;
    size_t kept;
  } cases[] = {
      {100, false, 0},                  // inside the header
      {240, false, 0},                  // inside the projection record: no points
      {points, false, 0},               // up to the first point
      {points + 33, false, 0},          // less than one whole record
      {points + 34 * 3 + 17, true, 3},  // three records and a half
      {whole.size() - 1, true, 9},
  };
  for (const auto& c : cases) {
    const std::string path = t / "cut.las";
    writeUnderlayBytes(path, std::vector<uint8_t>(whole.begin(), whole.begin() + long(c.length)));
    PointCloud cloud;
    std::string error;
    EXPECT_EQ(readLas(path, 0, cloud, &error), c.ok) << c.length;
    if (c.ok) {
      EXPECT_EQ(cloud.positions.size(), c.kept) << c.length;
      // The total stays at the header's count, even where only 3 or 9 records could be read.
      EXPECT_EQ(cloud.totalPoints, 10u);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(LasReader, DeclaredSizesBeyondTheFile) {
  TempFolder t;
  // Records of 65,535 bytes, 4 billion of them and a billion variable-length
  // records, in a file of a few hundred bytes.
  LasBuild b = lasPoints(2, 3, 34, 0);
  b.recordLength = 65535;
  b.legacyCount = 4000000000u;
  std::vector<uint8_t> bytes = b.bytes();
  const uint32_t vlrs = 1069128089;
  // Overwrites the header's count of variable-length records at offset 100.
  std::memcpy(bytes.data() + 100, &vlrs, 4);
  // After the 227-byte header only 173 bytes remain, far less than one record of 65,535, so the
  // reader must stop at the end of the file rather than trust the sizes.
  bytes.resize(400, 7);
  const std::string path = t / "claims.las";
  writeUnderlayBytes(path, bytes);
  PointCloud cloud;
  std::string error;
  EXPECT_FALSE(readLas(path, 2000000, cloud, &error));
  EXPECT_EQ(error, "the LAS file has no points");
}

TEST(LasReader, ThinsByAPlainStride) {
  TempFolder t;
  // The stride is points / maximum rounded up, and every stride-th point is kept from the first
  // on. 5,000,000 over 2,000,000 gives 3 and keeps 1,666,667; 10 over 4 gives 3 and keeps points
  // 0, 3, 6 and 9. A maximum of 0 sets no limit.
  const struct {
    uint32_t points;
    uint64_t maximum;
    size_t kept;
    uint64_t step;
  } cases[] = {
      {5000000, 2000000, 1666667, 3},
      {2000000, 2000000, 2000000, 1},
      {10, 0, 10, 1},
      {10, 4, 4, 3},
  };
  for (const auto& c : cases) {
    // Written record by record: the point's index in x.
    LasBuild b = lasPoints(2, 3, 34, 0);
    b.scale = 1.0;
    const std::string path = t / "many.las";
    {
      // The stream lives in a block of its own, so it is flushed and closed before readLas opens
      // the file.
      std::ofstream out(path, std::ios::binary);
      const auto head = b.header(c.points);
      out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
      std::vector<uint8_t> chunk;
      LasBuild::Point p;
      for (uint32_t i = 0; i < c.points; ++i) {
        p.x = int32_t(i);
        const auto r = b.record(p);
        chunk.insert(chunk.end(), r.begin(), r.end());
        // Records go out in pieces of about 1 MiB, as the largest file takes 170 MB. The second
        // condition writes the remainder after the last point.
        if (chunk.size() > (1 << 20) || i + 1 == c.points) {
          out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
          chunk.clear();
        }
      }
    }
    PointCloud cloud;
    ASSERT_TRUE(readLas(path, c.maximum, cloud)) << c.points;
    EXPECT_EQ(cloud.totalPoints, c.points);
    ASSERT_EQ(cloud.positions.size(), c.kept) << c.points;
    // The second point shows the stride, and the last shows that it held to the end: 1,666,666 * 3
    // = 4,999,998.
    for (size_t k : {size_t(0), size_t(1), c.kept - 1})
      EXPECT_EQ(cloud.positions[k].x, double(k * c.step)) << c.points << " point " << k;
    std::filesystem::remove(path);
  }
}

// A header that claims far more points than the file holds thins by what
// is there: a trillion claimed over a thousand real ones keeps a hundred.
TEST(LasReader, ThinsByThePointsTheFileHolds) {
  TempFolder t;
  LasBuild b = lasPoints(4, 3, 34, 0);
  b.scale = 1.0;
  // With the legacy count at 0, a version 1.4 file is counted by its 64-bit field.
  b.legacyCount = 0;
  b.count64 = 1000000000000u;
  for (int32_t i = 0; i < 1000; ++i) {
    LasBuild::Point p;
    p.x = i;
    b.points.push_back(p);
  }
  const std::string path = t / "claims.las";
  writeUnderlayBytes(path, b.bytes());
  PointCloud cloud;
  std::string error;
  ASSERT_TRUE(readLas(path, 100, cloud, &error)) << error;
  EXPECT_EQ(cloud.totalPoints, 1000000000000u);
  ASSERT_EQ(cloud.positions.size(), 100u);
  // 1000 points over a maximum of 100 give a stride of 10. A stride taken from the claimed
  // trillion would be ten billion and leave a single point.
  EXPECT_EQ(cloud.positions[1].x, 10.0);
  EXPECT_EQ(cloud.positions[99].x, 990.0);
}

TEST(LasReader, CorpusCoordinateSystems) {
  const std::filesystem::path corpus = sharedCorpus("las");
  if (corpus.empty()) GTEST_SKIP() << "../shared/corpus/las is not beside the checkout";
  // The horizontal system's code, never a unit's or a vertical system's.
  const struct {
    const char* file;
    int32_t epsg;
  } cases[] = {
      {"test_data_autzen_autzen-bmx-2010.las", 2991},  // compound, vertical 6360 last
      {"test_data_las_autzen_trim.las", 0},            // no code of its own, feet (9002) last
      {"test_data_autzen_autzen-utm.las", 26910},     {"test_data_las_test_epsg_4326.las", 4326},
      {"test_data_autzen_autzen-thin-srs.las", 0},  // user-defined keys
  };
  for (const auto& c : cases) {
    PointCloud cloud;
    std::string error;
    ASSERT_TRUE(readLas((corpus / c.file).string(), 0, cloud, &error)) << c.file << ": " << error;
    EXPECT_EQ(cloud.epsg, c.epsg) << c.file;
  }
}
