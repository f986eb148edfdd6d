#pragma once

namespace tarvane {

// Road design rules the measure tool and the validator judge roads by.
// Speeds v are km/h; grades and superelevations are fractions (0.05 = 5 %).

// Steepest grade for a design speed.
float maxGradeForSpeed(float v);
// Smallest curve radius in metres; a negative superelevation counts as 0.
float minCurveRadius(float v, float e);
// Highest speed in steps of 10 whose minimum radius fits in radius r
// metres; always 10 .. 200.
float maxSpeedForRadius(float r, float e);
// Braking plus reaction distance in metres; the grade (positive uphill) is
// clamped to -0.2 .. 0.2.
float stoppingSightDistance(float v, float grade);

}  // namespace tarvane
