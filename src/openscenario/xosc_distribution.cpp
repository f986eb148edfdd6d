#include <algorithm>
#include <charconv>
#include <cmath>

#include "export/xml_text.h"
#include "openscenario/xosc_bundle.h"
#include "openscenario/xosc_writer.h"
#include "scenario/variants.h"

namespace tarvane {

namespace {

constexpr double kPrintedAsZero = 1e-9;  // magnitudes numberText prints as 0

// True when the editor's range stops at its most values before the upper
// bound: the player must then get those values, not the whole range.
bool rangeCutShort(const ScenarioParameter& p, const std::vector<float>& values, float step) {
  const float hi = std::max(p.lo, p.hi);
  return int32_t(values.size()) >= kMaxRangeValues && values.back() + step <= hi + step * 0.001f;
}

// The values of a list, or the value alone for an empty one, as the editor
// runs it (a set needs at least one element).
std::vector<float> listValues(const ScenarioParameter& p) {
  return p.list.empty() ? std::vector<float>{p.value} : p.list;
}

// The shortest text that reads back as the same single-precision value: a
// player then walks the editor's own numbers, not ones cut to 6 digits.
std::string exactText(float value) {
  if (std::fabs(value) < kPrintedAsZero) return "0";
  char buffer[32];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

void valueSet(XmlOut& xml, const char* tag, const std::vector<float>& values, bool weighted) {
  xml.open(tag);
  for (const float v : values) {
    xml.open("Element").attr("value", exactText(v));
    if (weighted) xml.attr("weight", "1");
    xml.close();
  }
  xml.close();
}

void rangeLine(XmlOut& xml, float lower, float upper) {
  xml.open("Range").attr("lowerLimit", exactText(lower)).attr("upperLimit", exactText(upper));
  xml.close();
}

void boundsRange(XmlOut& xml, const ScenarioParameter& p) {
  rangeLine(xml, std::min(p.lo, p.hi), std::max(p.lo, p.hi));
}

void deterministicBlock(XmlOut& xml, const ScenarioParameter& p, const std::string& name) {
  xml.open("DeterministicSingleParameterDistribution").attr("parameterName", name);
  if (p.dist == kDistRange) {
    const float step = std::max(std::fabs(p.step), kLeastRangeStep);
    const std::vector<float> values = parameterValues(p, 1, 1);
    if (values.size() == 1 || rangeCutShort(p, values, step)) {
      valueSet(xml, "DistributionSet", values, false);
    } else {
      // A player steps from the lower limit while it stays below the upper
      // one, in double precision: half a step past the editor's last value,
      // neither rounding drops that value nor adds one more.
      const double upper = double(values.front()) + (double(values.size()) - 0.5) * double(step);
      xml.open("DistributionRange").attr("stepWidth", exactText(step)).oneLine();
      rangeLine(xml, values.front(), float(upper));
      xml.close();
    }
  } else {
    valueSet(xml, "DistributionSet", listValues(p), false);
  }
  xml.close();
}

void stochasticBlock(XmlOut& xml, const ScenarioParameter& p, const std::string& name) {
  xml.open("StochasticDistribution").attr("parameterName", name);
  if (p.dist == kDistList) {
    valueSet(xml, "ProbabilityDistributionSet", listValues(p), true);
  } else {
    xml.open("UniformDistribution").oneLine();
    boundsRange(xml, p);
    xml.close();
  }
  xml.close();
}

bool distributed(const ScenarioParameter& p) {
  return p.dist == kDistRange || p.dist == kDistList || p.dist == kDistRandom;
}

}  // namespace

std::string parameterDistributionText(const Scenario& scenario, const std::string& scenarioFile,
                                      int32_t runs, uint32_t seed) {
  const std::vector<ScenarioParameter>& params = scenario.params;
  if (std::none_of(params.begin(), params.end(), distributed)) return {};
  const bool stochastic = std::any_of(params.begin(), params.end(), [](const ScenarioParameter& p) {
    return p.dist == kDistRandom;
  });
  const std::vector<std::string> names = parameterIdentifiers(params);
  std::string out;
  {
    XmlOut xml(out, &appendNumberText);
    writeFileHeader(xml, scenario.name + " variants");
    xml.open("ParameterValueDistribution");
    xml.open("ScenarioFile").attr("filepath", scenarioFile).close();
    if (stochastic)
      xml.open("Stochastic")
          .attr("numberOfTestRuns", std::max(runs, 1))
          .attr("randomSeed", uint64_t(seed));
    else
      xml.open("Deterministic");
    for (size_t i = 0; i < params.size(); ++i) {
      if (!distributed(params[i])) continue;
      if (stochastic)
        stochasticBlock(xml, params[i], names[i]);
      else
        deterministicBlock(xml, params[i], names[i]);
    }
  }
  return out;
}

bool writeParameterDistribution(const Scenario& scenario, const std::string& path,
                                const std::string& scenarioFile, int32_t runs, uint32_t seed,
                                std::string* error) {
  const std::string text = parameterDistributionText(scenario, scenarioFile, runs, seed);
  return text.empty() || writeBundleFile(path, text, error);
}

}  // namespace tarvane
