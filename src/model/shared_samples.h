#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace tarvane {

// A reference-counted float array shared by copies until one of them writes.
// The count is atomic so a copy may die on another thread while its owner
// writes its own; the sharing test reads it with acquire order, so a writer
// that finds itself alone also sees every read the released holders made.
class SharedSamples {
 public:
  SharedSamples() = default;
  SharedSamples(const SharedSamples& o) : block_(o.block_) { retain(); }
  SharedSamples(SharedSamples&& o) noexcept : block_(o.block_) { o.block_ = nullptr; }
  SharedSamples& operator=(const SharedSamples& o) {
    if (block_ != o.block_) {
      Block* old = block_;
      block_ = o.block_;
      retain();
      release(old);
    }
    return *this;
  }
  SharedSamples& operator=(SharedSamples&& o) noexcept {
    if (this != &o) {
      release(block_);
      block_ = o.block_;
      o.block_ = nullptr;
    }
    return *this;
  }
  ~SharedSamples() { release(block_); }

  // A fresh unshared array of n samples, all equal to fill.
  static SharedSamples make(size_t n, float fill) {
    SharedSamples s;
    s.block_ = new Block{{1}, std::vector<float>(n, fill)};
    return s;
  }

  bool empty() const { return block_ == nullptr; }
  explicit operator bool() const { return block_ != nullptr; }
  size_t size() const { return block_ ? block_->values.size() : 0; }
  const float* data() const { return block_ ? block_->values.data() : nullptr; }
  const float& operator[](size_t i) const { return block_->values[i]; }
  // Number of holders; 0 when absent.
  long useCount() const { return block_ ? block_->refs.load(std::memory_order_acquire) : 0; }

  // Writable data; a shared array is copied first so the other holders keep
  // the old values. Null when absent.
  float* mutableData() {
    if (!block_) return nullptr;
    if (block_->refs.load(std::memory_order_acquire) >= 2) {
      Block* copy = new Block{{1}, block_->values};
      release(block_);
      block_ = copy;
    }
    return block_->values.data();
  }

  void reset() {
    release(block_);
    block_ = nullptr;
  }

 private:
  struct Block {
    std::atomic<long> refs;
    std::vector<float> values;
  };

  void retain() {
    if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void release(Block* b) {
    if (b && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete b;
  }

  Block* block_ = nullptr;
};

}  // namespace tarvane
