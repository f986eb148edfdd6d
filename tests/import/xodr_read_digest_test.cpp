// The whole read model of checked-in files, every field and note, pinned by
// a digest: a faster reader must read them exactly as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "import/xodr_map.h"
#include "support/sha256.h"
#include "support/temp_folder.h"
#include "xodr_fixtures.h"

using namespace tarvane;

namespace {

// Every field as text; numbers bit-exact.
struct ModelText {
  // The text grows in the order of the calls below and readDigest hashes it whole, so the order of
  // the puts, their key names and the blanks between them are part of the pinned digests. Moving
  // one put changes the digest of any model that reaches it.
  std::string out;

  // %a writes the double in hexadecimal, so no bit is lost to decimal rounding: 0.5 comes out as
  // 0x1p-1 with glibc, and two neighbouring doubles give different text. A NaN is written just as
  // nan or -nan, whatever its payload. The C standard leaves the choice of the leading digit to
  // the library, so the digests also rest on that form.
  void put(const char* key, double v) {
    char b[64];
    std::snprintf(b, sizeof b, " %s=%a", key, v);
    out += b;
  }
  // Callers cast enums, flags and 32-bit integers to int64_t themselves. An int32_t or a bool
  // passed as it is would convert equally well to this overload and to the double one, and the
  // call would not compile.
  void put(const char* key, int64_t v) { out += std::string(" ") + key + "=" + std::to_string(v); }
  // The quotes keep an empty string visible as name="" and show blanks at either end of a value,
  // so a reader that trims or drops text gives another digest.
  void put(const char* key, const std::string& v) {
    out += std::string(" ") + key + "=\"" + v + "\"";
  }
  // An absent number is written as none, which keeps it apart from a 0 that was really read. The
  // cast picks the int64_t overload; a bare int32_t would be ambiguous.
  void put(const char* key, const std::optional<int32_t>& v) {
    if (v)
      put(key, int64_t(*v));
    else
      out += std::string(" ") + key + "=none";
  }
  // The line break comes before the word, so the puts that follow stay on the line of the record
  // they belong to, and the whole text begins with an empty line.
  void line(const char* what) { out += std::string("\n") + what; }

  // An empty list writes nothing at all. The record's name is repeated on the line of each
  // polynomial, so the same numbers moved from one profile to another, say from elevation to
  // superelevation, change the text.
  void polys(const char* what, const std::vector<XodrPoly>& v) {
    for (const XodrPoly& p : v) {
      line(what);
      put("s", p.s), put("a", p.a), put("b", p.b), put("c", p.c), put("d", p.d);
    }
  }
  // The enums go in as their numbers: giving the enumerators another order changes the digests
  // though the reader does the same. The line is written for a road without a link too, with
  // whatever the model holds by default.
  void link(const char* what, const XodrLink& l) {
    line(what);
    put("type", int64_t(l.type)), put("id", l.id), put("contact", int64_t(l.contact));
  }
  // Lists are written in the order the model holds them and nothing is sorted here, so the order
  // the reader leaves its records in is pinned along with their values.
  void road(const XodrRoad& r) {
    line("road");
    put("id", r.id), put("name", r.name), put("junction", r.junction), put("length", r.length);
    put("lht", int64_t(r.leftHandTraffic));
    for (const XodrRoadType& t : r.types) {
      line("type");
      put("s", t.s), put("type", t.type);
      // A type record without a speed ends after its name. With one, both the number and the unit
      // as read are kept, so a reader that converted mph to another unit would be noticed.
      if (t.speed) put("max", t.speed->max), put("unit", t.speed->unit);
    }
    link("predecessor", r.predecessor);
    link("successor", r.successor);
    // All the parameters are written whatever the kind is. A line therefore also pins its
    // curvature and polynomial fields, and a value left over from another geometry shows up.
    for (const XodrGeometry& g : r.geometries) {
      line("geometry");
      put("kind", int64_t(g.kind)), put("s", g.s), put("x", g.x), put("y", g.y);
      put("hdg", g.hdg), put("length", g.length), put("curvature", g.curvature);
      put("curvStart", g.curvStart), put("curvEnd", g.curvEnd);
      put("a", g.a), put("b", g.b), put("c", g.c), put("d", g.d);
      put("aU", g.aU), put("bU", g.bU), put("cU", g.cU), put("dU", g.dU);
      put("aV", g.aV), put("bV", g.bV), put("cV", g.cV), put("dV", g.dV);
      put("normalized", int64_t(g.normalized));
    }
    polys("elevation", r.elevation);
    polys("superelevation", r.superelevation);
    polys("laneOffset", r.laneOffset);
    // Sections and their lanes nest by order alone: a lane belongs to the last section line above
    // it, and its width, height and roadMark lines to the last lane line above them.
    for (const XodrLaneSection& sec : r.sections) {
      line("section");
      put("s", sec.s), put("singleSide", int64_t(sec.singleSide));
      for (const XodrLane& l : sec.lanes) {
        line("lane");
        put("id", int64_t(l.id)), put("type", l.type), put("level", int64_t(l.level));
        // Fields read later are written only when set, so older digests hold.
        if (l.direction != XodrLaneDirection::Standard) put("direction", int64_t(l.direction));
        put("predecessor", l.predecessor), put("successor", l.successor);
        polys("width", l.widths);
        for (const XodrHeight& h : l.heights) {
          line("height");
          put("sOffset", h.sOffset), put("inner", h.inner), put("outer", h.outer);
        }
        for (const XodrRoadMark& m : l.roadMarks) {
          line("roadMark");
          put("sOffset", m.sOffset), put("type", m.type), put("color", m.color);
          put("width", m.width);
        }
      }
    }
    for (const XodrSignal& s : r.signals) {
      line("signal");
      put("id", s.id), put("name", s.name), put("s", s.s), put("t", s.t);
      put("zOffset", s.zOffset), put("orientation", s.orientation), put("type", s.type);
      put("subtype", s.subtype), put("country", s.country), put("unit", s.unit);
      put("text", s.text), put("dynamic", int64_t(s.dynamic));
      // The key is missing altogether when the signal has no value, so an unset value and a value
      // of 0 give different text.
      if (s.value) put("value", *s.value);
    }
    for (const XodrObject& o : r.objects) {
      line("object");
      put("id", o.id), put("name", o.name), put("type", o.type), put("subtype", o.subtype);
      put("s", o.s), put("t", o.t), put("zOffset", o.zOffset), put("hdg", o.hdg);
      put("length", o.length), put("width", o.width), put("height", o.height);
      put("radius", o.radius), put("orientation", o.orientation);
      for (const XodrRepeat& rep : o.repeats) {
        line("repeat");
        put("s", rep.s), put("length", rep.length);
      }
    }
  }
  // Entry point for a whole model: header, roads, junctions, then the count of skipped roads and
  // the notes. It adds to the text already there, so a digest needs a fresh ModelText, as
  // readDigest makes one.
  void map(const XodrMap& m) {
    const XodrHeader& h = m.header;
    line("header");
    put("revMajor", int64_t(h.revMajor)), put("revMinor", int64_t(h.revMinor));
    put("name", h.name), put("version", h.version), put("vendor", h.vendor);
    put("north", h.north), put("south", h.south), put("east", h.east), put("west", h.west);
    put("geoReference", h.geoReference);
    put("offsetX", h.offsetX), put("offsetY", h.offsetY), put("offsetZ", h.offsetZ);
    put("offsetHdg", h.offsetHdg);
    for (const auto& [id, r] : m.roads) {
      // The key is written beside the road's own id, so a road filed under the wrong key is
      // noticed even when its fields are right.
      line("key"), put("id", id);
      road(r);
    }
    for (const auto& [id, j] : m.junctions) {
      line("junction");
      put("key", id), put("id", j.id), put("name", j.name);
      // Left out at its default, as the lane's direction is, so files without a junction type keep
      // the digest they had. The connection's linked road below is treated in the same way.
      if (j.type != "default") put("type", j.type);
      for (const XodrConnection& c : j.connections) {
        line("connection");
        put("id", c.id), put("incoming", c.incomingRoad), put("connecting", c.connectingRoad);
        put("contact", int64_t(c.contact));
        if (!c.linkedRoad.empty()) put("linked", c.linkedRoad);
        // Lane links add to the connection's own line in their order: two links from -1 to -1 and
        // from -2 to -1 read as from=-1 to=-1 from=-2 to=-1. Swapping them changes the digest.
        for (const XodrLaneLink& l : c.laneLinks)
          put("from", int64_t(l.from)), put("to", int64_t(l.to));
      }
      for (const std::string& c : j.controllers) put("controller", c);
    }
    // These two hold what the reader reported rather than kept. The notes go in with their full
    // wording and in their order, so rewording a note or reading records in another order changes
    // the digest as well.
    line("skipped"), put("n", int64_t(m.skippedRoads));
    for (const std::string& n : m.notes) line("note"), put("text", n);
  }
};

// The model's digest, or the error's text.
template <typename Read>
std::string readDigest(Read read) {
  // The read runs inside the try, so a refused document becomes text that can be compared like a
  // digest. Other exceptions pass through and fail the test. A hex digest cannot start with
  // "error: ", which lets the tests below tell a refused file by that prefix.
  ModelText t;
  try {
    t.map(read());
  } catch (const XodrError& e) {
    return std::string("error: ") + e.what();
  }
  Sha256 sha;
  sha.update(t.out.data(), t.out.size());
  return sha.hex();
}

// Binary mode keeps line ends as they are, which the pinned error offsets depend on. A file that
// cannot be opened gives an empty string and no error, so callers have to check for that.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A document with every record the reader keeps and each note it writes.
std::string everyRecord() {
  // The records stand out of order by s on purpose of the digest: the geometries come as 60, 0,
  // 20, 40, 90, the types as 50, 0 and the sections as 60, 0. Sorted, the geometries join up: 20 +
  // 20 + 20 + 30 + 30.5 = 120.5, the road's length. Between good values stand ones that are no
  // finite number (x, nan, inf, junk), numbers with blanks or a plus sign, an attribute given
  // twice and a lane id given twice.
  const std::string road1 =
      "<road id=\"r1\" name=\"Main &amp; Side\" length=\"120.5\" junction=\"-1\" rule=\"LHT\">"
      "<link><predecessor elementType=\"road\" elementId=\"r2\" contactPoint=\"end\"/>"
      "<successor elementType=\"junction\" elementId=\"j1\"/></link>"
      "<type s=\"50\" type=\"rural\"><speed max=\"100\" unit=\"km/h\"/></type>"
      "<type s=\"0\" type=\"town\"><speed max=\"30\" unit=\"mph\"/></type>"
      "<planView><geometry s=\"60\" x=\"1.5\" y=\"-2.25\" hdg=\"0.1\" length=\"30\">"
      "<arc curvature=\"0.01\"/></geometry>"
      "<geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" length=\"20\"><line/></geometry>"
      "<geometry s=\"20\" x=\"20\" y=\"0\" hdg=\"0\" length=\"20\">"
      "<spiral curvStart=\"0\" curvEnd=\"0.02\"/></geometry>"
      "<geometry s=\"40\" x=\"40\" y=\"0.3\" hdg=\"0.05\" length=\"20\">"
      "<poly3 a=\"0\" b=\"0.01\" c=\"0.001\" d=\"-1e-5\"/></geometry>"
      "<geometry s=\"90\" x=\"70\" y=\"5\" hdg=\"0.4\" length=\" 30.5 \">"
      "<paramPoly3 aU=\"0\" bU=\"30\" cU=\"0.5\" dU=\"0\" aV=\"0\" bV=\"0\" cV=\"2\" dV=\"-1\" "
      "pRange=\"arcLength\"/></geometry></planView>"
      "<elevationProfile><elevation s=\"50\" a=\"1\" b=\"0.02\" c=\"0\" d=\"0\"/>"
      "<elevation s=\"0\" a=\"0.5\" b=\"0.01\" c=\"0\" d=\"0\"/></elevationProfile>"
      "<lateralProfile><superelevation s=\"0\" a=\"0.03\" b=\"0\" c=\"0\" d=\"0\"/>"
      "</lateralProfile>"
      "<lanes><laneOffset s=\"10\" a=\"0.5\" b=\"0\" c=\"0\" d=\"0\"/>"
      "<laneOffset s=\"0\" a=\"0\" b=\"0\" c=\"0\" d=\"0\"/>"
      "<laneSection s=\"60\" singleSide=\"true\"><center><lane id=\"0\" type=\"none\"/></center>"
      "<right><lane id=\"-1\" type=\"driving\" level=\"1\">"
      "<link><predecessor id=\"-2\"/><successor id=\"x\"/></link>"
      "<width sOffset=\"0\" a=\"3\" b=\"0\" c=\"0\" d=\"0\"/>"
      "<height sOffset=\"5\" inner=\"0\" outer=\"0.15\"/></lane></right></laneSection>"
      "<laneSection s=\"0\"><left><lane id=\"2\" type=\"sidewalk\">"
      "<width sOffset=\"0\" a=\"2\" b=\"0\" c=\"0\" d=\"0\"/></lane>"
      "<lane id=\"1\" type=\"driving\"><width sOffset=\"0\" a=\"3.5\" b=\"0\" c=\"0\" d=\"0\"/>"
      "<roadMark sOffset=\"10\" type=\"solid\" color=\"white\" width=\"nan\"/>"
      "<roadMark sOffset=\"0\" type=\"broken\" color=\"white\" width=\"0.15\"/></lane>"
      "<lane id=\"-1\"/></left>"
      "<center><lane id=\"0\" type=\"none\"/></center>"
      "<right><lane id=\"-1\" type=\"driving\"><border sOffset=\"0\" a=\"3\" b=\"0\" c=\"0\" "
      "d=\"0\"/><width sOffset=\"0\" a=\"3.5\" b=\"0.001\" c=\"0\" d=\"0\"/></lane>"
      "<lane id=\"-1\" type=\"shoulder\"/></right></laneSection></lanes>"
      "<objects><object id=\"o1\" name=\"rail\" type=\"barrier\" subtype=\"guard\" s=\"5\" "
      "t=\"-6\" zOffset=\"x\" hdg=\"0.2\" length=\"1\" width=\"0.3\" height=\"0.8\" "
      "radius=\"0\" orientation=\"-\"><repeat s=\"5\" length=\"40\"/><repeat s=\"inf\"/>"
      "</object></objects>"
      "<signals><signal id=\"7\" name=\"limit\" s=\"30\" t=\"-4\" zOffset=\"1.5\" "
      "orientation=\"+\" type=\"274\" subtype=\"60\" country=\"DE\" unit=\"km/h\" "
      "text=\"60\" value=\"60\" dynamic=\"yes\"/>"
      "<signal id=\"8\" s=\"+35\" t=\"4\" t=\"9\" zOffset=\"junk\" orientation=\"none\" "
      "type=\"1000001\" "
      "value=\"inf\" dynamic=\"no\"/></signals></road>\n";
  // 1e999 is beyond the largest double, about 1.8e308, so this road's geometry has no finite start
  // although the text has the form of a number.
  const std::string skipped =
      "<road id=\"r3\" length=\"10\" junction=\"-1\"><planView><geometry s=\"0\" x=\"1e999\" "
      "y=\"0\" hdg=\"0\" length=\"10\"><line/></geometry></planView>" +
      std::string(kTwoLanes) + "</road>\n";
  // The lane links hold a fraction (1.5), blanks around a number (" -3 ") and a plus sign ("+2")
  // beside plain integers. The controllers come as c1, c0, so sorting them would show. A second j1
  // and a junction with the id -1 follow.
  const std::string junction =
      "<junction id=\"j1\" name=\"cross\"><connection id=\"0\" incomingRoad=\"r1\" "
      "connectingRoad=\"r2\" contactPoint=\"end\"><laneLink from=\"-1\" to=\"-1\"/>"
      "<laneLink from=\"1.5\" to=\"1\"/><laneLink from=\" -3 \" to=\"+2\"/><laneLink from=\"-2\" "
      "to=\"-1\"/></connection>"
      "<controller id=\"c1\"/><controller id=\"c0\"/></junction>"
      "<junction id=\"j1\" name=\"again\"/><junction id=\"-1\"/>\n";
  // Road r1 comes twice, the second time with length 5 instead of 120.5, after the good r2 and the
  // road with the value out of range. Which of the two is kept, and what is noted about it, is
  // therefore part of the digest.
  return "<?xml version=\"1.0\"?>\n<OpenDRIVE><header revMajor=\"1\" revMinor=\"7\" "
         "name=\"all\" version=\"2.1\" vendor=\"me\" north=\"100\" south=\"-100.5\" "
         "east=\"x\" west=\"-200\"><geoReference>+proj=utm +zone=32</geoReference>"
         "<offset x=\"1000\" y=\"-2000.5\" z=\"3\" hdg=\"0.25\"/></header>\n" +
         road1 + xodrRoad("r2", 40, xodrLine(0, -40, 0, 0, 40)) + skipped +
         xodrRoad("r1", 5, xodrLine(0, 0, 0, 0, 5)) + junction + "</OpenDRIVE>\n";
}

}  // namespace

TEST(XodrReadDigest, CheckedInFilesReadAsBefore) {
  const std::string source = TARVANE_SOURCE;
  const std::string seeds = source + "/tests/fuzz/seeds/fuzz_xodr_reader/";
  // The digest is either the hash of the model's text or the whole "error: ..." text, as
  // readDigest returns it.
  struct Case {
    std::string name;
    std::string text;
    std::string digest;
  };
  // The digest of the deep nesting file is the one the next test pins for a bare <OpenDRIVE/>, so
  // both read as the same model. When a digest changes, the hash does not tell which field did;
  // comparing ModelText::out before and after does.
  const Case cases[] = {
      {"every record", everyRecord(),
       "81d7d25ad2246c6364fe62c7f95a44588aaf2ba7b61bee7b934d645542cc0d8d"},
      {"curved banked road", fileText(source + "/tests/opendrive/golden/curved_banked_road.xodr"),
       "7984f984209a47ff3706176a70438be33f5fe87985a2b50a315f3683b22ab235"},
      {"reference line kinds", fileText(source + "/tests/import/xodr/reference_line_kinds.xodr"),
       "958658b7023c39dc3afc6d49aab329ec9bf58af4ef28b7ed00666ce46e112926"},
      {"cut short", fileText(seeds + "cut_short.xodr"),
       "error: Start-end tags mismatch at offset 11999"},
      {"deep nesting", fileText(seeds + "deep_nesting.xodr"),
       "2e160bc3abed479db72e55e1c896a1a9e3a2e36adfe94325370f85233a2f3d8c"},
      {"huge spiral", fileText(seeds + "huge_spiral.xodr"),
       "50062f8fcbe4b01b9e7b3d83ab81315b899413871b087f27c0e8093e24bce984"},
      {"mixed", fileText(seeds + "import_mixed.xodr"),
       "54ea25bd949f6faa954b2fed56796e3618c4da37da66145df4329cd960990925"},
      {"junction links", fileText(seeds + "junction_links.xodr"),
       "0415c14bb65bd29d532d88788c273f5a7c3ecbd99ed86eed33bcb5a753502a1a"},
      {"lane id 2147483648", fileText(seeds + "lane_id_2147483648.xodr"),
       "db07e8dccf9a91fa51ac60bae6fae31b69e53e5d7726a7ab024b2adc98b1b686"},
      {"nan", fileText(seeds + "nan.xodr"),
       "c600fba4f59c41eabd1e8e28f8149f54b244d5e298624431801c53f2ff8b6f87"},
      {"nested entities", fileText(seeds + "nested_entities.xodr"),
       "5288569b26e7003059ba4d65fb7596465a6ecf13831da03d04112879812271e7"},
      {"not xml", fileText(seeds + "not_xml.xodr"),
       "error: No document element found at offset 13"},
      {"poly3 sections", fileText(seeds + "poly3_sections.xodr"),
       "8418b3124d57add8482d30261a215a3a79aeb801ef86f10576c5385b2ae96bc7"},
      {"zero-length paramPoly3", fileText(seeds + "zero_length_parampoly3.xodr"),
       "ceef48dc3110a3a469d32b4c7b4747d142d92a0789071606c3bba2dd476749ba"},
  };
  for (const Case& c : cases) {
    // fileText gives an empty string for a missing file. Stopping here names the case, where the
    // comparisons below would look like a change in the reader.
    ASSERT_FALSE(c.text.empty()) << c.name;
    // Both ways of reading a text must reach the same digest, or the same error at the same
    // offset. The case is const, so the second read starts from the same bytes as the first.
    EXPECT_EQ(readDigest([&] { return readXodrText(c.text); }), c.digest) << c.name;
    EXPECT_EQ(readDigest([&] { return readXodrTextInPlace(c.text); }), c.digest) << c.name;
  }
}

// The same model whatever the XML around the records: comments, line ends,
// quotes, encodings, nesting, and files that are no longer whole.
TEST(XodrReadDigest, TheSyntaxAroundTheRecords) {
  // The pinned offsets count this road's text, 500 bytes with its line end, after the 11 bytes of
  // <OpenDRIVE>. A stray </road> right after it is refused at 11 + 500 + 2 = 513, just past the
  // "</". Changing what xodrRoad, xodrLine or kTwoLanes write therefore moves most of the offsets
  // below.
  const std::string road = xodrRoad("1", 10, xodrLine(0, 0, 0, 0, 10));
  // Another id, length and start than the first road, so the two cannot be mistaken for each
  // other. Placed after odd syntax, it shows that reading goes on behind it.
  const std::string road2 = xodrRoad("2", 20, xodrLine(0, 0, 5, 0, 20));
  const std::string header = "<header revMajor=\"1\" revMinor=\"6\" name=\"h\"/>";
  auto doc = [](const std::string& body) { return "<OpenDRIVE>" + body + "</OpenDRIVE>"; };
  struct Case {
    const char* name;
    std::string text;
    std::string digest;
  };
  // Equal digests are the point here: b1b3... is the header with both roads and 68e9... the first
  // road alone, however they are wrapped. Roads 8 and 9 stand in comments, CDATA or other elements
  // and must not appear. In the UTF-16 case the length is passed because the text holds zero
  // bytes: 2 for the mark and 12 characters of 2 bytes make 26. A syntax error wins over a road
  // without a centre lane before it, as the two cases of road 7 show.
  const Case cases[] = {
      {"plain", doc(header + road + road2),
       "b1b3e6fc3825756a944be110e29b3c22fc36c1923f3df7c8ab06db66f4f9c9f2"},
      {"comments and CRLF",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- <OpenDRIVE> -->\r\n<OpenDRIVE>\r\n"
       "<!-- a <road id=\"9\"> in a comment -->\r\n" +
           header + "\r\n" + road + "<?pi x?>" + road2 + "</OpenDRIVE>\r\n<!-- end -->\r\n",
       "b1b3e6fc3825756a944be110e29b3c22fc36c1923f3df7c8ab06db66f4f9c9f2"},
      {"comments and CDATA inside records",
       doc("<!-- x -->" + header +
           "<road id=\"1\" length=\"10\"><!-- </road> <road id=\"9\"> --><userData>"
           "<![CDATA[</road><road id=\"8\">]]></userData><planView>" +
           xodrLine(0, 0, 0, 0, 10) + "</planView>" + kTwoLanes + "</road><!-- y -->" + road2),
       "b1b3e6fc3825756a944be110e29b3c22fc36c1923f3df7c8ab06db66f4f9c9f2"},
      {"a comment that opens with -->", "<!-->x-->" + doc(road),
       "68e9835531e94213e8b0467ce502e45973136acfec14ba3b243810ba335b5723"},
      {"a comment in a record that opens with -->",
       doc("<road id=\"1\" length=\"10\"><!--></road>--><planView>" + xodrLine(0, 0, 0, 0, 10) +
           "</planView>" + kTwoLanes + "</road>"),
       "68e9835531e94213e8b0467ce502e45973136acfec14ba3b243810ba335b5723"},
      {"a declaration not well formed",
       "<?xml version=\"1.0\" encoding=\"utf-8\"\x01?>" + doc(road),
       "68e9835531e94213e8b0467ce502e45973136acfec14ba3b243810ba335b5723"},
      {"a declaration not closed", "<?xml version=\"1.0\"" + doc(road),
       "error: Error parsing document declaration/processing instruction at offset 541"},
      {"line ends inside values",
       doc("<road id=\"1\" name=\"a\r\nb\tc\" length=\"10\"><planView>" + xodrLine(0, 0, 0, 0, 10) +
           "</planView>" + kTwoLanes + "</road>"),
       "afa1156feec09108552d269f99bdd244fc1e4abf35f09d74bff5fcc2a120c7e6"},
      {"quotes, > and entities in values",
       doc("<road id='1' name='say \"a&gt;b\" > &amp; &#x41;&#66;' length=\"10\"><planView>" +
           xodrLine(0, 0, 0, 0, 10) + "</planView>" + kTwoLanes + "</road>"),
       "40ed6560664e1079273231674b8f41a83a237de2058679756fa6e2e0420f63bd"},
      {"tags over lines",
       doc("<road\n id=\"1\"\n\tlength=\"10\"\n><planView\n>" + xodrLine(0, 0, 0, 0, 10) +
           "</planView   >" + kTwoLanes + "</road\n>"),
       "68e9835531e94213e8b0467ce502e45973136acfec14ba3b243810ba335b5723"},
      {"CDATA that holds tags",
       doc("<header><geoReference><![CDATA[<road id=\"9\"> ]]]]><![CDATA[>]]></geoReference>"
           "</header>" +
           road),
       "0edaddca83b3812172f949b36ea4fb99e6896ec6ef042c8debc26c9e4a0a9fa4"},
      {"a road inside another element",
       doc("<userData><road id=\"9\" length=\"1\"/></userData>" + road +
           "<a><b><road id=\"8\"/></b></a>"),
       "68e9835531e94213e8b0467ce502e45973136acfec14ba3b243810ba335b5723"},
      {"two headers", doc(header + "<header revMinor=\"8\" name=\"second\"/>" + road),
       "20d62c97a3b3ed70c50f43e1e18d33594b42d1d31ffbb513f6858072eac5e392"},
      {"empty elements", doc("<header/><road id=\"3\" length=\"0\"/><junction id=\"4\"/>"),
       "3a83ce05ac9c793ac320ef96495e83119d07559730283e996dfd0455ce638a16"},
      {"text between records", doc("hello" + road + "&amp; more"),
       "68e9835531e94213e8b0467ce502e45973136acfec14ba3b243810ba335b5723"},
      {"byte order mark", "\xEF\xBB\xBF" + doc(road),
       "68e9835531e94213e8b0467ce502e45973136acfec14ba3b243810ba335b5723"},
      {"Latin-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
           doc("<road id=\"1\" name=\"caf\xE9\" length=\"10\"><planView>" +
               xodrLine(0, 0, 0, 0, 10) + "</planView>" + kTwoLanes + "</road>"),
       "24b2a8e12adb849029439a31a5e467d60a7af714a54e8b80fe23fab629b3d41d"},
      {"UTF-16", std::string("\xFF\xFE<\0O\0p\0e\0n\0D\0R\0I\0V\0E\0/\0>\0", 26),
       "2e160bc3abed479db72e55e1c896a1a9e3a2e36adfe94325370f85233a2f3d8c"},
      {"self-closed root", "<OpenDRIVE/>",
       "2e160bc3abed479db72e55e1c896a1a9e3a2e36adfe94325370f85233a2f3d8c"},
      {"end tag of the root after another <", "<OpenDRIVE>" + road + "</<OpenDRIVE>",
       "error: Start-end tags mismatch at offset 513"},
      {"end tag with blanks", "<OpenDRIVE>" + road + "</OpenDRIVE \n>",
       "68e9835531e94213e8b0467ce502e45973136acfec14ba3b243810ba335b5723"},
      {"another root", "<OpenDRIVEx>" + road + "</OpenDRIVEx>",
       "error: the root element is <OpenDRIVEx>, not <OpenDRIVE>"},
      {"a prefixed root", "<x:OpenDRIVE>" + road + "</x:OpenDRIVE>",
       "error: the root element is <x:OpenDRIVE>, not <OpenDRIVE>"},
      {"root attributes", "<OpenDRIVE a=\"1\" b='>'>" + road + "</OpenDRIVE>",
       "68e9835531e94213e8b0467ce502e45973136acfec14ba3b243810ba335b5723"},
      {"root attributes without quotes", "<OpenDRIVE a=1>" + road + "</OpenDRIVE>",
       "error: Error parsing element attribute at offset 13"},
      {"root attributes without blanks", "<OpenDRIVE a=\"1\"b=\"2\">" + road + "</OpenDRIVE>",
       "error: Error parsing element attribute at offset 16"},
      {"a comment with -- inside", doc("<!-- a -- b --->" + road),
       "68e9835531e94213e8b0467ce502e45973136acfec14ba3b243810ba335b5723"},
      {"trailing element", doc(road) + "<road id=\"5\"/>",
       "68e9835531e94213e8b0467ce502e45973136acfec14ba3b243810ba335b5723"},
      {"trailing text", doc(road) + "tail",
       "68e9835531e94213e8b0467ce502e45973136acfec14ba3b243810ba335b5723"},
      {"a later record broken", doc(road + "<junction id=\"1\"><connection></junction>"),
       "error: Start-end tags mismatch at offset 542"},
      {"a record not closed", doc(road + "<junction id=\"1\">"),
       "error: Start-end tags mismatch at offset 530"},
      {"end tag of another name", doc(road + "<junction id=\"1\"></road>"),
       "error: Start-end tags mismatch at offset 530"},
      {"a stray end tag", doc(road + "</road>" + road2),
       "error: Start-end tags mismatch at offset 513"},
      {"an attribute without quotes", doc(road + "<junction id=1/>"),
       "error: Error parsing element attribute at offset 524"},
      {"a comment not closed", doc(road + "<!-- open"),
       "error: Error parsing comment at offset 531"},
      {"no centre lane, then broken",
       doc(xodrRoad("7", 10, xodrLine(0, 0, 0, 0, 10),
                    "<lanes><laneSection s=\"0\"><right><lane id=\"-1\"/></right></laneSection>"
                    "</lanes>") +
           "<junction id=1/>"),
       "error: Error parsing element attribute at offset 278"},
      {"no centre lane",
       doc(road + xodrRoad("7", 10, xodrLine(0, 0, 0, 0, 10),
                           "<lanes><laneSection s=\"0\"><right><lane id=\"-1\"/></right>"
                           "</laneSection></lanes>")),
       "error: road 7: the lane section at s=0 has no centre lane (id 0)"},
      {"a zero byte", doc(road + std::string(1, '\0') + road2),
       "error: Start-end tags mismatch at offset 511"},
      {"cut inside a tag", doc(road + road2).substr(0, road.size() + 30),
       "error: Error parsing element attribute at offset 531"},
      {"cut inside a value", doc(road).substr(0, 30),
       "error: Error parsing element attribute at offset 31"},
  };
  for (const Case& c : cases) {
    // The texts hold zero bytes and bytes above 0x7F, so they go in as std::string with their
    // length; as C strings they would end early.
    EXPECT_EQ(readDigest([&] { return readXodrText(c.text); }), c.digest) << c.name;
    EXPECT_EQ(readDigest([&] { return readXodrTextInPlace(c.text); }), c.digest) << c.name;
  }
}

// A long road's lane sections are parsed one at a time, a shorter road at
// once: either way the model, notes and errors are those of the whole parse
// (which a Latin-1 declaration asks for), whatever lies between, around and
// inside the sections. Each case is read as it is, with the road padded by a
// comment to the length where the split begins, and one byte longer.
TEST(XodrReadDigest, LaneSectionsOneByOneReadAsTheWholeParse) {
  // Extra attributes are pasted in right after the type, so they have to begin with a blank of
  // their own, as in " direction=\"sideways\"".
  auto lane = [](int32_t id, const std::string& attributes = "") {
    return "<lane id=\"" + std::to_string(id) + "\" type=\"driving\"" + attributes +
           "><width sOffset=\"0\" a=\"3.5\" b=\"0\" c=\"0\" d=\"0\"/></lane>";
  };
  // s is text, not a number, so a case can spell it with entities. What is passed as inside lands
  // after the right lanes but still within the section.
  auto section = [&](const std::string& s, const std::string& inside = "") {
    return "<laneSection s=\"" + s + "\"><center><lane id=\"0\"/></center><right>" + lane(-1) +
           lane(-2) + "</right>" + inside + "</laneSection>";
  };
  // Road 1 with its text padded to the given length; 0 leaves it as it is.
  auto doc = [](const std::string& lanes, size_t length) {
    const std::string line = xodrLine(0, 0, 0, 0, 30);
    std::string road = xodrRoad("1", 30, line, lanes);
    // xodrRoad ends its text with a line break, which does not count towards the length of the
    // element.
    const size_t bare = road.size() - 1;  // the element, without the line's end
    // Four characters open the comment and three close it. A road of 500 bytes asked to be 600
    // long gets 600 - 500 - 7 = 93 times x. The length must be at least the bare road plus 7, as
    // the subtraction is unsigned and would wrap to a huge count.
    constexpr size_t kMarks = 7;          // "<!--" and "-->"
    if (length)
      road =
          xodrRoad("1", 30, line, lanes, "<!--" + std::string(length - bare - kMarks, 'x') + "-->");
    // Road 2 follows the padded road, so a reader that lost its place at the end of the split road
    // would lose or change this one.
    return "<OpenDRIVE>" + road + xodrRoad("2", 10, xodrLine(0, 0, 9, 0, 10)) + "</OpenDRIVE>";
  };
  // The first case hides section and lanes tags in a comment, in CDATA and in an instruction. In
  // the second, 2&#48; stands for 20 and 1&#x30; for 10, so the sections come as 20, 0, 10 and
  // their s can be read only after the entities are resolved.
  const std::pair<const char*, std::string> cases[] = {
      {"comments, instructions and CDATA about the sections",
       "<lanes><!-- <laneSection s=\"9\"> --><laneOffset s=\"0\" a=\"0.5\"/>" +
           section("0", "<!-- </laneSection> --><userData><![CDATA[</laneSection>]]></userData>") +
           "<?pi </lanes>?>text" + section("10") + "</lanes>"},
      {"sections out of order, with entities",
       "<lanes>" + section("2&#48;") + section("0") + section("1&#x30;") + "</lanes>"},
      {"a second lanes element",
       "<lanes>" + section("0") + "</lanes><lanes>" + section("5") + "</lanes>"},
      {"sections elsewhere in the road", "<userData>" + section("7") + "</userData><lanes>" +
                                             section("0") + "<userData>" + section("8") +
                                             "</userData></lanes>"},
      {"notes of lanes in several sections",
       "<lanes>" + section("0", "<left>" + lane(-3) + "</left>") +
           "<laneSection s=\"5\"><center><lane id=\"0\"/></center><right>" +
           lane(-1, " direction=\"sideways\"") + lane(-1) + "</right></laneSection></lanes>"},
      {"a lane id that is no integer",
       "<lanes>" + section("0") +
           "<laneSection s=\"5\"><center><lane id=\"0\"/></center><right><lane id=\"x\"/>"
           "</right></laneSection></lanes>"},
      {"an empty section", "<lanes>" + section("0") + "<laneSection s=\"5\"/></lanes>"},
      {"no lanes element", ""},
  };
  // 0 leaves the road as it is, the second length is right at the split and the third one byte
  // past it. A comparison in the reader off by one would show at one of the last two.
  for (const size_t length : {size_t(0), kXodrRoadSplitBytes, kXodrRoadSplitBytes + 1}) {
    std::vector<std::string> errors;
    for (const auto& c : cases) {
      const std::string text = doc(c.second, length);
      // The text is plain ASCII, which means the same in Latin-1 and in UTF-8, so the declaration
      // changes the way of reading and not the values. It does shift offsets, so an error with an
      // offset in it could not be compared like this.
      const std::string whole = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + text;
      const std::string expected = readDigest([&] { return readXodrText(whole); });
      // rfind with position 0 looks at the start of the string alone, so this asks whether the
      // result begins with "error: ".
      if (expected.rfind("error: ", 0) == 0) errors.push_back(c.first);
      EXPECT_EQ(readDigest([&] { return readXodrText(text); }), expected)
          << c.first << " at " << length;
      EXPECT_EQ(readDigest([&] { return readXodrTextInPlace(text); }), expected)
          << c.first << " at " << length;
    }
    // The empty section's: it has no centre lane.
    EXPECT_EQ(errors, std::vector<std::string>{"an empty section"}) << length;
    // A section that is no XML gives the whole parse's error.
    EXPECT_EQ(readDigest([&] {
                // The closing tag of the section comes while <center> is still open. Only the
                // beginning of the message is compared, since the offset behind it moves with the
                // padding.
                return readXodrText(doc("<lanes>" + section("0") +
                                            "<laneSection s=\"5\"><center></laneSection></lanes>",
                                        length));
              }).rfind("error: Start-end tags mismatch", 0),
              0u)
        << length;
  }
  // The padding reaches the lengths asked for.
  const std::string padded = doc("", kXodrRoadSplitBytes + 1);
  // The 7 is the length of </road>, so this measures road 1 from its < to its last >. Should
  // xodrRoad's layout change, the padding could miss the split by a byte and the cases above would
  // still pass, testing the wrong length.
  EXPECT_EQ(padded.find("</road>") + 7 - padded.find("<road"), kXodrRoadSplitBytes + 1);
}

// A long road that is skipped, over the section bound, for a bad value or
// as a second of its id, reads as the whole parse reads it: a broken
// section is refused wherever it is, and only the road's own sections count
// towards the bound, not the word in an instruction, a value or another
// element.
TEST(XodrReadDigest, SkippedLongRoadsReadAsTheWholeParse) {
  const std::string section =
      "<laneSection s=\"0\"><center><lane id=\"0\"/></center><right><lane id=\"-1\" "
      "type=\"driving\"><width sOffset=\"0\" a=\"3.5\" b=\"0\" c=\"0\" d=\"0\"/></lane></right>"
      "</laneSection>";
  // Balanced, so only a parse finds it.
  const std::string broken = "<laneSection s=\"5\"><center></centre></laneSection>";
  // Well-formed XML with a lane id that is no integer: unlike the broken section, it can be
  // refused for its value but not for its syntax.
  const std::string badLane =
      "<laneSection s=\"1\"><center><lane id=\"0\"/></center><right><lane id=\"x\"/></right>"
      "</laneSection>";
  // The sections are identical and all at s=0, since the cases are about their number. Reserving
  // first avoids growing the string again and again for counts near the bound.
  auto sections = [&](size_t n) {
    std::string out;
    out.reserve(n * section.size());
    for (size_t i = 0; i < n; ++i) out += section;
    return out;
  };
  // Long enough to be read section by section.
  const std::string padding = "<!--" + std::string(kXodrRoadSplitBytes, 'x') + "-->";
  // The padding alone is 7 bytes longer than the split, so even a road with a single short section
  // is read section by section.
  auto road = [&](const std::string& id, const std::string& lanes, const std::string& extra = "",
                  const std::string& attributes = "") {
    return xodrRoad(id, 30, xodrLine(0, 0, 0, 0, 30), "<lanes>" + lanes + "</lanes>",
                    padding + extra, attributes);
  };
  const std::string plain = xodrRoad("2", 10, xodrLine(0, 0, 9, 0, 10));
  // Exactly as many sections as the bound allows. Anything counted by mistake, such as the word in
  // an instruction, would take the road one past it and change the digest.
  const std::string atBound = sections(kMaxXodrLaneSections);
  // The names matter: the loop below expects an error exactly where the name contains "broken". A
  // new case must use that word if its XML is broken and avoid it otherwise.
  const std::pair<const char*, std::string> cases[] = {
      {"at the bound, the word in an instruction",
       road("1", atBound + "<?pi <laneSection s=\"9\"/>?>")},
      {"at the bound, the word in a value",
       road("1", atBound, "", " name=\"<laneSection s=&quot;9&quot;>\"")},
      {"at the bound, a section in user data",
       road("1", atBound + "<userData>" + section + "</userData>")},
      {"past the bound, a later section broken",
       road("1", sections(kMaxXodrLaneSections + 1) + broken)},
      {"past the bound, longer than its plan view",
       xodrRoad("1", 90, xodrLine(0, 0, 0, 0, 30),
                "<lanes>" + sections(kMaxXodrLaneSections + 1) + "</lanes>", padding)},
      {"a bad value, then a broken section", road("1", section + badLane + section + broken)},
      {"a bad value, then whole sections", road("1", section + badLane + section)},
      {"a second road 1 with a broken section", road("1", section) + road("1", section + broken)},
      {"a second road 1 with whole sections", road("1", section) + road("1", section + section)},
  };
  for (const auto& [name, body] : cases) {
    // The plain road 2 comes last, so a skipped road must also leave the reader at the right place
    // to find the next record.
    const std::string records = "<OpenDRIVE>" + body + plain + "</OpenDRIVE>";
    // A declaration of another encoding sends the file to the whole parse;
    // the two are as long, so errors are at the same offsets.
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"     ?>" + records;
    // ISO-8859-1 has ten characters; utf-8 has five, and the five blanks after it in the other
    // declaration make up the difference. Changing one declaration means padding the other again,
    // or the offsets in the errors part.
    const std::string whole = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + records;
    const std::string expected = readDigest([&] { return readXodrText(whole); });
    EXPECT_EQ(readDigest([&] { return readXodrText(text); }), expected) << name;
    EXPECT_EQ(readDigest([&] { return readXodrTextInPlace(text); }), expected) << name;
    const bool refused = expected.rfind("error: ", 0) == 0;
    // Without this, both ways of reading could agree on the wrong outcome, such as accepting a
    // broken section in a road they skip, and the comparisons above would still pass.
    EXPECT_EQ(refused, std::string(name).find("broken") != std::string::npos)
        << name << ": " << expected;
  }
}

// Read from a file the model is the same; errors near the end of a file are
// counted as the file's own parse counts them.
TEST(XodrReadDigest, FilesReadAsBefore) {
  const std::string seeds = std::string(TARVANE_SOURCE) + "/tests/fuzz/seeds/fuzz_xodr_reader/";
  struct Case {
    std::string path;
    std::string digest;
  };
  // Offsets can depend on how the document is read: not_xml.xodr fails at 12 as a file and at 13
  // as text in the first test, while cut_short.xodr fails at 11999 both ways. The two values must
  // not be brought into line by copying one over the other.
  const Case cases[] = {
      {std::string(TARVANE_SOURCE) + "/tests/opendrive/golden/curved_banked_road.xodr",
       "7984f984209a47ff3706176a70438be33f5fe87985a2b50a315f3683b22ab235"},
      {seeds + "import_mixed.xodr",
       "54ea25bd949f6faa954b2fed56796e3618c4da37da66145df4329cd960990925"},
      {seeds + "cut_short.xodr", "error: Start-end tags mismatch at offset 11999"},
      {seeds + "not_xml.xodr", "error: No document element found at offset 12"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(readDigest([&] { return readXodrFile(c.path); }), c.digest) << c.path;
  TempFolder t;
  // An existing file with no bytes in it: the error is the parser's for a document without a root,
  // at offset 0.
  const std::string empty = t.file("empty.xodr", "");
  EXPECT_EQ(readDigest([&] { return readXodrFile(empty); }),
            "error: No document element found at offset 0");
}

// A file is read a piece at a time, down to a byte: the model, notes and
// errors are those of the file read in one piece, and the model and notes
// those of the whole parse, whatever the pieces cut through.
TEST(XodrReadDigest, AFileReadInPiecesReadsAsInOnePiece) {
  const std::string road = xodrRoad("1", 10, xodrLine(0, 0, 0, 0, 10));
  // The direction "sideways" is there to draw a note from the reader, so the order of notes is
  // tested and not just the model.
  const std::string noted = xodrRoad(
      "3", 10, xodrLine(0, 0, 9, 0, 10),
      "<lanes><laneSection s=\"0\"><center><lane id=\"0\"/></center><right><lane id=\"-1\" "
      "direction=\"sideways\"/></right></laneSection></lanes>");
  // Long enough for its lane sections to come one by one.
  std::string sections;
  // The loop stops at the first length above the split, so the road built around these sections is
  // past it whatever the rest of its text adds.
  while (sections.size() <= kXodrRoadSplitBytes)
    sections +=
        "<laneSection s=\"0\"><center><lane id=\"0\"/></center><right><lane id=\"-1\" "
        "type=\"driving\"><width sOffset=\"0\" a=\"3.5\" b=\"0\" c=\"0\" d=\"0\"/></lane>"
        "</right></laneSection>\n";
  const std::string dense =
      xodrRoad("2", 10, xodrLine(0, 0, 5, 0, 10), "<lanes>" + sections + "</lanes>");
  // Its note comes after the roads' notes, as the whole parse reads them.
  const std::string junction =
      "<junction id=\"j\"><connection id=\"0\" incomingRoad=\"1\" connectingRoad=\"2\">"
      "<laneLink from=\"x\" to=\"-1\"/></connection></junction>";
  // The root is left open here. The cases close it themselves, and the one called "cut short" uses
  // the text as it stands.
  const std::string records =
      "<OpenDRIVE>\n  <!-- a comment -->\n" + junction + "\n" + noted + road + dense;
  // The names serve as file names in the temporary folder too, so they have to be different from
  // each other and free of slashes.
  const std::pair<const char*, std::string> cases[] = {
      {"every record", everyRecord()},
      {"a junction first, a long road, blanks after the root",
       "<?xml version=\"1.0\"?>\n" + records + "</OpenDRIVE>\n\n"},
      {"cut short", records},
      {"a zero byte after the root", records + "</OpenDRIVE>" + std::string(1, '\0')},
      {"an instruction after the root", records + "</OpenDRIVE><?pi?>"},
      {"a broken record after a long road", records + "<junction id=1/></OpenDRIVE>"},
      {"a long road broken inside",
       "<OpenDRIVE>" +
           xodrRoad("4", 10, xodrLine(0, 0, 0, 0, 10), "<lanes>" + sections + "<a <b></lanes>") +
           "</OpenDRIVE>"},
  };
  TempFolder t;
  std::vector<std::string> refused;
  for (const auto& [name, text] : cases) {
    const std::string path = t.file(std::string(name) + ".xodr", text);
    const size_t size = text.size();
    // A piece as long as the file takes it in one go, which gives the result the smaller pieces
    // are measured against, error offsets included.
    const std::string expected = readDigest([&] { return readXodrFile(path, size); });
    // Pieces of one byte put a border between any two bytes, so tags, entities and the end marks
    // of comments are all cut somewhere. 3, 64 and 4096 move the borders to other places and leave
    // some marks whole.
    for (const size_t piece : {size_t(1), size_t(3), size_t(64), size_t(4096)})
      EXPECT_EQ(readDigest([&] { return readXodrFile(path, piece); }), expected)
          << name << " in pieces of " << piece;
    if (expected.rfind("error: ", 0) == 0) {
      // Refused cases stop here: the longer declaration used below would shift the offsets in
      // their errors. Their names are collected and checked after the loop.
      refused.push_back(name);
      continue;
    }
    // An XML declaration may stand only at the very start, so the case's own is cut off before the
    // Latin-1 one goes in front. For <?xml version="1.0"?> the ?> is found at 19, and 19 + 2 = 21
    // is the first byte kept. A text without a declaration is kept from 0.
    const size_t body = text.rfind("<?xml", 0) == 0 ? text.find("?>") + 2 : 0;
    const std::string whole = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + text.substr(body);
    EXPECT_EQ(readDigest([&] { return readXodrText(whole); }), expected) << name;
  }
  // After the root the whole parse takes what the scan leaves to it.
  EXPECT_EQ(refused, (std::vector<std::string>{"cut short", "a broken record after a long road",
                                               "a long road broken inside"}));
}
