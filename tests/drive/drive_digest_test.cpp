/*
 * Drives a fixed key script over a course and hashes the car after every step, so a change in
 * behaviour anywhere along the way shows as a different digest. The script is a list of legs, each
 * with its own start and key phases, and runCourse plays them in order into one hash. The digest
 * is compared with a second run in the same process, with a stored value, and with a run in
 * another process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "car_digest.h"
#include "drive_harness.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Keys of a phase: T throttle, B brake, L and R steering, H handbrake, S boost.
DriveInput keysOf(const char* code) {
  // A key is held when its letter occurs in the text, in any order; an empty text lets the car
  // coast.
  auto has = [code](char k) { return std::strchr(code, k) != nullptr; };
  return keys(has('T'), has('B'), has('L'), has('R'), has('H'), has('S'));
}

struct Phase {
  float seconds;
  const char* keys;
};

struct Leg {
  const char* name;
  vec3 start;
  float yaw;
  std::vector<Phase> phases;
};

// 60 s over the course: into a fence, over a kerb and against a median,
// off a step edge, across and off a bridge deck, into a tunnel's wall,
// through shallow water to deep water, and into props.
std::vector<Leg> courseScript() {
  const float east = kFaceEast;
  const float north = 3.14159265f;  // faces +z
  return {
      {"fence",
       vec3(-95.0f, 0.0f, -300.0f),
       east,
       {{1.0f, "T"}, {1.5f, "TR"}, {2.5f, "T"}, {2.0f, "B"}, {1.5f, "TL"}}},
      {"kerb and median",
       vec3(-95.0f, 0.0f, -151.0f),
       east,
       {{2.0f, "TL"}, {2.0f, "TR"}, {1.5f, "THL"}, {1.0f, "HR"}, {2.0f, "B"}}},
      {"step edge",
       vec3(-95.0f, 0.0f, 2.5f),
       east,
       {{1.5f, "TR"}, {2.0f, ""}, {1.5f, "TSL"}, {3.5f, "B"}}},
      {"bridge", vec3(-60.0f, 0.0f, 115.0f), north, {{5.0f, "TS"}, {1.0f, ""}, {2.5f, "B"}}},
      {"tunnel",
       vec3(-98.0f, 0.0f, 301.75f),
       east,
       {{2.0f, "T"}, {1.0f, "TR"}, {1.5f, "TL"}, {1.5f, "TR"}, {2.5f, "B"}}},
      {"lake", vec3(105.0f, 0.0f, -298.25f), east, {{7.0f, "T"}, {1.5f, "B"}}},
      {"props",
       vec3(90.0f, 0.0f, 0.0f),
       east,
       {{3.0f, "T"}, {2.0f, "B"}, {2.0f, "TR"}, {2.0f, "THL"}}},
  };
}

struct ScriptResult {
  std::string digest;
  int32_t steps = 0;
  int32_t randomMoves = 0;
  int32_t strayMoves = 0;  // random moved while no rear wheel smoked
};

ScriptResult runCourse() {
  auto map = driveCourseMap();
  WorldScope world(map.get());
  Sha256 h;
  ScriptResult out;
  // The random state starts from a fixed value and runs on through all the legs, while each leg
  // gets a new car.
  uint32_t random = 0x9e3779b9u;
  RecordingFx fx;
  for (const Leg& leg : courseScript()) {
    CarState car;
    placeCar(car, leg.start, leg.yaw);
    car.occupied = 1;
    for (const Phase& phase : leg.phases) {
      const DriveInput input = keysOf(phase.keys);
      // Rounding keeps a phase from losing a step when its product falls just below a whole
      // number; 2.5 s gives 300 steps.
      const int32_t n = int32_t(std::lround(phase.seconds * 120.0f));
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t before = random;
        // The world points at the car only during its step. Clearing the pointer afterwards keeps
        // it from outliving this leg's local car.
        setDriveWorldCar(&car);
        const CarStepResult r = stepCar(car, kStep, input, false, random, fx);
        setDriveWorldCar(nullptr);
        digestCarState(h, car);
        digestByte(h, r.gotOut);
        digestVec(h, r.exitPoint);
        ++out.steps;
        if (random == before) continue;
        ++out.randomMoves;
        bool smoking = false;
        // Wheels 2 and 3 are the rear pair. With the handbrake fully on, 0.4 is already given and
        // a drift above 0.05 passes 0.5; without it the drift has to exceed 0.25.
        for (int32_t j = 2; j < 4; ++j)
          smoking = smoking ||
                    (car.wheels[j].contact && std::min(1.0f, 2.0f * std::fabs(car.wheels[j].drift) +
                                                                 0.4f * car.handbrake) > 0.5f);
        if (!smoking) ++out.strayMoves;
      }
    }
  }
  // The final random state goes in as well, so an extra draw that left no trace in the car still
  // changes the digest.
  digestInt(h, int32_t(random));
  out.digest = h.hex();
  return out;
}

constexpr const char* kDigestFileVariable = "TARVANE_DRIVE_DIGEST_FILE";
constexpr const char* kGoldenDigest =
    "40b22946ec88fbcec05f6e438e245eaddda3b6b4238efae2139ad10bf96003d2";

TEST(DriveDigest, ScriptedDriveMatchesGolden) {
  const ScriptResult a = runCourse();
  // Written before the checks, so the other process hands over its digest even when the stored
  // value no longer matches.
  if (const char* file = std::getenv(kDigestFileVariable)) std::ofstream(file) << a.digest;
  EXPECT_EQ(a.steps, 60 * 120);
  EXPECT_GT(a.randomMoves, 0);
  EXPECT_EQ(a.strayMoves, 0);
  // A second run in the same process would differ if the first left something behind in the world.
  EXPECT_EQ(runCourse().digest, a.digest);
  EXPECT_EQ(a.digest, kGoldenDigest);
}

TEST(DriveDigest, SameInAnotherProcess) {
  // The variable is set only for the child process, so this skip keeps a child from starting
  // further processes.
  if (std::getenv(kDigestFileVariable)) GTEST_SKIP() << "inside the other process";
  TempFolder t;
  const std::string file = t / "digest.txt";
  runOwnTests("DriveDigest.ScriptedDriveMatchesGolden",
              {std::string(kDigestFileVariable) + "=" + file});
  std::ifstream in(file);
  std::string digest;
  in >> digest;
  // If the child wrote no file, the text read stays empty and the comparison fails.
  EXPECT_EQ(digest, runCourse().digest);
}

}  // namespace
