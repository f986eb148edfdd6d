/*
 * Brings the per-boundary lists to lanes + 1 entries; added ease entries repeat the last
 * displacement, added marks are 0.
 */
#include "model/profile.h"

namespace tarvane {

void Profile::fitToLanes() {
  const size_t n = lanes.size() + 1;
  marks.resize(n, 0);
  if (!shape.empty()) shape.resize(n);
  if (!spans.empty()) spans.resize(n);
  for (ProfileEase* e : {&easeA, &easeB}) {
    if (!e->d.empty()) {
      const float last = e->d.back();
      e->d.resize(n, last);
    }
  }
}

}  // namespace tarvane
