/*
 * Overloads of cmp walk two values in step, lengthening a path string as they descend through
 * records and containers, until a leaf overload finds a mismatch and reports it to the Diff passed
 * along. sameMap starts the walk at a whole Network through firstDifference, sameRecord at a
 * single record, and both turn a Diff that stayed empty into a gtest success. A mismatch does not
 * unwind the walk: record overloads go on to their remaining fields and Diff drops the later
 * reports, so the order of the field lines decides which difference is named. Compile-time field
 * counts near the end tie the records to their comparisons.
 */
#pragma once

// Deep comparison of two whole maps, record by record and field by field.
// Numbers compare by their bits, so NaN equals NaN and -0 differs from 0:
// "unchanged" means what a map file would write is unchanged. The result
// names the first field that differs, such as roads[1].profile.shape[2][0].s.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/network.h"

namespace tarvane {

namespace mapcompare {

// Collects the outcome of one walk and is passed by reference through every cmp call. The text
// doubles as the flag: a noted difference always contains at least ": " and " vs ", so it can
// never be empty.
struct Diff {
  std::string first;  // empty while everything matched

  bool found() const { return !first.empty(); }
  template <typename T>
  void note(const std::string& path, const T& a, const T& b) {
    // Later mismatches are dropped here, which is why the callers need no check of their own
    // before calling note. Removing this would leave the last difference in the message instead of
    // the first.
    if (found()) return;
    std::ostringstream o;
    o << path << ": " << a << " vs " << b;
    first = o.str();
  }
};

// Comparing with != would get two cases wrong for this purpose: NaN would differ from itself, and
// -0 would equal 0 although the sign bit differs. Two NaNs with different payload bits do count as
// different.
inline void cmp(Diff& d, const std::string& p, float a, float b) {
  if (std::bit_cast<uint32_t>(a) != std::bit_cast<uint32_t>(b)) d.note(p, a, b);
}
// Doubles need their own overload. Narrowed to float, 48.1 and 48.1000000001 would round to the
// same 32 bits and pass as equal.
inline void cmp(Diff& d, const std::string& p, double a, double b) {
  if (std::bit_cast<uint64_t>(a) != std::bit_cast<uint64_t>(b)) d.note(p, a, b);
}
// For bool this wins over the integral template below, as a non-template with the same exact
// match, and the values appear as 1 or 0.
inline void cmp(Diff& d, const std::string& p, bool a, bool b) {
  if (a != b) d.note(p, a, b);
}
// Takes the integer types of any width, with both sides of the same type. The casts to int64_t
// matter for the message: an int8_t or uint8_t would otherwise be streamed as a character instead
// of a number.
template <typename T>
requires std::is_integral_v<T>
inline void cmp(Diff& d, const std::string& p, T a, T b) {
  if (a != b) d.note(p, int64_t(a), int64_t(b));
}
// The quotes make an empty string or a trailing space visible in the message, as in "" vs "a ".
inline void cmp(Diff& d, const std::string& p, const std::string& a, const std::string& b) {
  if (a != b) d.note(p, "\"" + a + "\"", "\"" + b + "\"");
}
// Goes down to the components so that the path names the axis, such as pos.x. When both differ, x
// is the one reported.
inline void cmp(Diff& d, const std::string& p, vec2 a, vec2 b) {
  cmp(d, p + ".x", a.x, b.x);
  cmp(d, p + ".y", a.y, b.y);
}
inline void cmp(Diff& d, const std::string& p, vec3 a, vec3 b) {
  cmp(d, p + ".x", a.x, b.x);
  cmp(d, p + ".y", a.y, b.y);
  cmp(d, p + ".z", a.z, b.z);
}

// Records, declared first so the containers below find them.
inline void cmp(Diff&, const std::string&, const GeoOrigin&, const GeoOrigin&);
// A record type takes part through three places that have to stay in step: its declaration in this
// list, its definition below, and its field count near the end of the namespace.
inline void cmp(Diff&, const std::string&, const LaneLink&, const LaneLink&);
inline void cmp(Diff&, const std::string&, const ApproachRule&, const ApproachRule&);
inline void cmp(Diff&, const std::string&, const SignalPhase&, const SignalPhase&);
inline void cmp(Diff&, const std::string&, const SignalGroup&, const SignalGroup&);
inline void cmp(Diff&, const std::string&, const SignalStage&, const SignalStage&);
inline void cmp(Diff&, const std::string&, const SignalDetector&, const SignalDetector&);
inline void cmp(Diff&, const std::string&, const SignalProgram&, const SignalProgram&);
inline void cmp(Diff&, const std::string&, const Node&, const Node&);
inline void cmp(Diff&, const std::string&, const ProfileLane&, const ProfileLane&);
inline void cmp(Diff&, const std::string&, const WidthPoint&, const WidthPoint&);
inline void cmp(Diff&, const std::string&, const MarkSpan&, const MarkSpan&);
inline void cmp(Diff&, const std::string&, const ProfileEase&, const ProfileEase&);
inline void cmp(Diff&, const std::string&, const Profile&, const Profile&);
inline void cmp(Diff&, const std::string&, const Road&, const Road&);
inline void cmp(Diff&, const std::string&, const Sign&, const Sign&);
inline void cmp(Diff&, const std::string&, const Decal&, const Decal&);
inline void cmp(Diff&, const std::string&, const Pier&, const Pier&);
inline void cmp(Diff&, const std::string&, const Barrier&, const Barrier&);
inline void cmp(Diff&, const std::string&, const Area&, const Area&);
inline void cmp(Diff&, const std::string&, const Tunnel&, const Tunnel&);
inline void cmp(Diff&, const std::string&, const Prop&, const Prop&);
inline void cmp(Diff&, const std::string&, const LanePos&, const LanePos&);
inline void cmp(Diff&, const std::string&, const Route&, const Route&);
inline void cmp(Diff&, const std::string&, const Underlay&, const Underlay&);
inline void cmp(Diff&, const std::string&, const ScenarioActor&, const ScenarioActor&);
inline void cmp(Diff&, const std::string&, const ScenarioCondition&, const ScenarioCondition&);
inline void cmp(Diff&, const std::string&, const ScenarioEvent&, const ScenarioEvent&);
inline void cmp(Diff&, const std::string&, const ScenarioCriterion&, const ScenarioCriterion&);
inline void cmp(Diff&, const std::string&, const ScenarioParameter&, const ScenarioParameter&);
inline void cmp(Diff&, const std::string&, const ScenarioBinding&, const ScenarioBinding&);
inline void cmp(Diff&, const std::string&, const ScenarioTraffic&, const ScenarioTraffic&);
inline void cmp(Diff&, const std::string&, const ScenarioEnvironment&, const ScenarioEnvironment&);
inline void cmp(Diff&, const std::string&, const Scenario&, const Scenario&);
inline void cmp(Diff&, const std::string&, const Terrain&, const Terrain&);

// Elements are paired by index, not matched by id or content, so the same elements in another
// order count as a difference. Nested vectors work by recursion, each level adding its own [i] to
// the path.
template <typename T>
inline void cmp(Diff& d, const std::string& p, const std::vector<T>& a, const std::vector<T>& b) {
  // Must come before the loop, which indexes b with a's size. It also means that an inserted
  // element is reported as a changed size, such as .size(): 2 vs 3, and not as the element where
  // the lists part.
  if (a.size() != b.size()) return d.note(p + ".size()", a.size(), b.size());
  // Stops at the first mismatch. If one was noted before this call, the loop does not run at all,
  // so long lists after a difference cost no path building.
  for (size_t i = 0; i < a.size() && !d.found(); ++i)
    cmp(d, p + "[" + std::to_string(i) + "]", a[i], b[i]);
}
// Needs no size check, since N is part of the type both sides share.
template <typename T, size_t N>
inline void cmp(Diff& d, const std::string& p, const std::array<T, N>& a,
                const std::array<T, N>& b) {
  for (size_t i = 0; i < N && !d.found(); ++i)
    cmp(d, p + "[" + std::to_string(i) + "]", a[i], b[i]);
}
template <typename A, typename B>
inline void cmp(Diff& d, const std::string& p, const std::pair<A, B>& a, const std::pair<A, B>& b) {
  cmp(d, p + ".first", a.first, b.first);
  cmp(d, p + ".second", a.second, b.second);
}
// Handled apart from vectors so that one side having samples and the other none gets its own
// wording: "present: 1 vs 0" means that a has them and b does not. That test comes first, because
// the size test would otherwise report the same case as a plain size change.
inline void cmp(Diff& d, const std::string& p, const SharedSamples& a, const SharedSamples& b) {
  if (a.empty() != b.empty()) return d.note(p + " present", !a.empty(), !b.empty());
  if (a.size() != b.size()) return d.note(p + ".size()", a.size(), b.size());
  for (size_t i = 0; i < a.size() && !d.found(); ++i)
    cmp(d, p + "[" + std::to_string(i) + "]", a[i], b[i]);
}

// F(name) compares member `name` of a and b under the path p.name.
#define MAPCMP_F(name) cmp(d, p + "." #name, a.name, b.name)

// MAPCMP_F uses the names d, p, a and b from the function around it, so every function that calls
// it must keep those parameter or variable names. With p "net.geoOrigin", the line for lat
// compares a.lat with b.lat under "net.geoOrigin.lat". The remaining fields are compared whatever
// valid says, so two origins that are both not valid can still differ.
inline void cmp(Diff& d, const std::string& p, const GeoOrigin& a, const GeoOrigin& b) {
  MAPCMP_F(valid);
  MAPCMP_F(lat);
  MAPCMP_F(lon);
  MAPCMP_F(crs);
  MAPCMP_F(utmZone);
  MAPCMP_F(utmSouth);
  MAPCMP_F(north);
  MAPCMP_F(scale);
  MAPCMP_F(vdatum);
  MAPCMP_F(height0);
}
inline void cmp(Diff& d, const std::string& p, const LaneLink& a, const LaneLink& b) {
  MAPCMP_F(fromRoad);
  MAPCMP_F(toRoad);
  MAPCMP_F(fromLane);
  MAPCMP_F(toLane);
}
inline void cmp(Diff& d, const std::string& p, const ApproachRule& a, const ApproachRule& b) {
  MAPCMP_F(road);
  MAPCMP_F(rule);
}
inline void cmp(Diff& d, const std::string& p, const SignalPhase& a, const SignalPhase& b) {
  MAPCMP_F(roads);
  MAPCMP_F(green);
  MAPCMP_F(yellow);
  MAPCMP_F(allRed);
}
inline void cmp(Diff& d, const std::string& p, const SignalGroup& a, const SignalGroup& b) {
  MAPCMP_F(name);
  MAPCMP_F(kind);
  MAPCMP_F(roads);
  MAPCMP_F(turns);
}
// minGreen, maxGreen, gap and detectors are compared even when actuated is false on both sides.
inline void cmp(Diff& d, const std::string& p, const SignalStage& a, const SignalStage& b) {
  MAPCMP_F(name);
  MAPCMP_F(duration);
  MAPCMP_F(states);
  MAPCMP_F(actuated);
  MAPCMP_F(minGreen);
  MAPCMP_F(maxGreen);
  MAPCMP_F(gap);
  MAPCMP_F(detectors);
}
inline void cmp(Diff& d, const std::string& p, const SignalDetector& a, const SignalDetector& b) {
  MAPCMP_F(name);
  MAPCMP_F(road);
  MAPCMP_F(lane);
  MAPCMP_F(distance);
  MAPCMP_F(length);
  MAPCMP_F(button);
}
inline void cmp(Diff& d, const std::string& p, const SignalProgram& a, const SignalProgram& b) {
  MAPCMP_F(enabled);
  MAPCMP_F(groups);
  MAPCMP_F(stages);
  MAPCMP_F(detectors);
  MAPCMP_F(offset);
}
// With id compared first, two node lists of equal length whose entries have shifted are reported
// as an id mismatch at the first shifted index, not as a changed position.
inline void cmp(Diff& d, const std::string& p, const Node& a, const Node& b) {
  MAPCMP_F(id);
  MAPCMP_F(pos);
  MAPCMP_F(cornerRadius);
  MAPCMP_F(control);
  MAPCMP_F(roundaboutRadius);
  MAPCMP_F(islandRadius);
  MAPCMP_F(bindWorld);
  MAPCMP_F(bindNode);
  MAPCMP_F(split);
  MAPCMP_F(trunk);
  MAPCMP_F(banned);
  MAPCMP_F(manualLinks);
  MAPCMP_F(links);
  MAPCMP_F(rules);
  MAPCMP_F(phases);
  MAPCMP_F(signalOffset);
  MAPCMP_F(program);
}
inline void cmp(Diff& d, const std::string& p, const ProfileLane& a, const ProfileLane& b) {
  MAPCMP_F(type);
  MAPCMP_F(width);
  MAPCMP_F(dir);
  MAPCMP_F(height);
  MAPCMP_F(arrows);
  MAPCMP_F(stopLine);
  MAPCMP_F(crosswalk);
  MAPCMP_F(lightsLeft);
  MAPCMP_F(lightsRight);
  MAPCMP_F(treesLeft);
  MAPCMP_F(treesRight);
  MAPCMP_F(turns);
  MAPCMP_F(speed);
}
inline void cmp(Diff& d, const std::string& p, const WidthPoint& a, const WidthPoint& b) {
  MAPCMP_F(s);
  MAPCMP_F(offset);
  MAPCMP_F(shape);
}
inline void cmp(Diff& d, const std::string& p, const MarkSpan& a, const MarkSpan& b) {
  MAPCMP_F(s0);
  MAPCMP_F(s1);
  MAPCMP_F(mark);
}
// The first member shares its name with parameter a, so its line expands to a.a and b.a. The macro
// replaces just its own argument, which keeps this unambiguous, and the same holds for a and b in
// Road.
inline void cmp(Diff& d, const std::string& p, const ProfileEase& a, const ProfileEase& b) {
  MAPCMP_F(a);
  MAPCMP_F(len);
  MAPCMP_F(d);
  MAPCMP_F(gore);
}
// Lanes come before marks, so a lane inserted on one side shows up as lanes.size(): 2 vs 3
// although the marks grew too. Representation counts as well: an empty shape and one holding three
// empty lists differ at shape.size(): 0 vs 3.
inline void cmp(Diff& d, const std::string& p, const Profile& a, const Profile& b) {
  MAPCMP_F(name);
  MAPCMP_F(lanes);
  MAPCMP_F(marks);
  MAPCMP_F(offset);
  MAPCMP_F(pin);
  MAPCMP_F(shape);
  MAPCMP_F(spans);
  MAPCMP_F(easeA);
  MAPCMP_F(easeB);
}
// The profile is compared in full as a nested record, in the middle of the road's own fields. A
// changed end node is therefore named before any profile change, and a profile change before one
// in offA or bank.
inline void cmp(Diff& d, const std::string& p, const Road& a, const Road& b) {
  MAPCMP_F(id);
  MAPCMP_F(a);
  MAPCMP_F(b);
  MAPCMP_F(ctrl);
  MAPCMP_F(profile);
  MAPCMP_F(lightsLeft);
  MAPCMP_F(lightsRight);
  MAPCMP_F(lightSpacing);
  MAPCMP_F(lightModel);
  MAPCMP_F(treesLeft);
  MAPCMP_F(treesRight);
  MAPCMP_F(treeSpacing);
  MAPCMP_F(treeModel);
  MAPCMP_F(crosswalkA);
  MAPCMP_F(crosswalkB);
  MAPCMP_F(stopLineA);
  MAPCMP_F(stopLineB);
  MAPCMP_F(arrows);
  MAPCMP_F(offA);
  MAPCMP_F(offB);
  MAPCMP_F(bankMode);
  MAPCMP_F(bank);
  MAPCMP_F(bankMax);
}
inline void cmp(Diff& d, const std::string& p, const Sign& a, const Sign& b) {
  MAPCMP_F(id);
  MAPCMP_F(road);
  MAPCMP_F(s);
  MAPCMP_F(lateral);
  MAPCMP_F(facing);
  MAPCMP_F(kind);
  MAPCMP_F(value);
}
// The road position (road, s, t) and pos are both compared, whichever of them the decal uses.
inline void cmp(Diff& d, const std::string& p, const Decal& a, const Decal& b) {
  MAPCMP_F(id);
  MAPCMP_F(kind);
  MAPCMP_F(road);
  MAPCMP_F(s);
  MAPCMP_F(t);
  MAPCMP_F(rot);
  MAPCMP_F(length);
  MAPCMP_F(pos);
}
inline void cmp(Diff& d, const std::string& p, const Pier& a, const Pier& b) {
  MAPCMP_F(id);
  MAPCMP_F(road);
  MAPCMP_F(s);
  MAPCMP_F(lateral);
  MAPCMP_F(width);
}
inline void cmp(Diff& d, const std::string& p, const Barrier& a, const Barrier& b) {
  MAPCMP_F(id);
  MAPCMP_F(road);
  MAPCMP_F(kind);
  MAPCMP_F(s0);
  MAPCMP_F(s1);
  MAPCMP_F(line);
  MAPCMP_F(shift);
}
inline void cmp(Diff& d, const std::string& p, const Area& a, const Area& b) {
  MAPCMP_F(id);
  MAPCMP_F(road);
  MAPCMP_F(kind);
  MAPCMP_F(pts);
  MAPCMP_F(height);
}
// autoPlaced counts like any other field: two tunnels with the same extent and diameter still
// differ if this flag does.
inline void cmp(Diff& d, const std::string& p, const Tunnel& a, const Tunnel& b) {
  MAPCMP_F(id);
  MAPCMP_F(road);
  MAPCMP_F(s0);
  MAPCMP_F(s1);
  MAPCMP_F(diameter);
  MAPCMP_F(autoPlaced);
}
inline void cmp(Diff& d, const std::string& p, const Prop& a, const Prop& b) {
  MAPCMP_F(id);
  MAPCMP_F(model);
  MAPCMP_F(pos);
  MAPCMP_F(yaw);
  MAPCMP_F(scale);
}
inline void cmp(Diff& d, const std::string& p, const LanePos& a, const LanePos& b) {
  MAPCMP_F(road);
  MAPCMP_F(lane);
  MAPCMP_F(s);
  MAPCMP_F(lateral);
}
inline void cmp(Diff& d, const std::string& p, const Route& a, const Route& b) {
  MAPCMP_F(name);
  MAPCMP_F(points);
}
inline void cmp(Diff& d, const std::string& p, const Underlay& a, const Underlay& b) {
  MAPCMP_F(kind);
  MAPCMP_F(name);
  MAPCMP_F(path);
  MAPCMP_F(visible);
  MAPCMP_F(opacity);
  MAPCMP_F(affine);
  MAPCMP_F(pointSize);
  MAPCMP_F(colourBy);
  MAPCMP_F(heightOffset);
  MAPCMP_F(note);
}
inline void cmp(Diff& d, const std::string& p, const ScenarioActor& a, const ScenarioActor& b) {
  MAPCMP_F(name);
  MAPCMP_F(kind);
  MAPCMP_F(catalog);
  MAPCMP_F(ego);
  MAPCMP_F(road);
  MAPCMP_F(lane);
  MAPCMP_F(s);
  MAPCMP_F(speed);
  MAPCMP_F(reverse);
  MAPCMP_F(lateral);
  MAPCMP_F(control);
  MAPCMP_F(route);
}
inline void cmp(Diff& d, const std::string& p, const ScenarioCondition& a,
                const ScenarioCondition& b) {
  MAPCMP_F(kind);
  MAPCMP_F(subject);
  MAPCMP_F(other);
  MAPCMP_F(value);
  MAPCMP_F(greater);
  MAPCMP_F(at);
  MAPCMP_F(node);
  MAPCMP_F(road);
  MAPCMP_F(state);
  MAPCMP_F(step);
  MAPCMP_F(event);
  MAPCMP_F(end);
}
inline void cmp(Diff& d, const std::string& p, const ScenarioEvent& a, const ScenarioEvent& b) {
  MAPCMP_F(actor);
  MAPCMP_F(when);
  MAPCMP_F(any);
  MAPCMP_F(delay);
  MAPCMP_F(action);
  MAPCMP_F(target);
  MAPCMP_F(lane);
  MAPCMP_F(duration);
  MAPCMP_F(road);
  MAPCMP_F(other);
  MAPCMP_F(gap);
  MAPCMP_F(timeGap);
  MAPCMP_F(offset);
  MAPCMP_F(syncAt);
  MAPCMP_F(masterAt);
  MAPCMP_F(path);
  MAPCMP_F(node);
  MAPCMP_F(step);
  MAPCMP_F(name);
}
inline void cmp(Diff& d, const std::string& p, const ScenarioCriterion& a,
                const ScenarioCriterion& b) {
  MAPCMP_F(kind);
  MAPCMP_F(actor);
  MAPCMP_F(value);
  MAPCMP_F(at);
}
inline void cmp(Diff& d, const std::string& p, const ScenarioParameter& a,
                const ScenarioParameter& b) {
  MAPCMP_F(name);
  MAPCMP_F(unit);
  MAPCMP_F(value);
  MAPCMP_F(dist);
  MAPCMP_F(lo);
  MAPCMP_F(hi);
  MAPCMP_F(step);
  MAPCMP_F(list);
}
inline void cmp(Diff& d, const std::string& p, const ScenarioBinding& a, const ScenarioBinding& b) {
  MAPCMP_F(field);
  MAPCMP_F(param);
}
inline void cmp(Diff& d, const std::string& p, const ScenarioTraffic& a, const ScenarioTraffic& b) {
  MAPCMP_F(vehicles);
  MAPCMP_F(speed);
  MAPCMP_F(seed);
}
// As with the other records, enabled does not gate the rest: two disabled environments with
// different fog are different.
inline void cmp(Diff& d, const std::string& p, const ScenarioEnvironment& a,
                const ScenarioEnvironment& b) {
  MAPCMP_F(enabled);
  MAPCMP_F(date);
  MAPCMP_F(hour);
  MAPCMP_F(animate);
  MAPCMP_F(cloud);
  MAPCMP_F(fog);
  MAPCMP_F(precip);
  MAPCMP_F(precipRate);
  MAPCMP_F(wind);
  MAPCMP_F(temperature);
  MAPCMP_F(friction);
  MAPCMP_F(wetness);
}
// The nested records extend the path, so a changed traffic seed reads as .traffic.seed under this
// scenario's path.
inline void cmp(Diff& d, const std::string& p, const Scenario& a, const Scenario& b) {
  MAPCMP_F(name);
  MAPCMP_F(kind);
  MAPCMP_F(actors);
  MAPCMP_F(events);
  MAPCMP_F(criteria);
  MAPCMP_F(params);
  MAPCMP_F(bindings);
  MAPCMP_F(traffic);
  MAPCMP_F(environment);
  MAPCMP_F(hidden);
  MAPCMP_F(duration);
  MAPCMP_F(notes);
  MAPCMP_F(tags);
}
// The grid's resolution, cell and origin come before heights, so a resampled terrain is reported
// by its changed resX or resZ and not by a sample count or a single height.
inline void cmp(Diff& d, const std::string& p, const Terrain& a, const Terrain& b) {
  MAPCMP_F(resX);
  MAPCMP_F(resZ);
  MAPCMP_F(cell);
  MAPCMP_F(originX);
  MAPCMP_F(originZ);
  MAPCMP_F(heights);
  MAPCMP_F(minHeight);
  MAPCMP_F(maxHeight);
  MAPCMP_F(water);
}

// Returns the noted difference, or an empty string when every compared field matches. The order
// below sets the priority: if a node and a road both changed, the node is named. nextId comes
// last, so it is reported just when everything before it is equal, but on its own it still makes
// two maps differ.
inline std::string firstDifference(const Network& a, const Network& b) {
  Diff d;
  // Has to be a std::string, because the macro appends a literal to it with +. It is the root of
  // every path in a map comparison.
  const std::string p = "net";
  MAPCMP_F(geoOrigin);
  MAPCMP_F(country);
  MAPCMP_F(attribution);
  MAPCMP_F(nodes);
  MAPCMP_F(roads);
  MAPCMP_F(decals);
  MAPCMP_F(signs);
  MAPCMP_F(props);
  MAPCMP_F(piers);
  MAPCMP_F(tunnels);
  MAPCMP_F(barriers);
  MAPCMP_F(areas);
  MAPCMP_F(scenarios);
  MAPCMP_F(routes);
  MAPCMP_F(library);
  MAPCMP_F(underlays);
  MAPCMP_F(terrain);
  MAPCMP_F(nextId);
  return d.first;
}

#undef MAPCMP_F

// The number of fields of an aggregate: how many initializers it takes.
struct AnyField {
  // Converts to whatever type a field asks for. It has no body because it is used only inside a
  // requires expression, which is checked but never evaluated.
  template <typename T>
  operator T() const;
};
// Starts with no initializers and adds one AnyField per recursion for as long as T still accepts
// one more. LaneLink accepts one to four and rejects a fifth, so the recursion ends with four
// types in A and returns 4. A nested record or a vector counts as one field, since AnyField
// converts to it whole. This works on aggregates: a record given a user-declared constructor would
// no longer be counted by its fields.
template <typename T, typename... A>
consteval size_t fieldCount() {
  if constexpr (requires { T{A{}..., AnyField{}}; })
    return fieldCount<T, A..., AnyField>();
  else
    return sizeof...(A);
}

// A record that gains a field fails here until its comparison above (and
// this count) gains it too.
static_assert(fieldCount<GeoOrigin>() == 10, "compare the new field of GeoOrigin");
// The number is that of the MAPCMP_F lines in the matching cmp, here 4. The assertion counts
// fields and not comparisons, so change the two together. Swapping one field for another leaves
// the count alone, but the line for the removed field then stops compiling.
static_assert(fieldCount<LaneLink>() == 4, "compare the new field of LaneLink");
static_assert(fieldCount<ApproachRule>() == 2, "compare the new field of ApproachRule");
static_assert(fieldCount<SignalPhase>() == 4, "compare the new field of SignalPhase");
static_assert(fieldCount<SignalGroup>() == 4, "compare the new field of SignalGroup");
static_assert(fieldCount<SignalStage>() == 8, "compare the new field of SignalStage");
static_assert(fieldCount<SignalDetector>() == 6, "compare the new field of SignalDetector");
static_assert(fieldCount<SignalProgram>() == 5, "compare the new field of SignalProgram");
static_assert(fieldCount<Node>() == 17, "compare the new field of Node");
static_assert(fieldCount<ProfileLane>() == 13, "compare the new field of ProfileLane");
static_assert(fieldCount<WidthPoint>() == 3, "compare the new field of WidthPoint");
static_assert(fieldCount<MarkSpan>() == 3, "compare the new field of MarkSpan");
// The list d counts as one field, however many values it holds.
static_assert(fieldCount<ProfileEase>() == 4, "compare the new field of ProfileEase");
static_assert(fieldCount<Profile>() == 9, "compare the new field of Profile");
static_assert(fieldCount<Road>() == 23, "compare the new field of Road");
static_assert(fieldCount<Sign>() == 7, "compare the new field of Sign");
static_assert(fieldCount<Decal>() == 8, "compare the new field of Decal");
static_assert(fieldCount<Pier>() == 5, "compare the new field of Pier");
static_assert(fieldCount<Barrier>() == 7, "compare the new field of Barrier");
static_assert(fieldCount<Area>() == 5, "compare the new field of Area");
static_assert(fieldCount<Tunnel>() == 6, "compare the new field of Tunnel");
static_assert(fieldCount<Prop>() == 5, "compare the new field of Prop");
static_assert(fieldCount<LanePos>() == 4, "compare the new field of LanePos");
static_assert(fieldCount<Route>() == 2, "compare the new field of Route");
static_assert(fieldCount<Underlay>() == 10, "compare the new field of Underlay");
static_assert(fieldCount<ScenarioActor>() == 12, "compare the new field of ScenarioActor");
static_assert(fieldCount<ScenarioCondition>() == 12, "compare the new field of ScenarioCondition");
static_assert(fieldCount<ScenarioEvent>() == 19, "compare the new field of ScenarioEvent");
static_assert(fieldCount<ScenarioCriterion>() == 4, "compare the new field of ScenarioCriterion");
static_assert(fieldCount<ScenarioParameter>() == 8, "compare the new field of ScenarioParameter");
static_assert(fieldCount<ScenarioBinding>() == 2, "compare the new field of ScenarioBinding");
static_assert(fieldCount<ScenarioTraffic>() == 3, "compare the new field of ScenarioTraffic");
static_assert(fieldCount<ScenarioEnvironment>() == 12,
              "compare the new field of ScenarioEnvironment");
// traffic and environment take one place each here; their own fields are guarded by their own
// counts, 3 and 12.
static_assert(fieldCount<Scenario>() == 13, "compare the new field of Scenario");
static_assert(fieldCount<Terrain>() == 9, "compare the new field of Terrain");
// The 19th field of Network, `book`, is bookkeeping that copies do not carry.
static_assert(fieldCount<Network>() == 19, "compare the new field of Network");

}  // namespace mapcompare

// EXPECT_TRUE(sameMap(before, net)): every record and field equal; on failure
// the message names the first field that differs.
inline ::testing::AssertionResult sameMap(const Network& a, const Network& b) {
  // Holds the text of the first difference, and its emptiness is the verdict.
  const std::string diff = mapcompare::firstDifference(a, b);
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "maps differ at " << diff;
}

// The same for any one record of a map, such as a Road or a Profile.
template <typename T>
::testing::AssertionResult sameRecord(const T& a, const T& b) {
  // Each call starts with a fresh Diff, since one that already holds a difference would ignore new
  // ones.
  mapcompare::Diff d;
  // The qualified name turns off argument-dependent lookup, so just the overloads declared above
  // this template are considered; a cmp for a new record has to come before it. The root "record"
  // stands in for the place in the map, giving paths such as record.lanes[0].width.
  mapcompare::cmp(d, "record", a, b);
  if (!d.found()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "records differ at " << d.first;
}

}  // namespace tarvane
