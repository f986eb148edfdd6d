#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <glm/geometric.hpp>
#include <vector>

#include "model/profile.h"
#include "model/road_curve.h"

namespace tarvane {

// The frame and the lane boundaries at a distance along a road, kept for the
// last few distances asked (two unless told): the vertices of a painted item
// share a few distances, the items painted across a road's end share them
// with each other, and each answer costs a search of the frames and a pass
// over the lanes. Answers are those of RoadCurve::frameAt and
// Profile::laneHeightAt, bit for bit.
class RoadStations {
 public:
  RoadStations(const RoadCurve& curve, const Profile* profile, size_t kept = 2)
      : curve_(curve), profile_(profile), kept_(std::max(kept, few_.size())) {
    // Reserved at once: a frame handed out stays where it is.
    if (kept_ > few_.size()) many_.reserve(kept_);
  }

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
    // Items painted alike ask the same distances in the same order: the
    // search starts where the last answer was found.
    Station* slots = kept_ > few_.size() ? many_.data() : few_.data();
    const size_t n = kept_ > few_.size() ? many_.size() : few_.size();
    for (size_t k = 0; k < n; ++k) {
      const size_t i = (last_ + k) % n;
      if (slots[i].valid && slots[i].key == key) {
        last_ = i;
        return slots[i];
      }
    }
    if (n < kept_) {
      many_.emplace_back();
      slots = many_.data();
    }
    last_ = next_;
    Station& st = slots[next_];
    next_ = (next_ + 1) % kept_;
    st.valid = true;
    st.bounded = false;
    st.upright = false;
    st.key = key;
    st.frame = curve_.frameAt(s);
    return st;
  }

  const RoadCurve& curve_;
  const Profile* profile_;
  // Two stations in place, or more in a list that grows up to kept_; then
  // they are reused in turn.
  std::array<Station, 2> few_;
  size_t kept_;
  std::vector<Station> many_;
  size_t next_ = 0;
  size_t last_ = 0;
};

}  // namespace tarvane
