/*
 * Reads positions and tangents along a road curve while remembering the frame found last, so that
 * a rising s steps forward instead of searching again. The reads inside the curve go through seek,
 * which updates that memory, so one walk must not be shared between threads. The curve is held by
 * pointer: it must outlive the walk and keep its frames unchanged.
 */
#include <vector>

#include "model/curve_blend.h"
#include "model/road_curve.h"

namespace tarvane {

using curve_blend::blendPosition;
using curve_blend::blendTangent;
using curve_blend::fractionAt;
using curve_blend::frameAfter;

CurveWalk::CurveWalk(const RoadCurve& curve) : curve_(&curve) {
  // A search and a walk find the same frame only along frames in order.
  const std::vector<CurveFrame>& frames = curve.frames;
  for (size_t i = 0; i + 1 < frames.size() && ordered_; ++i)
    ordered_ = frames[i].s <= frames[i + 1].s;
}

// Needs at least one frame, since the last index would wrap on an empty list; the callers test for
// that first.
size_t CurveWalk::seek(float s) {
  const std::vector<CurveFrame>& frames = curve_->frames;
  const size_t last = frames.size() - 1;
  // Going back before the remembered gap needs a new search. With frames at 0, 5 and 10, s = 6
  // leaves next_ at 2; s = 7 keeps it, s = 3 searches.
  if (!ordered_ || (next_ > 0 && !(frames[next_ - 1].s <= s))) {
    next_ = frameAfter(frames, s);
  } else {
    while (next_ < last && !(s < frames[next_].s)) ++next_;
  }
  return next_;
}

vec3 CurveWalk::posAt(float s) {
  const std::vector<CurveFrame>& frames = curve_->frames;
  if (frames.empty() || s <= 0.0f || s >= curve_->length) {
    vec3 pos, tangent;
    at(s, pos, tangent);
    return pos;
  }
  const size_t b = seek(s);
  return blendPosition(frames, b, fractionAt(frames, b, s));
}

void CurveWalk::at(float s, vec3& pos, vec3& tangent) {
  const std::vector<CurveFrame>& frames = curve_->frames;
  if (frames.empty()) {
    pos = tangent = vec3(0.0f);
    return;
  }
  if (s <= 0.0f || s >= curve_->length) {
    const CurveFrame& end = s <= 0.0f ? frames.front() : frames.back();
    // Past either end the curve runs on straight: at length 100, s = 103 gives the last position
    // plus 3 tangents.
    pos = end.pos + end.tangent * (s <= 0.0f ? s : s - curve_->length);
    tangent = end.tangent;
    return;
  }
  const size_t b = seek(s);
  const float f = fractionAt(frames, b, s);
  pos = blendPosition(frames, b, f);
  tangent = blendTangent(frames, b, f);
}

vec3 CurveWalk::tangentAt(float s) {
  const std::vector<CurveFrame>& frames = curve_->frames;
  // s != s holds only for NaN, which must neither read nor fill the cached tangent, as its blend
  // can fall back to the earlier frame's unnormalised one.
  if (frames.empty() || s <= 0.0f || s >= curve_->length || s != s) {
    vec3 pos, tangent;
    at(s, pos, tangent);
    return tangent;
  }
  // Between two frames of the same tangent (bit for bit) the blend adds
  // zero whatever the fraction, so every s there gets the same tangent.
  const size_t b = seek(s);
  if (b == straight_) return straightTangent_;
  const vec3 tangent = blendTangent(frames, b, fractionAt(frames, b, s));
  const vec3& ta = frames[b == 0 ? 0 : b - 1].tangent;
  const vec3& tc = frames[b].tangent;
  // Only the latest gap is remembered; kNone drops it when its tangents differ.
  straight_ = sameBits(ta, tc) ? b : kNone;
  straightTangent_ = tangent;
  return tangent;
}

}  // namespace tarvane
