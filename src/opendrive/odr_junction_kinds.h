// What the node pass's three kinds of junction share: the links to a
// junction or road, the junction element, and where a connecting road's
// lane 0 meets a lane's edge. Each kind is written in its own file:
// odr_junctions.cpp (ordinary junctions, road-to-road links and the pass
// itself), odr_lane_split.cpp and odr_roundabout.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "opendrive/odr_export.h"

namespace tarvane {

inline constexpr double kTwoPiD = 2.0 * kPiD;
inline const OLink kCleared{};

inline OLink junctionLink(int32_t id) { return {"junction", id, ""}; }
inline OLink roadLink(int32_t id, const std::string& contact) { return {"road", id, contact}; }
inline ORoad& roadOf(OdrExport& ex, const NodeEnd& end) { return ex.roads[size_t(end.index)]; }

// Into [0, 2 pi).
double wrapAngle(double a);

void openJunction(OdrJunction& j, int32_t id, const std::string& name);
// The junction element around its content, for the file's list.
void addJunctionText(OdrExport& ex, const OdrJunction& j);
// Writes a junction that has connecting roads, and hands them to the file.
void writeJunction(OdrExport& ex, OdrJunction& j);

// How far left of lane 0 the edge of a lane lies, in the frame of its
// traffic, that a connecting road's lane 0 starts or ends on: the lane's
// left edge as its traffic drives, or its right edge for a connecting road
// driven on the left. inner: how far its inner edge lies from lane 0.
double connectingEdge(double inner, int32_t lane, bool alongReference, double width,
                      bool lanesOnLeft);

// The junction of a node that splits lanes off a trunk road.
void laneSplitJunction(OdrExport& ex, const Node& node, const std::vector<NodeEnd>& ends);
// A roundabout of three arms or more: the ring's pieces and each arm's
// junction, their connecting roads going to main's list.
void roundaboutJunction(OdrExport& ex, const Node& node, const std::vector<NodeEnd>& ends,
                        OdrJunction& main);

}  // namespace tarvane
