#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

// Counts GL calls by swapping the loader's function pointers for recording
// wrappers that forward to the driver; restored when the spy goes away.
// Every call is logged as "glName(firstId)" (the id or the first argument).
class GlSpy {
 public:
  GlSpy();
  ~GlSpy();
  GlSpy(const GlSpy&) = delete;
  GlSpy& operator=(const GlSpy&) = delete;

  const std::vector<std::string>& calls() const { return calls_; }
  int count(const std::string& name) const;
  // Delete calls that named object id 0.
  std::vector<std::string> zeroIdDeletes() const;
  void clear() { calls_.clear(); }

  static GlSpy* active;
  std::vector<std::string> calls_;
};

}  // namespace tarvane
