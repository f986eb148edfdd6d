#pragma once

// Small OpenDRIVE documents written in the tests; where the shared sample
// files lie comes with them.

#include <string>

#include "support/shared_files.h"

namespace tarvane {

inline std::string xodrDocument(const std::string& body, int revMinor = 6) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OpenDRIVE>\n<header revMajor=\"1\" "
         "revMinor=\"" +
         std::to_string(revMinor) + "\" name=\"test\"/>\n" + body + "</OpenDRIVE>\n";
}

// One 3.5 m lane either side of the centre lane.
inline const char* const kTwoLanes =
    "<lanes><laneSection s=\"0\">"
    "<left><lane id=\"1\" type=\"driving\" level=\"false\"><width sOffset=\"0\" a=\"3.5\" b=\"0\" "
    "c=\"0\" d=\"0\"/></lane></left>"
    "<center><lane id=\"0\" type=\"none\" level=\"false\"/></center>"
    "<right><lane id=\"-1\" type=\"driving\" level=\"false\"><width sOffset=\"0\" a=\"3.5\" "
    "b=\"0\" "
    "c=\"0\" d=\"0\"/></lane></right>"
    "</laneSection></lanes>";

// A road with the given planView content (geometry elements), and lanes.
inline std::string xodrRoad(const std::string& id, double length, const std::string& planView,
                            const std::string& lanes = kTwoLanes, const std::string& extra = "",
                            const std::string& attributes = "") {
  return "<road id=\"" + id + "\" length=\"" + std::to_string(length) + "\" junction=\"-1\"" +
         attributes + ">" + extra + "<planView>" + planView + "</planView>" + lanes + "</road>\n";
}

inline std::string xodrLine(double s, double x, double y, double hdg, double length) {
  return "<geometry s=\"" + std::to_string(s) + "\" x=\"" + std::to_string(x) + "\" y=\"" +
         std::to_string(y) + "\" hdg=\"" + std::to_string(hdg) + "\" length=\"" +
         std::to_string(length) + "\"><line/></geometry>";
}

}  // namespace tarvane
