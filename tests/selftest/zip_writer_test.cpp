/*
 * Checks the zip writer from outside: archives are read back through their central directory by
 * readZip, by Python's zipfile, and against checksums computed by zlib. The other tests drive it
 * into refusals, by count, by size, by a file too large and by targets that cannot be written.
 * Entries are added first and the archive is produced from them afterwards, as a file with write
 * or in memory with bytes.
 */
#include "selftest/zip_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "zip_reading.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

// A checksum from zlib, independent of the writer's own. The length is narrowed to uInt, which is
// enough for the short texts used here.
uint32_t zlibCrc(const std::string& data) {
  return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

TEST(ZipWriter, EntriesAreStoredWithUtf8NamesAndTheirCrc) {
  TempFolder t;
  ZipWriter zip;
  ASSERT_TRUE(zip.addEntry("Grüße 地図.txt", "Grüße aus 地図\n"));
  ASSERT_TRUE(zip.addEntry("empty/nothing.bin", ""));
  ASSERT_TRUE(zip.addEntry("check.txt", "123456789"));
  std::string error;
  ASSERT_TRUE(zip.write(t / "a.zip", &error)) << error;
  const std::vector<ReadZipEntry> entries = readZip(fileBytes(t / "a.zip"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "Grüße 地図.txt");
  EXPECT_EQ(entries[0].data, "Grüße aus 地図\n");
  EXPECT_EQ(entries[1].data, "");
  // The published check value of CRC-32.
  EXPECT_EQ(entries[2].crc, 0xCBF43926u);
  for (const ReadZipEntry& e : entries) {
    SCOPED_TRACE(e.name);
    // Bit 11 of the flags, 0x0800, marks the name as UTF-8; without it a reader may take the bytes
    // for an older code page. Method 0 means stored, so the data in the archive are the bytes that
    // went in.
    EXPECT_EQ(e.flags, 0x0800);
    EXPECT_EQ(e.method, 0);
    EXPECT_EQ(e.crc, zlibCrc(e.data));
  }
}

TEST(ZipWriter, PythonReadsUnicodeNamesAndCrcs) {
  TempFolder t;
  ZipWriter zip;
  ASSERT_TRUE(zip.addEntry("Grüße 地図.txt", "Grüße aus 地図\n"));
  ASSERT_TRUE(zip.addEntry("b/second.txt", std::string(1000, 'x')));
  const std::string archive = t / "Grüße.zip";
  ASSERT_TRUE(zip.write(archive, nullptr));
  // testzip returns None when no entry has a bad checksum, and a failing assert makes Python exit
  // with a code other than 0. The lengths printed are in bytes: the first text has 7 for its first
  // word, 1 for the space, 3 and 1 for "aus" and a space, 6 for the two characters and 1 for the
  // line end, 19 together.
  const std::string script =
      "import sys, zipfile, zlib\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "    d = z.read(i)\n"
      "    assert zlib.crc32(d) == i.CRC\n"
      "    print(i.filename, hex(i.flag_bits), len(d))\n";
  const ToolRun run = runTool({"/usr/bin/python3", "-c", script, archive});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "Grüße 地図.txt 0x800 19\nb/second.txt 0x800 1000\n");
  const ToolRun test = runTool({"/usr/bin/python3", "-m", "zipfile", "-t", archive});
  EXPECT_EQ(test.code, 0) << test.out << test.err;
}

TEST(ZipWriter, StopsTakingEntriesAtTheFormatsLimits) {
  struct Case {
    const char* what;
    uint64_t maxBytes;
    size_t maxEntries;
    std::vector<std::string> kept;
  };
  // Each entry of n name bytes and d data bytes takes 76 + 2n + d bytes
  // beside the 22 of the end record.
  const std::vector<Case> cases = {
      {"room for all", 0xFFFFFFFFull, 0xFFFF, {"a", "big", "c"}},
      {"two entries at most", 0xFFFFFFFFull, 2, {"a", "big"}},
      // The big one passes the byte limit: the small one after it is not
      // taken either, so the archive holds a leading part.
      {"bytes run out", 22 + 78 + 82 + 999, 0xFFFF, {"a"}},
  };
  // In the last case "a" takes 78 bytes and "big" would take 76 + 6 + 1000 = 1082. With the 22 of
  // the end record that makes 1182, one more than the limit of 1181. "c" with its 78 would still
  // fit, but is refused once "big" has been.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipWriter zip;
    zip.maxBytes = c.maxBytes;
    zip.maxEntries = c.maxEntries;
    zip.addEntry("a", "");
    zip.addEntry("big", std::string(1000, 'b'));
    zip.addEntry("c", "");
    std::vector<std::string> names;
    for (const ZipEntry& e : zip.entries()) names.push_back(e.name);
    EXPECT_EQ(names, c.kept);
    // Reaching a limit exactly is not told apart here: full is expected as soon as one of the
    // three entries was turned away.
    EXPECT_EQ(zip.full(), c.kept.size() < 3);
    const std::string bytes = zip.bytes(0, 0);
    EXPECT_LE(bytes.size(), c.maxBytes);
    EXPECT_EQ(zipNames(readZip(bytes)), c.kept);
  }
}

TEST(ZipWriter, AFileThatDoesNotFitIsNotRead) {
  TempFolder t;
  const std::string big = t / "big.bin";
  { std::ofstream(big) << std::string(5000, 'z'); }
  ZipWriter zip;
  // Room for 2000 bytes of entries, while this file would need 76 + 14 + 5000 = 5090.
  zip.maxBytes = 22 + 2000;
  EXPECT_FALSE(zip.addFile("big.bin", big));
  EXPECT_FALSE(zip.addFile("missing.bin", t / "missing.bin"));
  EXPECT_TRUE(zip.entries().empty());
}

TEST(ZipWriter, AnUnwritableTargetFailsAndLeavesTheOldArchive) {
  TempFolder t;
  const std::string kept = t.file("kept.zip", "old archive");
  const std::string folder = t.folder("a folder.zip");
  const std::string readOnly = t.folder("read-only");
  chmod(readOnly.c_str(), 0500);
  // Two targets fail for any user: one has no parent folder, the other is the name of an existing
  // folder.
  std::vector<std::string> targets = {t / "missing/folder/c.zip", folder};
  // The superuser writes anywhere.
  if (geteuid() != 0) targets.push_back(readOnly + "/c.zip");
  ZipWriter zip;
  zip.addEntry("report.txt", "text");
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    std::string error;
    EXPECT_FALSE(zip.write(target, &error));
    EXPECT_EQ(error, "cannot write " + target);
  }
  // The folder becomes writable again before the TempFolder goes out of scope.
  chmod(readOnly.c_str(), 0700);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(fileBytes(kept), "old archive");
}

}  // namespace
}  // namespace tarvane
