/*
 * Sends requests through httpsRequest to a LoopbackServer and checks both ends: the HttpResult
 * handed back and the raw request text the server took in. An HTTP answer, even a 404, leaves
 * error empty, while a refused URL or a failed transfer gives status 0 and a text. The Https
 * fixture sets the proxy variables before each test body runs.
 */
#include "diag/https.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "support/loopback_server.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Finds a header by name in any letter case, and only at the start of a line. The added CRLF lets
// the first line match like the others, and the + 2 keeps the last header's line end but leaves
// the body out. The request must hold its blank line: without one, npos + 2 wraps to 1 and nothing
// is found.
bool hasHeader(const std::string& request, const std::string& name) {
  const std::string headers = "\r\n" + request.substr(0, request.find("\r\n\r\n") + 2);
  return strcasestr(headers.c_str(), ("\r\n" + name + ":").c_str()) != nullptr;
}

// A local proxy setting must not catch the test's loopback requests.
class Https : public testing::Test {
  // libcurl knows both spellings, so both are set.
  ScopedEnv noProxy{"NO_PROXY", "127.0.0.1"};
  ScopedEnv lowerNoProxy{"no_proxy", "127.0.0.1"};
};

}  // namespace

TEST_F(Https, NotFoundGivesStatusAndBody) {
  LoopbackServer server(httpReply("404 Not Found", "no such page"));
  const HttpResult result = httpsRequest("GET", server.url("/missing"), "", "", 5);
  EXPECT_EQ(result.status, 404u);
  EXPECT_EQ(result.body, "no such page");
  EXPECT_EQ(result.error, "");
}

TEST_F(Https, PostCarriesTypeAgentAndExactBody) {
  LoopbackServer server(httpReply("200 OK", "{\"ok\":true}"));
  const std::string body = "{\"events\":[{\"name\":\"app_start\",\"t\":1}],\"text\":\"\xC3\xA9\"}";
  const HttpResult result =
      httpsRequest("POST", server.url("/v1/events"), body, "application/json", 5);
  EXPECT_EQ(result.status, 200u);
  EXPECT_EQ(result.body, "{\"ok\":true}");
  const std::string request = server.request();
  EXPECT_EQ(request.rfind("POST /v1/events HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nUser-Agent: Tarvane/0.9.0\r\n"), std::string::npos) << request;
  // Counted in bytes: the \xC3\xA9 in the body is one character but adds two.
  EXPECT_NE(request.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
            std::string::npos);
  EXPECT_FALSE(hasHeader(request, "Expect"));
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), body);
}

// Given a POST without a type, libcurl would by default label it as form data, so POST is checked
// as well as GET.
TEST_F(Https, EmptyBodySendsNoContentType) {
  for (const char* method : {"GET", "POST"}) {
    SCOPED_TRACE(method);
    LoopbackServer server(httpReply("200 OK", "v"));
    const HttpResult result =
        httpsRequest(method, server.url("/v1/latest?version=0.9.0&os=linux"), "", "", 5);
    EXPECT_EQ(result.status, 200u);
    const std::string request = server.request();
    EXPECT_EQ(
        request.rfind(std::string(method) + " /v1/latest?version=0.9.0&os=linux HTTP/1.1\r\n", 0),
        0u)
        << request;
    EXPECT_FALSE(hasHeader(request, "Content-Type")) << request;
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "");
  }
}

TEST_F(Https, UrlsThatAreNotHttpAreRefusedBeforeAnyTraffic) {
  for (const char* url :
       {"127.0.0.1:1/x", "", "http://", "ftp://127.0.0.1/x", "file:///etc/passwd", "not a url"}) {
    const HttpResult result = httpsRequest("GET", url, "", "", 5);
    EXPECT_EQ(result.status, 0u) << url;
    EXPECT_EQ(result.error, "bad URL") << url;
  }
  // Well formed, but 2119 characters long: the length alone gets it refused.
  const std::string longPath = "http://127.0.0.1:1/" + std::string(2100, 'p');
  EXPECT_EQ(httpsRequest("GET", longPath, "", "", 5).error, "bad URL");
}

TEST_F(Https, ClosedPortAndSilentServerFail) {
  int port = 0;
  {
    LoopbackServer closing(httpReply("200 OK", ""));
    port = std::stoi(closing.url("").substr(17));
  }  // its port is closed now
  const HttpResult refused =
      httpsRequest("GET", "http://127.0.0.1:" + std::to_string(port) + "/x", "", "", 5);
  EXPECT_EQ(refused.status, 0u);
  // 7 is libcurl's code for a failed connection, and 28 below is its code for a timeout.
  EXPECT_EQ(refused.error, "request failed (error 7)");

  LoopbackServer silent("", /*answer=*/false);
  const auto start = std::chrono::steady_clock::now();
  const HttpResult timedOut =
      httpsRequest("POST", silent.url("/v1/crash"), "{}", "application/json", 1);
  EXPECT_EQ(timedOut.status, 0u);
  EXPECT_EQ(timedOut.error, "request failed (error 28)");
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::seconds(4) + std::chrono::milliseconds(500));
}

TEST_F(Https, LongAnswersAreCutAfterOneMebibyte) {
  std::string big(2 * 1024 * 1024, '\0');
  // A lost 16384-byte piece would shift the letters by 4, as 16384 = 630 * 26 + 4, and the last
  // comparison would show it.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  LoopbackServer server(httpReply("200 OK", big));
  const HttpResult result = httpsRequest("GET", server.url("/big"), "", "", 5);
  EXPECT_EQ(result.status, 200u);
  EXPECT_EQ(result.error, "");
  EXPECT_GE(result.body.size(), 0x100000u);
  // libcurl hands over at most CURL_MAX_WRITE_SIZE bytes at a time, so a body cut between two
  // pieces can pass the limit by up to one piece.
  EXPECT_LE(result.body.size(), 0x100000u + CURL_MAX_WRITE_SIZE);
  EXPECT_EQ(result.body, big.substr(0, result.body.size()));
}
