#pragma once

namespace tarvane {

// Heights beyond this, like positions that are not finite, are no real map's:
// the OpenDRIVE writer refuses them rather than fit its curves through them,
// and the OpenDRIVE import leaves out a road that reaches them.
inline constexpr double kMaxOdrHeight = 1e6;

}  // namespace tarvane
