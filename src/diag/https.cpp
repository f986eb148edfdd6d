#include "diag/https.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "diag/system_info.h"
#include "diag/version.h"

namespace tarvane {

namespace {

constexpr size_t kBodyCap = 0x100000;  // 1 MiB
constexpr size_t kMaxHostLength = 256;
constexpr size_t kMaxPathLength = 2048;

struct Reply {
  std::string body;
};

// The cap is checked before each chunk, so the body can pass it by at most
// one chunk.
size_t onBodyChunk(char* data, size_t size, size_t count, void* user) {
  auto* reply = static_cast<Reply*>(user);
  const size_t bytes = size * count;
  if (reply->body.size() >= kBodyCap) return 0;  // stops the transfer
  try {
    reply->body.append(data, bytes);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return bytes;
}

std::string urlPart(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return {};
  std::string text = value;
  curl_free(value);
  return text;
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

// Accepts only complete http and https URLs within the host and path limits
// of the request, so nothing else ever reaches the network.
bool urlAccepted(const std::string& text) {
  CURLU* url = curl_url();
  if (!url) return false;
  bool ok = curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
  if (ok) {
    const std::string scheme = urlPart(url, CURLUPART_SCHEME);
    const std::string host = urlPart(url, CURLUPART_HOST);
    const std::string path = urlPart(url, CURLUPART_PATH);
    const std::string query = urlPart(url, CURLUPART_QUERY);
    const size_t pathLength = utf8ToWide(path).size() + (query.empty() ? 0 : 1 + query.size());
    ok = (equalsIgnoringCase(scheme, "http") || equalsIgnoringCase(scheme, "https")) &&
         !host.empty() && utf8ToWide(host).size() <= kMaxHostLength && pathLength <= kMaxPathLength;
  }
  curl_url_cleanup(url);
  return ok;
}

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpResult httpsRequest(const std::string& method, const std::string& url, const std::string& body,
                        const std::string& contentType, int32_t timeoutSeconds) {
  HttpResult result;
  try {
    initCurlOnce();
    if (!urlAccepted(url)) {
      result.error = "bad URL";
      return result;
    }
    std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) {
      result.error = "could not connect";
      return result;
    }
    CURL* curl = handle.get();

    Reply reply;
    const std::string userAgent = std::string(kProductName) + "/" + kVersionText;
    const std::string typeHeader = "Content-Type: " + contentType;
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    auto addHeader = [&headers](const char* line) {
      if (curl_slist* list = curl_slist_append(headers.get(), line)) {
        headers.release();
        headers.reset(list);
      }
    };
    addHeader("Expect:");  // no 100-continue round trip
    // Without a body no type is sent: libcurl would add a form type to a POST.
    addHeader(body.empty() ? "Content-Type:" : typeHeader.c_str());

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBodyChunk);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    // Resolving and connecting share one limit; sending and receiving give up
    // after the same time without a byte; the whole call stays below four.
    const long timeout = timeoutSeconds;
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 4 * timeout);

    if (!body.empty()) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
      if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "POST") {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    } else if (method != "GET") {
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Once an answer has arrived its status counts, even when reading the
    // body stopped early (at the cap, or on a broken connection).
    if (status > 0) {
      result.status = static_cast<uint32_t>(status);
      result.body = std::move(reply.body);
    } else {
      result.error = "request failed (error " + std::to_string(static_cast<int>(code)) + ")";
    }
  } catch (...) {
    result = HttpResult{};
    result.error = "request failed (out of memory)";
  }
  return result;
}

}  // namespace tarvane
