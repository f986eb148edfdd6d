#pragma once

// What the two readers of an OpenDRIVE file share: xodr_read.cpp turns
// pugixml's tree into the records of xodr_map.h, xodr_records.cpp finds the
// records of a file one by one and hands each to it. Nothing outside these
// files uses it.

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <utility>

#include "diag/log.h"
#include "import/xodr_map.h"

namespace tarvane::xodrread {

// Past this many, notes are only counted: a hostile file may have millions.
inline constexpr size_t kMaxNotes = 200;

struct Reader {
  XodrMap& map;
  size_t droppedNotes = 0;
  size_t loggedNotes = 0;

  void note(std::string text) {
    if (map.notes.size() >= kMaxNotes) {
      ++droppedNotes;
      return;
    }
    map.notes.push_back(std::move(text));
  }
  // Notes are logged once the read is known to stand: a read record by
  // record that gives up is done again whole and logs then.
  void log() {
    for (; loggedNotes < map.notes.size(); ++loggedNotes)
      logMessage("OpenDRIVE: %s", map.notes[loggedNotes].c_str());
  }
};

// The lane sections of a road read record by record, each parsed on its
// own when asked for: a lane-dense road's tree is never built whole.
class SectionFeed {
 public:
  virtual ~SectionFeed() = default;
  virtual size_t count() const = 0;
  // The i-th section's element; throws XodrError to give the record-by-
  // record read up when it does not parse alone.
  virtual pugi::xml_node at(size_t i) = 0;
};

void readHeader(XodrHeader& h, const pugi::xml_node& node);
// The road of the element, its lane sections from the feed where one is
// given.
void readRoad(Reader& r, const pugi::xml_node& n, SectionFeed* feed = nullptr);
void readJunction(Reader& r, const pugi::xml_node& n);
void finish(Reader& r);
XodrMap readDocument(const pugi::xml_document& doc);

}  // namespace tarvane::xodrread
