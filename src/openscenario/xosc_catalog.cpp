/*
 * Turns the table of actor kinds into the three catalogues a scenario document refers to, and
 * writes them into one folder. writeCatalogs makes the folder and runs writeCatalog once per
 * catalogue, which builds the text in memory and hands it to writeBundleFile. Two flags pick the
 * kinds of a catalogue, and writeCatalogEntry picks the element from the same kind values, so the
 * two choices must stay in step. An entry is named by the kind's id.
 */
#include <filesystem>
#include <system_error>

#include "export/xml_text.h"
#include "model/actor_kind.h"
#include "openscenario/xosc_bundle.h"
#include "openscenario/xosc_writer.h"

namespace tarvane {

namespace {

constexpr double kTrackShare = 0.85;  // of the width
constexpr double kShortestWheelbase = 0.5;

// The box is centred on the reference point: the document places every
// actor by the middle of its body, where the simulator moves and judges it,
// and a box ahead of that point would meet others earlier in a player.
void boundingBox(XmlOut& xml, const ActorKind& k) {
  xml.open("BoundingBox").oneLine();
  // Half the height puts the underside of the box at the reference point's level: a height of 1.5
  // gives a centre at 0.75.
  xml.open("Center").attr("x", 0.0).attr("y", "0").attr("z", double(k.height) / 2.0).close();
  xml.open("Dimensions")
      .attr("width", double(k.width))
      .attr("length", double(k.length))
      .attr("height", double(k.height))
      .close();
  xml.close();
}

void axle(XmlOut& xml, const char* tag, const char* steering, double track, double x) {
  xml.open(tag)
      .attr("maxSteering", steering)
      .attr("wheelDiameter", "0.65")
      .attr("trackWidth", track)
      .attr("positionX", x)
      .attr("positionZ", "0.33")
      .close();
}

void vehicleEntry(XmlOut& xml, const ActorKind& k) {
  xml.open("Vehicle").attr("name", k.id).attr("vehicleCategory", k.category);
  xml.open("ParameterDeclarations").close();
  boundingBox(xml, k);
  xml.open("Performance")
      .attr("maxSpeed", double(k.maxSpeed))
      .attr("maxAcceleration", double(k.maxAcceleration))
      .attr("maxDeceleration", double(k.maxDeceleration))
      .close();
  // A width of 1.8 gives a track of 1.53.
  const double track = kTrackShare * double(k.width);
  const double wheelbase = double(k.wheelbase);
  xml.open("Axles");
  // The rear axle sits at 0 and the front one a wheelbase ahead. A kind with a wheelbase of 0 gets
  // 0.5, so the two axles never fall on one spot.
  axle(xml, "FrontAxle", "0.52", track,
       wheelbase > kShortestWheelbase ? wheelbase : kShortestWheelbase);
  axle(xml, "RearAxle", "0", track, 0.0);
  xml.close();
  // Emergency vehicles carry a property that marks them; other kinds still get the element, but
  // empty.
  if (k.kind == kEmergency) {
    xml.open("Properties");
    xml.open("Property").attr("name", "emergency").attr("value", "true").close();
    xml.close();
  } else {
    xml.open("Properties").close();
  }
  xml.close();
}

// The mass hangs on the id, not on a field of the kind: "child" gives 30 and any other id 80, so
// renaming that id changes the mass.
void pedestrianEntry(XmlOut& xml, const ActorKind& k) {
  xml.open("Pedestrian")
      .attr("name", k.id)
      .attr("mass", k.id == "child" ? "30" : "80")
      .attr("pedestrianCategory", "pedestrian")
      .attr("model3d", "");
  xml.open("ParameterDeclarations").close();
  boundingBox(xml, k);
  xml.open("Properties").close();
  xml.close();
}

// Obstacles share one fixed mass whatever their size; the box alone tells them apart.
void objectEntry(XmlOut& xml, const ActorKind& k) {
  xml.open("MiscObject")
      .attr("name", k.id)
      .attr("mass", "10")
      .attr("miscObjectCategory", "obstacle");
  xml.open("ParameterDeclarations").close();
  boundingBox(xml, k);
  xml.open("Properties").close();
  xml.close();
}

}  // namespace

// The last branch takes whatever is neither pedestrian nor obstacle, so a newly added kind is
// written as a vehicle. catalogText sorts it the same way when both flags are false.
void writeCatalogEntry(XmlOut& xml, const ActorKind& kind) {
  if (kind.kind == kPedestrian)
    pedestrianEntry(xml, kind);
  else if (kind.kind == kObstacle)
    objectEntry(xml, kind);
  else
    vehicleEntry(xml, kind);
}

std::string catalogText(const std::string& name, bool pedestrians, bool objects) {
  std::string out;
  {
    // The block destroys the XML writer before out is returned, so anything its destructor adds is
    // in the text; the Catalog element has no close() of its own here.
    XmlOut xml(out, &appendNumberText);
    writeFileHeader(xml, name);
    xml.open("Catalog").attr("name", name);
    for (const ActorKind& k : actorKinds()) {
      // Both comparisons must hold: false and false take the vehicles, true and false the
      // pedestrians, false and true the obstacles.
      if ((k.kind == kPedestrian) == pedestrians && (k.kind == kObstacle) == objects)
        writeCatalogEntry(xml, k);
    }
  }
  return out;
}

bool writeCatalog(const std::string& path, const std::string& name, bool pedestrians, bool objects,
                  std::string* error) {
  return writeBundleFile(path, catalogText(name, pedestrians, objects), error);
}

bool writeCatalogs(const std::string& folder, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // An existing folder passes, since the result on disk decides and not the error code.
  if (!std::filesystem::is_directory(folder)) {
    if (error) *error = "cannot create " + folder;
    return false;
  }
  const std::filesystem::path dir(folder);
  // The chain stops at the first file that fails, so error keeps that file's message. The file
  // names also stand in openScenarioBundleFiles and must match there.
  return writeCatalog((dir / "VehicleCatalog.xosc").string(), kVehicleCatalog, false, false,
                      error) &&
         writeCatalog((dir / "PedestrianCatalog.xosc").string(), kPedestrianCatalog, true, false,
                      error) &&
         writeCatalog((dir / "MiscObjectCatalog.xosc").string(), kMiscObjectCatalog, false, true,
                      error);
}

}  // namespace tarvane
