#pragma once

// A map as it is where traffic keeps left: the country changed to one that
// drives on the left and every road's lanes swapped to the other side, as
// the editor's driving-side question does.

#include "model/network.h"

namespace tarvane {

inline Network mirroredToLeftHand(Network net) {
  net.country = "GB";
  net.swapDrivingSide();
  return net;
}

}  // namespace tarvane
