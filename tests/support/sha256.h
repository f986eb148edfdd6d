#pragma once

#include <nettle/sha2.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace tarvane {

// SHA-256 through nettle, for pinning generated data in tests.
class Sha256 {
 public:
  Sha256() { sha256_init(&ctx_); }
  void update(const void* data, size_t n) {
    sha256_update(&ctx_, n, static_cast<const uint8_t*>(data));
  }
  // Lower-case hex digest; the object starts over afterwards.
  std::string hex() {
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx_, SHA256_DIGEST_SIZE, digest);
    std::string out;
    char byte[3];
    for (uint8_t b : digest) {
      std::snprintf(byte, sizeof byte, "%02x", b);
      out += byte;
    }
    return out;
  }

 private:
  sha256_ctx ctx_;
};

}  // namespace tarvane
