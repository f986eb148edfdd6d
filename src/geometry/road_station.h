#pragma once

#include <bit>
#include <cstdint>
#include <glm/geometric.hpp>
#include <vector>

#include "model/profile.h"
#include "model/road_curve.h"

namespace tarvane {

// The frame and the lane boundaries at a distance along a road, kept for the
// last two distances asked: the vertices of a painted item share a few
// distances, and each answer costs a search of the frames and a pass over
// the lanes. Answers are those of RoadCurve::frameAt and
// Profile::laneHeightAt, bit for bit.
class RoadStations {
 public:
  RoadStations(const RoadCurve& curve, const Profile* profile) : curve_(curve), profile_(profile) {}

  const CurveFrame& frame(float s) { return at(s).frame; }
  // normalize(lateral x tangent) of the frame, unguarded as decals take it.
  vec3 up(float s) {
    Station& st = at(s);
    if (!st.upright) {
      st.up = glm::normalize(glm::cross(st.frame.lateral, st.frame.tangent));
      st.upright = true;
    }
    return st.up;
  }
  // The surface height at (s, t); 0 without a profile.
  float height(float s, float t) {
    if (!profile_ || profile_->lanes.empty()) return 0.0f;
    Station& st = at(s);
    if (!st.bounded) {
      profile_->boundariesAt(s, st.bounds);
      st.bounded = true;
    }
    return profile_->laneHeightIn(st.bounds, t);
  }

 private:
  struct Station {
    bool valid = false;
    bool bounded = false;
    bool upright = false;
    uint32_t key = 0;  // the distance's bits: -0 and 0 may give different frames
    CurveFrame frame;
    vec3 up{0.0f};
    std::vector<float> bounds;
  };

  Station& at(float s) {
    const uint32_t key = std::bit_cast<uint32_t>(s);
    for (Station& st : stations_)
      if (st.valid && st.key == key) return st;
    Station& st = stations_[next_];
    next_ ^= 1;
    st.valid = true;
    st.bounded = false;
    st.upright = false;
    st.key = key;
    st.frame = curve_.frameAt(s);
    return st;
  }

  const RoadCurve& curve_;
  const Profile* profile_;
  Station stations_[2];
  int32_t next_ = 0;
};

}  // namespace tarvane
