#include "geometry/road_paint.h"

namespace tarvane {

// Hook: road paint is not built yet; the road builder already calls this
// after the solid layers, where the paint belongs in the build order.
void buildRoadPaint(MeshData&, const Network&, const Road&, const RoadGeo&, float, float) {}

}  // namespace tarvane
