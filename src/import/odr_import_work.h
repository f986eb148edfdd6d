#pragma once

// The working state of one OpenDRIVE import, shared by the files of its
// steps: odr_import.cpp places the junction nodes and samples the roads,
// odr_direct_junctions.cpp reads the direct junctions (lane splits, and
// nodes that keep the file's lane links by hand). Nothing outside these
// files uses it.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "diag/log.h"
#include "import/odr_import.h"
#include "import/xodr_map.h"
#include "model/network.h"

namespace tarvane::odrimport {

// OpenDRIVE's z-up point as a map point (y up).
inline vec3 mapPoint(const XodrPoint& p) { return vec3(float(p.x), float(p.z), float(-p.y)); }

// Where the map's origin lies in the file, (0, 0) for a file that lies
// near its own.
XodrPoint localOrigin(const XodrMap& map);
// A coordinate of the file in metres, as the notes give it.
std::string placeText(double v);

// Finite also in single precision, as the map stores it.
bool finitePoint(const XodrPoint& p);
// Within the height bound as the map stores it (NaN fails).
bool plausibleHeight(const XodrPoint& p);
// The middle of the section's edges at s, where the map road runs; false
// when s has no section.
bool centrePoint(const XodrRoad& road, double s, XodrPoint& out);
// The lane ids of the section at s in the order of a profile's lanes
// (descending, the centre lane left out).
std::vector<int32_t> profileLaneIds(const XodrRoad& road, double s);
// The cross-section of the section at m, its first roadMark records as the
// boundaries' markings; no lanes when the section has only its centre lane.
Profile middleProfile(const XodrRoad& road, const XodrLaneSection& sec, double m);
// Why the map road's line, from node to node through its points, is no
// road's: too long in plan for the file's length, or too steep; empty when
// it is a road's.
std::string lineBeyondBounds(double length, vec3 from, const vec3* first, const vec3* last,
                             vec3 to);
// Why the road's reference line bends sharper than a road can; empty when
// it does not.
std::string curvatureBeyondBound(const XodrRoad& road);
// Why a lane's height at the section's start (the map lane's height) is
// beyond what a map holds: out of single precision it would come as no
// number, and be written as 0. Empty when none is.
std::string laneHeightBeyondBound(const XodrLaneSection& section);
// Why the point lies beyond what a map holds from its origin; empty when it
// does not (NaN does not).
std::string pointBeyondReach(const XodrPoint& p);

struct Bounds {
  float minX = std::numeric_limits<float>::max();
  float minZ = std::numeric_limits<float>::max();
  float maxX = std::numeric_limits<float>::lowest();
  float maxZ = std::numeric_limits<float>::lowest();
  void add(vec3 p) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minZ = std::min(minZ, p.z);
    maxZ = std::max(maxZ, p.z);
  }
};

// The roads left out, logged and kept for the import's summary.
struct SkipLog {
  int32_t lines = 0;
  std::vector<std::string>* kept = nullptr;
  void note(const XodrRoad& road, const char* why);
  void finish();
};

// The lane a lane of section i becomes in section i + step, following the
// file's links (the same id and type where it gives none); 0 when it ends at
// the boundary between them, or narrows to nothing there.
int32_t laneAcross(const XodrRoad& road, size_t i, int32_t step, int32_t id);

// Adds the link unless the list holds it already.
inline void addLinkOnce(std::vector<LaneLink>& links, const LaneLink& link) {
  const bool known = std::any_of(links.begin(), links.end(), [&](const LaneLink& l) {
    return l.fromRoad == link.fromRoad && l.toRoad == link.toRoad && l.fromLane == link.fromLane &&
           l.toLane == link.toLane;
  });
  if (!known) links.push_back(link);
}

// A road read from its end at a lane split, where its lanes differ from
// those of its middle: the lanes of that end, then those of the middle that
// never reach it, each narrowing to nothing where the file ends it, so that
// the lanes meet the split as the file joins them.
struct SplitEndLayout {
  bool atEnd = false;  // the end it is read from
  Profile profile;
  std::vector<int32_t> endIds;  // per profile lane, its id in the end's section; 0 none
  std::vector<int32_t> midIds;  // and in the middle section
  double shift = 0.0;           // of the map road's line from the lane offset (t, left)
};
// The layout of the road read from the end at a lane split; false when the
// end's section is the middle one.
bool splitEndLayout(const XodrRoad& road, bool atEnd, SplitEndLayout& out);

// One import into a fresh map: junction nodes first, then each road, then
// the direct junctions finished on the roads the map made of them.
class OdrImport {
 public:
  OdrImport(const XodrMap& map, Network& net) : map_(map), net_(net) {
    keys_.net = &net;
    log_.kept = &stats.logged;
  }

  // The node of every junction: amid its roads' ends, or where a direct
  // junction's trunk ends.
  void junctionNodes();

  // The ordinary road ends each direct junction joins: those linked to it
  // and the linked roads its connections name at their contact point.
  struct DirectEnd {
    const XodrRoad* road;
    bool atEnd;
    std::string junction;
  };
  static std::string endName(const DirectEnd& e) {
    return e.road->id + (e.atEnd ? ":end" : ":start");
  }
  // A lane link of the file between two road ends (indices into them).
  struct RawLink {
    int32_t from, fromLane, to, toLane;
    std::string text;
  };
  struct SplitLink {
    int32_t trunkLane = 0;
    int32_t branch = 0;  // index into the branches
    int32_t branchLane = 0;
    std::string text;  // as the file names it
  };
  struct SplitPlan {
    DirectEnd trunk;
    XodrPoint trunkPoint;
    std::vector<DirectEnd> branches;  // two
    std::vector<SplitLink> links;
  };
  // A direct junction of other shapes: a node at the end of the road linked
  // to most others (its trunk), holding the file's lane links by hand.
  struct LinkedPlan {
    std::vector<DirectEnd> ends;
    size_t trunk = 0;
    XodrPoint point;
    std::vector<RawLink> links;
  };
  std::vector<DirectEnd> directJunctionEnds();

  // A connection that joins nothing is left out, with a note: a road linked
  // to itself, or a road end whose own link leads elsewhere (the road's
  // predecessor and successor are trusted over the junction's word).
  bool stray(const std::string& junction, const XodrConnection& c);

  // The lane links of a direct junction between its road ends (indices into
  // them); links that join no two of them are named.
  struct EndLinks {
    std::vector<RawLink> raw;
    std::vector<std::vector<bool>> linked;  // end by end
    bool loop = false;                      // both ends of one road meet there
  };
  EndLinks gatherLinks(const XodrJunction& junction, const std::vector<DirectEnd>& ends,
                       const std::string& lost);

  void addSplit(const std::string& id, const std::vector<DirectEnd>& ends, const EndLinks& links,
                int32_t trunk);

  void planLinked(const std::string& id, const std::vector<DirectEnd>& ends, EndLinks links);

  // A direct junction whose lane links join one road end (the trunk) to
  // two others that are not linked to each other: the map's lane split.
  // Any other direct junction of three or more ends becomes a node whose
  // lane links are the file's (unless a road meets it with both ends).
  void planSplits(const std::vector<DirectEnd>& directs, const std::set<std::string>& withRoads);

  // Marks the lane splits once their roads are in the map: the branches'
  // ends move sideways to where the file's ends lie, no road ends with a
  // stop line or crosswalk there, and a lane link whose lanes do not meet
  // in the map is named.
  void finishSplits();

  // Gives the node of each direct junction of other shapes the file's lane
  // links once its roads are in the map; nothing stops traffic there, as
  // the file's roads run on into each other. A link whose lanes the map
  // lacks, or whose lanes do not run one into the other, is named; links
  // of lanes that carry no traffic one way are no lane links in the map.
  void finishLinked();

  // An ordinary junction whose connections all lead from two or more road
  // ends into one (a merge) keeps the file's lane links, as a direct
  // junction of other shapes does: the map's own pairing of lanes can leave
  // a lane of the road on unfed where the file feeds it.
  void planMerges(const std::set<std::string>& withRoads);
  // The file's lane links of such a junction, from each road end through
  // its connecting road into the road on; false when it is no merge or a
  // link is lost on the way.
  bool mergeLinks(const XodrJunction& junction, const std::vector<DirectEnd>& ends,
                  LinkedPlan& plan);
  // Gives each merge's node the file's lane links once its roads are in the
  // map; where one of them cannot be kept, the map pairs the lanes itself.
  void finishMerges();

  // What becomes of a file's lane link between two road ends of a plan in
  // the map: kept (turned to run the way traffic does), left out as it
  // joins lanes that carry no traffic, or lost.
  enum class LinkFate { Kept, NoTraffic, NotImported, Apart };
  LinkFate trafficLink(const LinkedPlan& plan, const std::vector<Road*>& roads, const RawLink& r,
                       LaneLink& link) const;
  // The node of a plan's junction and the map road of each of its ends;
  // null when it or a road of it was not imported.
  Node* planNode(const std::string& junction, const LinkedPlan& plan, std::vector<Road*>& roads);

  // Keeps the trunk at the node of a direct junction of other shapes, and
  // shifts each other end that lies beside the trunk's end sideways to
  // where the file's road ends, as at a lane split, so that the roads keep
  // the file's line and length.
  void placeBesideTrunk(Node& node, const LinkedPlan& plan, const std::vector<Road*>& roads);

  // The map lane of a file lane at a road end: by its id there, or by the
  // lane the file's sections carry it to at the middle; -1 when the map
  // road has none.
  int32_t mapLane(const DirectEnd& e, int32_t id) const;

  // A lane that carries no traffic and that the file links to nothing at a
  // lane split (a shoulder or border beside a ramp's lanes) narrows to
  // nothing there: it ends in the file, and at full width the split would
  // join it to whatever lane lies nearest.
  void taperUnlinked(const XodrRoad& road, const SplitEndLayout* layout, Profile& profile) const;

  // The road read from an end at a lane split where its section is not the
  // middle one; its start is asked first.
  bool splitLayout(const XodrRoad& road, SplitEndLayout& layout) const;

  // The point of the map road's line at s: amid the section's edges, or
  // where the layout read from a split end puts it.
  static bool linePoint(const XodrRoad& road, const SplitEndLayout* layout, double s,
                        XodrPoint& out);

  // Whether the link leads somewhere this import joins the road to.
  bool joins(const XodrRoad& road, const XodrLink& link, bool atStart) const;

  // The map road of an ordinary road, or a skip that says why there is none.
  void road(const XodrRoad& road);

  // The signals on [from, to] of the road (the whole of it, or one half of
  // a closed road) as signs of the map road, s counted from `from`.
  void signs(const XodrRoad& road, uint32_t roadId, double from, double to);

  void finishSkips() { log_.finish(); }

  OdrImportStats stats;
  Bounds bounds;

 private:
  void skip(const XodrRoad& road, const char* why) {
    ++stats.skipped;
    log_.note(road, why);
  }
  void note(const std::string& text) {
    logMessage("OpenDRIVE import: %s", text.c_str());
    stats.notes.push_back(text);
  }
  // A road beyond what a road can be (too high for the writer's reach, or
  // too steep) is left out, and said so where the user sees the import's
  // result.
  void refuse(const XodrRoad& road, const std::string& why);
  // Takes back the nodes added after the first count, and their keys.
  void dropNodesFrom(size_t count);

 public:
  std::string boundRefusal;  // the first road refused so, and why

 private:
  const XodrMap& map_;
  Network& net_;
  OdrNodeKeys keys_;
  SkipLog log_;
  std::map<std::string, SplitPlan> splits_;  // by junction id
  std::set<const XodrConnection*> stray_;    // connections left out
  // Per road end at a lane split, the file's lanes its lane links join.
  std::map<std::string, std::set<int32_t>> splitLinked_;
  std::map<std::string, LinkedPlan> linked_;  // by junction id
  std::map<std::string, LinkedPlan> merges_;  // ordinary junctions, by id; trunk: the road on
  std::map<std::string, uint32_t> mapRoads_;  // file road id to map road
  std::map<std::string, vec3> endPoints_;     // by end name, where it was sampled
  // Per file road, the file's lane id of each map lane at its start and at
  // its end (0 where the lane has none there).
  std::map<std::string, std::pair<std::vector<int32_t>, std::vector<int32_t>>> laneIds_;
};

}  // namespace tarvane::odrimport
