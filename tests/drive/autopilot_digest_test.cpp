// One scenario run, hashed: every sample field by field, the verdict's texts
// and the recorded frames of the actors and the traffic. The same map and
// request give the same digest, run after run, in another process and in
// the sanitizer build.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "car_digest.h"
#include "drive/autopilot_run.h"
#include "scenario/scenario_templates.h"
#include "support/run_tool.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Each field goes in by itself, so padding bytes between fields cannot reach the hash. The order
// is part of the golden digest: moving, adding or dropping a field here changes it.
void digestPose(Sha256& h, const ActorPose& p) {
  digestVec(h, p.position);
  digestVec(h, p.direction);
  digestInt(h, int32_t(p.road));
  digestInt(h, p.lane);
  digestFloat(h, p.s);
  digestFloat(h, p.speed);
  digestFloat(h, p.acceleration);
  digestByte(h, p.active);
  digestByte(h, p.visible);
}

// The counts, the outcome and the findings stand beside the hash so that the test can check them
// in plain form. A differing hash alone would not tell what changed.
struct RunDigest {
  std::string hex;
  size_t samples = 0;
  size_t frames = 0;
  std::string outcome;
  std::vector<std::string> findings;
};

// The stationary-target test on the straight divided road: the ego drives
// into the parked car ahead, which the autopilot does not see.
RunDigest ccrsRunDigest() {
  StraightRoadMap m = straightRoadMap();
  int32_t index = -1;
  EXPECT_TRUE(findScenarioTemplate("ncap-ccrs", index));
  Scenario sc;
  EXPECT_TRUE(buildScenario(index, m.net, m.cache, 0, -1, 0.0f, sc));
  AutopilotRequest r;
  r.mode = 1;
  r.scenario = &sc;
  const AutopilotRun run = runAutopilot(m.net, m.cache, r);
  EXPECT_TRUE(run.ok) << run.text;
  Sha256 h;
  digestByte(h, run.ok);
  digestByte(h, run.completed);
  digestText(h, run.text);
  digestInt(h, run.egoIndex);
  for (const DriveSample& s : run.samples) {
    digestFloat(h, s.time);
    digestCarState(h, s.car);
    digestFloat(h, s.targetSpeed);
    digestByte(h, s.reason);
    digestInt(h, s.nearest);
  }
  digestFloat(h, run.verdict.score);
  digestByte(h, run.verdict.scored);
  digestText(h, run.verdict.text);
  for (const DriveFinding& f : run.verdict.findings) {
    digestInt(h, f.kind);
    digestFloat(h, f.start);
    digestFloat(h, f.value);
    digestText(h, f.text);
  }
  RunDigest out;
  out.outcome = run.text;
  for (const DriveFinding& f : run.verdict.findings) out.findings.push_back(f.text);
  // Without a recorded scenario the frame count stays 0, and the test's lower bound on frames
  // fails.
  if (run.scenarioRun) {
    for (const auto& frame : run.scenarioRun->frames)
      for (const ActorPose& p : frame) digestPose(h, p);
    for (const auto& frame : run.scenarioRun->trafficFrames)
      for (const ActorPose& p : frame) digestPose(h, p);
    for (const CriterionResult& c : run.scenarioRun->results) {
      digestByte(h, c.passed);
      digestText(h, c.text);
    }
    out.frames = run.scenarioRun->frames.size();
  }
  // The hash is read only after everything has been fed in, actors' frames before traffic frames
  // before criteria.
  out.hex = h.hex();
  out.samples = run.samples.size();
  return out;
}

constexpr const char* kRunDigestVariable = "TARVANE_AUTOPILOT_DIGEST_FILE";
constexpr const char* kRunGoldenDigest =
    "daa10d4ada3c0f7bce6882f47af1718e021abf52967fb8ab47982f7723fe40fe";

TEST(AutopilotDigest, ScenarioRunMatchesGolden) {
  const RunDigest a = ccrsRunDigest();
  // SameInAnotherProcess sets this variable for its child. The temporary stream closes at the end
  // of the statement, and it comes before the checks, so the digest is written even when one of
  // them fails.
  if (const char* file = std::getenv(kRunDigestVariable)) std::ofstream(file) << a.hex;
  EXPECT_GT(a.samples, 60u);
  EXPECT_GT(a.frames, 20u);
  EXPECT_EQ(a.outcome, "The scenario ran its duration.");
  ASSERT_FALSE(a.findings.empty());
  EXPECT_EQ(a.findings[0].rfind("Collided with ", 0), 0u) << a.findings[0];
  // A second run in the same process shows whether the first left state behind that changes the
  // result.
  EXPECT_EQ(ccrsRunDigest().hex, a.hex);
  EXPECT_EQ(a.hex, kRunGoldenDigest);
}

TEST(AutopilotDigest, SameInAnotherProcess) {
  // With the variable set this is already the child, which must not start another one.
  if (std::getenv(kRunDigestVariable)) GTEST_SKIP() << "inside the other process";
  TempFolder t;
  const std::string file = t / "digest.txt";
  runOwnTests("AutopilotDigest.ScenarioRunMatchesGolden",
              {std::string(kRunDigestVariable) + "=" + file});
  std::ifstream in(file);
  std::string digest;
  in >> digest;
  // If the child wrote no file, the text read is empty and cannot equal a digest, so a child that
  // never ran fails here too.
  EXPECT_EQ(digest, ccrsRunDigest().hex);
}

}  // namespace
