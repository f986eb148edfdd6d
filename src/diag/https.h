#pragma once

#include <cstdint>
#include <string>

namespace tarvane {

struct HttpResult {
  uint32_t status = 0;  // the answer's HTTP status; 0 when none arrived
  std::string body;     // the answer's bytes, cut after about 1 MiB
  std::string error;    // why no answer arrived, else empty
};

// One blocking request ("GET" or "POST") to an http or https URL, with the
// system's proxy settings and verified TLS. A non-empty body is sent with the
// content type; an empty one sends neither. Name resolution and connecting,
// and sending and receiving each give up after timeoutSeconds without
// progress. Never throws and never logs: failures are in the result ("bad
// URL", "could not connect", "request failed (error N)" with libcurl's code).
HttpResult httpsRequest(const std::string& method, const std::string& url, const std::string& body,
                        const std::string& contentType, int32_t timeoutSeconds);

}  // namespace tarvane
