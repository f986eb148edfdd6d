/*
 * Moves the driven car through one time step and derives the tilt its body shows. stepCar first
 * handles getting out, then smooths the controls, looks for a step edge under the body and runs
 * short substeps of engine, ground, tyre and body motion. Only after those does it resolve solids,
 * walls and the land's edge, each working on the position the one before left. CarState carries
 * everything between steps, including last step's wheel contacts and the hung flag, which choose
 * how the next step starts. updateCarBodyPose is separate and changes only the tilt.
 */
#include "drive/car_physics.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>

#include "drive/car_contacts.h"
#include "drive/drive_world.h"

namespace tarvane {

namespace {

constexpr float kSubstep = 1.0f / 240.0f;
// Sixteen substeps of 1/240 s cover a step of about 0.067 s; a longer step gets longer substeps,
// not more of them.
constexpr int32_t kMaxSubsteps = 16;
// The gap between the two shift points stops the gearbox hunting. Going from first to second at
// 6300 rpm drops the wheel-driven speed to 6300 × 2.1 / 3.6 = 3675 rpm, still above the 2600 that
// would shift back, and the higher gears lie closer together.
constexpr float kShiftUpRpm = 6300.0f;
constexpr float kShiftDownRpm = 2600.0f;
constexpr float kIdleRpm = 800.0f;
constexpr float kMaxRpm = 7000.0f;
constexpr float kPeakRpm = 6500.0f;
constexpr float kCarWeight = kCarMass * kGravity;
constexpr float kSupportPush = 0.12f * kCarWeight;
constexpr float kLeaveCooldown = 0.4f;

// x += (target - x) × blend(rate, dt)
float blend(float rate, float dt) { return 1.0f - std::exp(-rate * dt); }

// The table starts at reverse, so gear -1 reads entry 0, neutral entry 1 and sixth entry 7. The
// reverse ratio is positive; engineDrive turns the force round.
float gearRatio(int32_t gear) {
  static constexpr float kRatios[] = {3.5f, 0.0f, 3.6f, 2.1f, 1.4f, 1.0f, 0.8f, 0.65f};
  return kRatios[std::clamp(gear, -1, 6) + 1];
}

float planLength(vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

struct WheelSpot {
  float along;
  float across;
  bool rear;
};
// Same order as the heights and connected flags from sampleWheelGround, and as car.wheels; the
// loops index all of them with one j.
constexpr WheelSpot kWheelSpots[4] = {{kWheelAlong, -kWheelAcross, false},
                                      {kWheelAlong, kWheelAcross, false},
                                      {-kWheelAlong, -kWheelAcross, true},
                                      {-kWheelAlong, kWheelAcross, true}};

// A state of zero stays zero, so the seed has to be nonzero for the sequence to vary.
uint32_t xorshift32(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

}  // namespace

// Starts from a fresh CarState, so speed, controls and lean from an earlier drive are dropped.
// Position is the car's centre, kRideHeight above the ground, and the y passed in is ignored.
void placeCar(CarState& car, vec3 position, float yaw) {
  car = CarState{};
  for (CarWheel& wheel : car.wheels) {
    wheel.groundNormal = vec3(0.0f, 1.0f, 0.0f);
    wheel.suspension = kRideHeight;
  }
  car.gear = 1;
  car.rpm = kIdleRpm;
  car.position =
      vec3(position.x, groundHeightAt(position.x, position.z, 1e9f) + kRideHeight, position.z);
  car.yaw = yaw;
}

namespace {

// Getting out: the car stops where it stands and the driver steps out on the left.
CarStepResult getOut(CarState& car) {
  CarStepResult out;
  out.gotOut = 1;
  out.exitPoint = car.position - carRight(car.yaw) * kExitLeft;
  out.exitPoint.y = groundHeightAt(out.exitPoint.x, out.exitPoint.z, car.position.y);
  car.occupied = 0;
  car.exitCooldown = kLeaveCooldown;
  car.velocity = vec3(0.0f);
  car.yawRate = 0.0f;
  car.throttle = car.brake = car.handbrake = car.steer = 0.0f;
  car.accelForward = car.accelSide = 0.0f;
  car.leanRoll = car.leanPitch = 0.0f;
  car.gear = 1;
  car.rpm = kIdleRpm;
  for (CarWheel& wheel : car.wheels) wheel.steerAngle = wheel.drift = 0.0f;
  return out;
}

// Raw controls, smoothed; the brake backs the car up once it stands.
void takeControls(CarState& car, const DriveInput& input, float dt) {
  float throttle = input.throttle ? 1.0f : 0.0f;
  float brake = input.brake ? 1.0f : 0.0f;
  // Pressing both pedals counts as braking. This also keeps a held brake from tripping the
  // throttle test that leaves reverse.
  if (brake > 0.0f) throttle = 0.0f;
  const float steerRaw = (input.steerRight ? 1.0f : 0.0f) - (input.steerLeft ? 1.0f : 0.0f);
  const float handbrake = input.handbrake ? 1.0f : 0.0f;
  const float f = glm::dot(car.velocity, carForward(car.yaw));
  const float speed = planLength(car.velocity);
  if (car.gear >= 1) {
    // Reverse needs the car almost still both along its nose and in plan, so braking in a sideways
    // slide does not select it. From then on the brake key drives the throttle, until the throttle
    // key is pressed or the car rolls forward faster than 1 m/s.
    if (brake > 0.5f && f < 0.6f && speed < 1.2f) {
      car.gear = -1;
      throttle = brake;
      brake = 0.0f;
    }
  } else if (car.gear == -1) {
    if (throttle > 0.5f || f > 1.0f) {
      car.gear = 1;
    } else {
      throttle = brake;
      brake = 0.0f;
    }
  }
  car.throttle += (throttle - car.throttle) * blend(8.0f, dt);
  car.brake += (brake - car.brake) * blend(12.0f, dt);
  car.handbrake += (handbrake - car.handbrake) * blend(18.0f, dt);
  // Steering lock shrinks with speed: full at rest, 60% at 17 m/s and 20% from 34 m/s up.
  const float steerTarget = steerRaw * (1.0f - 0.8f * std::min(speed / 34.0f, 1.0f)) * kMaxSteer;
  car.steer += (steerTarget - car.steer) * blend(6.0f, dt);
}

// A step edge under the body: the floor it gives this step and the
// direction it pushes the car off.
struct EdgeSupport {
  bool active = false;
  vec3 normal{0.0f};
  float floorY = -std::numeric_limits<float>::infinity();
};

// Step edges: a body resting on one slides off it.
EdgeSupport slideOffStepEdge(CarState& car, float dt) {
  EdgeSupport edge;
  int32_t touching = 0;
  for (const CarWheel& wheel : car.wheels) touching += wheel.contact ? 1 : 0;
  vec3 d(0.0f);
  float h = 0.0f;
  const bool wasHung = car.hung != 0;
  if ((wasHung || touching < 4) && bodyStepContact(d, h) && h <= 0.47f + (wasHung ? 0.3f : 0.02f)) {
    const float dLen = planLength(d);
    if (dLen > 0.0f) {
      const vec3 n = vec3(d.x, 0.0f, d.z) / dLen;
      const float u = std::max(-car.velocity.y, 0.0f);
      // Time to fall the height still left, starting at downward speed u, and never under 0.03 s.
      // With h = 0.3 and u = 0 the car has 0.17 m to drop, about 0.186 s; being 0.2 m over the
      // edge then needs about 1.07 m/s outwards. The speed gained per step is capped, so the car
      // slides off gradually.
      const float fall =
          std::max(0.03f, (std::sqrt(19.62f * std::max(0.47f - h, 0.04f) + u * u) - u) / 9.81f);
      const float need = dLen / fall;
      const float along = glm::dot(vec3(car.velocity.x, 0.0f, car.velocity.z), n);
      if (need > along) car.velocity += n * std::min(need - along, 2.5f * dt);
      // The floor may lift a car that was already hung by at most 5 cm in a step, and a newly
      // caught one not at all, so it isn't thrown upwards.
      edge.floorY = std::min(car.position.y + h - 0.47f, car.position.y + (wasHung ? 0.05f : 0.0f));
      edge.active = true;
      edge.normal = n;
    }
  }
  // Cleared only after wasHung was read; moveBody sets it again if some substep finds the car
  // still hung.
  car.hung = 0;
  return edge;
}

// Engine and gearbox: the drive force at the wheels for forward speed f;
// gears shift in the first substep only.
float engineDrive(CarState& car, float f, float h, bool firstSubstep, bool boost) {
  const float ratio = gearRatio(car.gear) * kFinalDrive;
  const float wheelRpm = std::fabs(f) / kWheelRadius * ratio * 60.0f / kTwoPi;
  // The throttle adds up to 900 rpm over what the wheels dictate, so the engine revs audibly above
  // idle even at a standstill.
  const float target = car.throttle * 900.0f + std::clamp(wheelRpm, kIdleRpm, kMaxRpm);
  car.rpm += (target - car.rpm) * blend(6.0f, h);
  car.rpm = std::clamp(car.rpm, kIdleRpm, kMaxRpm);
  // One shift per step at most. The ratio above was read before the shift, so this substep still
  // drives with the old gear.
  if (firstSubstep && car.gear >= 1) {
    if (car.rpm > kShiftUpRpm && car.gear < 6)
      ++car.gear;
    else if (car.gear >= 2 && car.rpm < kShiftDownRpm)
      --car.gear;
  }
  // The torque curve peaks at 1.2 times kPeakTorque near 3930 rpm, where the sine's argument
  // reaches a quarter turn, and falls to about 0.885 at kPeakRpm.
  float drive = car.throttle * kPeakTorque *
                (0.55f + 0.65f * std::sin(2.6f * std::clamp(car.rpm / kPeakRpm, 0.0f, 1.0f))) *
                (boost ? 1.35f : 1.0f) * ratio / kWheelRadius;
  if (car.gear == -1) drive *= -0.45f;
  if (car.gear == 0) drive = 0.0f;
  // Engine braking opposes the motion and fades as the throttle opens. Below 0.5 m/s it is off,
  // since its sign would flip back and forth around zero.
  if (std::fabs(f) > 0.5f)
    drive -= std::copysign(
        (1.0f - car.throttle) * 80.0f * (car.rpm / kPeakRpm) * ratio / kWheelRadius, f);
  return drive;
}

// The ground under the four wheels and how the body rests on it.
struct WheelGround {
  float heights[4];
  bool connected[4];
  float pitch = 0.0f;
  float roll = 0.0f;
  bool hung = false;
  vec3 support{0.0f};
};

// Support: a step edge holds the car; otherwise a side without a connected
// wheel over ground far below the centre leaves it hung on the others.
WheelGround groundUnderWheels(const CarState& car, vec3 fwd, vec3 right, const EdgeSupport& edge) {
  WheelGround ground;
  sampleWheelGround(car.position, fwd, right, ground.heights, ground.connected);
  const vec2 slopes = wheelPitchRoll(ground.heights, ground.connected);
  ground.pitch = slopes.x;
  ground.roll = slopes.y;
  ground.hung = edge.active;
  ground.support = edge.normal;
  if (edge.active) return ground;
  const bool* connected = ground.connected;
  // True when the left, right, front or rear pair has no connected wheel. Two wheels on a diagonal
  // still touch every side, so they hold the car.
  const bool sideMissing = !(connected[0] || connected[2]) || !(connected[1] || connected[3]) ||
                           !(connected[0] || connected[1]) || !(connected[2] || connected[3]);
  if (!sideMissing) return ground;
  float implied = -std::numeric_limits<float>::infinity();
  vec3 mean(0.0f);
  int32_t count = 0;
  for (int32_t j = 0; j < 4; ++j) {
    if (!connected[j]) continue;
    const WheelSpot& ws = kWheelSpots[j];
    // Carries each connected wheel's ground height back along the slopes to the car's centre; the
    // highest result is where the ground should be if it continued under the car.
    implied =
        std::max(implied, ground.heights[j] - ground.pitch * ws.along - ground.roll * ws.across);
    mean += car.position + fwd * ws.along + right * ws.across;
    ++count;
  }
  const float centreGround = groundHeightAt(car.position.x, car.position.z, car.position.y);
  if (count > 0 && centreGround < implied - 0.45f) {
    ground.hung = true;
    // Points from the wheels that still stand towards the unsupported side: with only the left
    // pair connected, the push is to the right, over the drop.
    const vec3 away = car.position - mean / float(count);
    const vec3 flat(away.x, 0.0f, away.z);
    ground.support = glm::dot(flat, flat) > 1e-6f ? glm::normalize(flat) : vec3(0.0f);
  }
  return ground;
}

// What the wheels give the body in one substep.
struct WheelForces {
  vec3 force{0.0f};
  float torque = 0.0f;
  float lowest = std::numeric_limits<float>::infinity();  // the lowest allowed centre height
  bool anyContact = false;
};

// Springs and tyres of the four wheels.
WheelForces wheelForces(CarState& car, vec3 fwd, vec3 right, const WheelGround& ground, float drive,
                        float h) {
  WheelForces out;
  const float loadShift = 0.5f * (car.accelForward * kCarMass) / kWheelbase;
  const float pitch = ground.pitch;
  const float roll = ground.roll;
  for (int32_t j = 0; j < 4; ++j) {
    CarWheel& wheel = car.wheels[j];
    const WheelSpot& ws = kWheelSpots[j];
    wheel.steerAngle = j == 0 ? car.steer * 1.3f : j == 1 ? car.steer * 0.7f : 0.0f;
    const vec3 spot = car.position + fwd * ws.along + right * ws.across;
    const float g = groundHeightAt(spot.x, spot.z, car.position.y);
    // Height of the tilted body above the ground at this wheel. A wheel within spring travel still
    // hangs free if its ground isn't connected to the rest, as beyond a ledge.
    const float clearance = car.position.y + ws.along * pitch + ws.across * roll - g;
    if (!(clearance <= kSpringTravel && ground.connected[j])) {
      wheel.contact = 0;
      wheel.drift = 0.0f;
      wheel.suspension += (kSpringTravel - wheel.suspension) * blend(10.0f, h);
      continue;
    }
    out.anyContact = true;
    wheel.contact = 1;
    wheel.groundNormal = groundNormalAt(spot.x, spot.z, car.position.y);
    wheel.contactPoint = vec3(spot.x, g, spot.z);
    const float compression = std::clamp(kSpringTravel - clearance, 0.0f, kMaxCompression);
    const float previous = kSpringTravel - wheel.suspension;
    wheel.suspension = kSpringTravel - compression;
    // The damper works on the change since the last substep, so suspension has to be read before
    // it is overwritten. The floor of zero keeps a rebounding spring from pulling the car down.
    float spring =
        std::max(0.0f, kSpringRate * compression + kDamperRate * (compression - previous) / h);
    // A hung car gets little spring force and no height limit from its wheels, so it can sink and
    // slide off instead of standing on the edge.
    if (ground.hung)
      spring *= 0.15f;
    else
      out.lowest = std::min(
          out.lowest, g + kSpringTravel - kMaxCompression - ws.along * pitch - ws.across * roll);
    out.force += wheel.groundNormal * spring;

    const float wheelYaw = car.yaw + wheel.steerAngle;
    const vec3 wf = carForward(wheelYaw);
    const vec3 wr = carRight(wheelYaw);
    const float rx = spot.x - car.position.x;
    const float rz = spot.z - car.position.z;
    const vec3 spotVelocity = car.velocity + car.yawRate * vec3(-rz, 0.0f, rx);
    const float vLong = glm::dot(spotVelocity, wf);
    const float vLat = glm::dot(spotVelocity, wr);
    const float load = std::clamp(spring + (ws.rear ? 0.5f : -0.5f) * loadShift, 250.0f, 20000.0f);
    // The 1.6 keeps the angle moderate at a crawl: 1 m/s sideways with no forward speed gives
    // about 0.56 rad instead of a right angle. The sign makes the side force act against the
    // slide.
    wheel.drift = std::atan2(-vLat, std::fabs(vLong) + 1.6f);
    const float mu = ws.rear ? kGripRear * (1.0f - 0.62f * car.handbrake) : kGripFront;
    const float limit = 1.05f * mu * load;
    // Side grip builds quickly, to 76% at 0.1 rad, and fades beyond 0.44 rad until 30% is lost at
    // about 1.11 rad. That loss lets a slide continue once it has started.
    float side = (1.0f - std::min(0.3f, 0.45f * std::max(0.0f, std::fabs(wheel.drift) - 0.44f))) *
                 mu * load * std::tanh(wheel.drift / 0.1f);
    const float driven = ws.rear && car.gear != 0 ? std::min(0.88f * limit, 0.5f * drive) : 0.0f;
    // Brake force scales down below 2 m/s, half at 1 m/s, so braking settles the car instead of
    // driving it backwards.
    const float braking = std::clamp(vLong / 2.0f, -1.0f, 1.0f) *
                          (car.brake * 11000.0f + (ws.rear ? car.handbrake * 9000.0f : 0.0f));
    const float rolling = 2.0f * vLong * load / kStaticWheelLoad;
    float fx = driven - braking - rolling;
    // Grip is shared between pulling and cornering. A wheel using 0.88 of its limit lengthwise
    // keeps about 0.47 of its side force, and one at the full limit keeps none.
    const float r = std::clamp(fx / limit, -1.0f, 1.0f);
    fx = std::clamp(fx, -limit, limit);
    side *= std::sqrt(std::max(0.0f, 1.0f - r * r));
    const vec3 tyre = wf * fx + wr * side;
    out.force += tyre;
    out.torque += rx * tyre.z - rz * tyre.x;

    // The handbrake holds the rear wheels only.
    float spin = vLong / kWheelRadius;
    // Wheelspin alters only the stored rotation; the tyre forces above were already settled from
    // the ground speed.
    if (ws.rear && 0.5f * drive > limit && car.throttle > 0.3f)
      spin += (0.5f * drive / limit - 1.0f) * 14.0f + 6.0f;
    if (ws.rear && car.handbrake > 0.5f && std::fabs(vLong) > 1.5f) spin = 0.0f;
    wheel.rotation += spin * h;
  }
  return out;
}

// Weight, support push, drag; then the body moves, held above its height
// limits, and turns.
void moveBody(CarState& car, vec3 fwd, vec3 right, WheelForces wheels, const WheelGround& ground,
              const EdgeSupport& edge, float h) {
  vec3 force = wheels.force;
  // Taken before weight is added, so these hold the wheels' push alone. They feed the load shift
  // of the next substep and the lean in stepCar, and the smoothing keeps that loop calm.
  car.accelForward += (glm::dot(force, fwd) / kCarMass - car.accelForward) * blend(6.0f, h);
  car.accelSide += (glm::dot(force, right) / kCarMass - car.accelSide) * blend(6.0f, h);
  force.y -= kCarWeight;
  // An edge has already added its speed in slideOffStepEdge, so the support force applies only to
  // a car hung without one.
  if (ground.hung && !edge.active) force += ground.support * kSupportPush;
  if (ground.hung) {
    car.supportNormal = ground.support;
    car.hung = 1;
  }

  const float K = planLength(car.velocity);
  if (K > 0.01f) force -= kDragFactor * K * K * car.velocity / K;

  car.velocity += force * h / kCarMass;
  car.position += car.velocity * h;

  // Raises the car and stops its fall, but never lowers it, so the highest of the three limits
  // wins.
  auto lift = [&](float y) {
    if (car.position.y < y) {
      car.position.y = y;
      car.velocity.y = std::max(car.velocity.y, 0.0f);
    }
  };
  if (wheels.lowest < std::numeric_limits<float>::infinity()) lift(wheels.lowest);
  lift(edge.floorY);
  lift(groundHeightAt(car.position.x, car.position.z, car.position.y) + 0.12f);

  car.yawRate += h * wheels.torque / kCarYawInertia;
  // Turning dies out faster on the ground, and faster still with speed: the rate climbs from 0.9
  // to 3.1 at 38 m/s, against 0.15 in the air.
  const float damping = wheels.anyContact ? 0.9f + 2.2f * std::min(K / 38.0f, 1.0f) : 0.15f;
  car.yawRate = std::clamp(car.yawRate * std::exp(-damping * h), -3.0f, 3.0f);
  car.yaw += car.yawRate * h;
}

// One substep of h seconds: engine, ground, wheels, then the body moves.
void substep(CarState& car, float h, bool firstSubstep, bool boost, const EdgeSupport& edge) {
  const vec3 fwd = carForward(car.yaw);
  const vec3 right = carRight(car.yaw);
  const float f = glm::dot(car.velocity, fwd);
  const float drive = engineDrive(car, f, h, firstSubstep, boost);
  const WheelGround ground = groundUnderWheels(car, fwd, right, edge);
  const WheelForces wheels = wheelForces(car, fwd, right, ground, drive, h);
  moveBody(car, fwd, right, wheels, ground, edge, h);
}

// Tyre smoke from sliding rear wheels.
void smokeTyres(const CarState& car, uint32_t& random, DriveFx& fx) {
  const float planSpeed = planLength(car.velocity);
  for (int32_t j = 2; j < 4; ++j) {
    const CarWheel& wheel = car.wheels[j];
    if (!wheel.contact) continue;
    // Without the handbrake a wheel has to drift more than 0.25 rad to smoke; with it fully on,
    // 0.05 rad is enough.
    const float intensity = std::min(1.0f, 2.0f * std::fabs(wheel.drift) + 0.4f * car.handbrake);
    if (!(intensity > 0.5f && planSpeed > 5.0f)) continue;
    random = xorshift32(random);
    // The top 24 bits give a number from 0 up to but not including 1, so a wheel at full intensity
    // smokes in about 55% of steps.
    if (intensity * 0.55f > float(random >> 8) * (1.0f / 16777216.0f))
      fx.emitTyreSmoke(wheel.contactPoint + vec3(0.0f, 0.1f, 0.0f), 2, vec3(0.0f, 1.0f, 0.0f),
                       intensity + 0.5f);
  }
}

// Solid obstacles at the bumpers, front then rear.
void bounceOffSolids(CarState& car, DriveFx& fx) {
  bool impact = false;
  // The rear bumper is measured after the front one has moved the car, so a shared obstacle isn't
  // counted twice.
  for (float end : {1.0f, -1.0f}) {
    const vec3 offset = carForward(car.yaw) * (end * kBumperAlong);
    const vec3 bumper = car.position + offset;
    vec3 pushed = bumper;
    pushOutOfSolids(pushed, 1.0f);
    const vec3 d(pushed.x - bumper.x, 0.0f, pushed.z - bumper.z);
    if (glm::dot(d, d) < 1e-8f) continue;
    car.position += d;
    const vec3 n = glm::normalize(d);
    vec3 plan(car.velocity.x, 0.0f, car.velocity.z);
    const float vn = glm::dot(n, plan);
    if (vn < -0.05f) {
      // The impulse returns 15% of the approach speed. Hitting at 5 m/s leaves 0.75 m/s outwards,
      // and the 10% scrub that follows makes it 0.675. Applied at the bumper, it also turns the
      // car.
      const float J = -1.15f * kCarMass * vn;
      plan = (plan + n * (J / kCarMass)) * (1.0f - std::min(0.25f, -0.02f * vn));
      car.velocity.x = plan.x;
      car.velocity.z = plan.z;
      car.yawRate += (offset.x * n.z * J - offset.z * n.x * J) / kCarYawInertia * 0.6f;
      if (vn < -6.0f) impact = true;
    }
  }
  if (impact) {
    car.yawRate *= 0.75f;
    fx.emitImpactSparks(car.position + vec3(0.0f, 0.6f, 0.0f), 8, vec3(1.6f, 1.28f, 0.64f), 4.0f,
                        0.2f, 0.03f, -4.0f, vec3(0.0f));
  }
}

// Walls, scraped along.
void scrapeWalls(CarState& car, float dt) {
  const vec3 fwd = carForward(car.yaw);
  vec3 front = car.position + fwd * kBumperAlong;
  vec3 rear = car.position - fwd * kBumperAlong;
  const vec3 front0 = front;
  const vec3 rear0 = rear;
  pushOutOfWalls(front, 1.02f);
  pushOutOfWalls(rear, 1.02f);
  const vec3 df(front.x - front0.x, 0.0f, front.z - front0.z);
  const vec3 dr(rear.x - rear0.x, 0.0f, rear.z - rear0.z);
  // Both ends are tested from the same position and only the larger push is used; adding them
  // would move the car twice away from one wall.
  const vec3 d = glm::dot(dr, dr) > glm::dot(df, df) ? dr : df;
  const float len = glm::length(d);
  if (!(len > 1e-5f)) return;
  car.position += d;
  const vec3 n = d / len;
  const float q = -glm::dot(n, car.velocity);
  if (!(q > 0.0f)) return;
  // Only part of the speed into the wall goes each step, about 37% at 60 steps a second. Friction
  // then takes 35% of that amount from the plan speed, capped so it cannot reverse the car.
  const float lost = q * blend(28.0f, dt);
  car.velocity += n * lost;
  vec3 plan(car.velocity.x, 0.0f, car.velocity.z);
  const float speed = glm::length(plan);
  if (speed > 0.05f) {
    plan -= plan / speed * std::min(speed, 0.35f * lost);
    car.velocity.x = plan.x;
    car.velocity.z = plan.z;
  }
}

// The land's edge and deep water, against the position the step started from.
void stayOnLand(CarState& car, vec3 start, float dt) {
  const vec3 before = car.position;
  vec3 kept = car.position;
  keepCarOnLand(kept, start);
  // A raised position means the car was held up, so its fall stops and its plan speed decays.
  if (kept.y > before.y) {
    car.velocity.y = std::max(car.velocity.y, 0.0f);
    const float k = std::exp(-3.0f * dt);
    car.velocity.x *= k;
    car.velocity.z *= k;
  }
  const vec2 moved(kept.x - before.x, kept.z - before.z);
  const float movedLen = glm::length(moved);
  car.position = kept;
  // The correction points back to where the car may be, so only speed against it is removed and
  // the car can still slide along the limit. Shifts of a millimetre or less are undone in plan but
  // keep their height.
  if (movedLen > 0.001f) {
    const vec2 n = moved / movedLen;
    const float vn = car.velocity.x * n.x + car.velocity.z * n.y;
    if (vn < 0.0f) {
      car.velocity.x -= n.x * vn;
      car.velocity.z -= n.y * vn;
    }
  } else {
    car.position.x = before.x;
    car.position.z = before.z;
  }
}

}  // namespace

CarStepResult stepCar(CarState& car, float dt, const DriveInput& input, bool leave,
                      uint32_t& random, DriveFx& fx) {
  // Kept before anything moves the car, because stayOnLand may send it back here.
  const vec3 start = car.position;
  car.leaveCooldown = std::max(0.0f, car.leaveCooldown - dt);
  // The max above lands on exactly zero, which makes the equality test reliable. Getting out skips
  // the rest of the step.
  if (leave && car.leaveCooldown == 0.0f) return getOut(car);

  takeControls(car, input, dt);
  const EdgeSupport edge = slideOffStepEdge(car, dt);

  // The small subtraction absorbs rounding, so 1/60 s gives 4 substeps and not 5. dt has to be
  // above zero, as wheelForces divides by h.
  const int32_t substeps = std::clamp(int32_t(std::ceil(dt / kSubstep - 1e-3f)), 1, kMaxSubsteps);
  const float h = dt / float(substeps);
  for (int32_t sub = 0; sub < substeps; ++sub) substep(car, h, sub == 0, input.boost, edge);

  smokeTyres(car, random, fx);
  bounceOffSolids(car, fx);
  scrapeWalls(car, dt);
  stayOnLand(car, start, dt);

  // The contact steps may have shifted the car over higher ground since the last substep, so its
  // height is checked once more.
  car.position.y = std::max(car.position.y,
                            groundHeightAt(car.position.x, car.position.z, car.position.y) + 0.05f);

  car.leanRoll +=
      (std::clamp(car.accelSide * 0.011f, -0.1f, 0.1f) - car.leanRoll) * blend(9.0f, dt);
  car.leanPitch +=
      (std::clamp(car.accelForward * 0.008f, -0.055f, 0.055f) - car.leanPitch) * blend(7.0f, dt);
  return CarStepResult{};
}

void updateCarBodyPose(CarBodyTilt& tilt, const CarState& car, vec3 previousVelocity, float dt) {
  const CarBodyPose p = carBodyPose(car);
  // The first call takes the ground's tilt at once, so the body doesn't swing up from level.
  if (!tilt.initialised) {
    tilt.pitch = p.pitch;
    tilt.roll = p.roll;
    tilt.initialised = 1;
  }
  if (!(dt > 0.0f)) return;
  const vec3 fwd = carForward(car.yaw);
  const vec3 right = carRight(car.yaw);
  if (car.hung) {
    // The body dips towards the side it is being pushed off: a support normal straight ahead gives
    // a pitch of -0.55.
    const float pitch = std::clamp(-0.55f * glm::dot(car.supportNormal, fwd), -0.55f, 0.55f);
    const float roll = std::clamp(-0.55f * glm::dot(car.supportNormal, right), -0.55f, 0.55f);
    tilt.pitch += (pitch - tilt.pitch) * blend(3.0f, dt);
    tilt.roll += (roll - tilt.roll) * blend(3.0f, dt);
  } else {
    bool anyContact = false;
    for (const CarWheel& wheel : car.wheels) anyContact = anyContact || wheel.contact;
    // In the air the tilt follows the ground below only slowly, so the body keeps most of its
    // attitude over a jump.
    const float rate = anyContact ? 12.0f : 0.8f;
    tilt.pitch += (p.pitch - tilt.pitch) * blend(rate, dt);
    tilt.roll += (p.roll - tilt.roll) * blend(rate, dt);
  }
  // Adding gravity upwards gives the acceleration felt on board. Parked on a pitch slope of 0.1,
  // the forward part is about 0.0995 of gravity, so the body leans on a hill even at rest.
  const vec3 a = (car.velocity - previousVelocity) / dt + vec3(0.0f, kGravity, 0.0f);
  const float forward = glm::dot(a, glm::normalize(vec3(fwd.x, p.pitchSlope, fwd.z)));
  const float sideways = glm::dot(a, glm::normalize(vec3(right.x, p.rollSlope, right.z)));
  tilt.accelForward += (std::clamp(forward, -15.0f, 15.0f) - tilt.accelForward) * blend(4.0f, dt);
  tilt.accelSide += (std::clamp(sideways, -15.0f, 15.0f) - tilt.accelSide) * blend(4.0f, dt);
  tilt.leanForward +=
      (std::clamp(0.006f * tilt.accelForward, -0.05f, 0.05f) - tilt.leanForward) * blend(6.0f, dt);
  tilt.leanSide +=
      (std::clamp(0.009f * tilt.accelSide, -0.08f, 0.08f) - tilt.leanSide) * blend(8.0f, dt);
}

}  // namespace tarvane
