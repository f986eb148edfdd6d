#pragma once

// An HTTP server on 127.0.0.1 for the tests of the web requests: it takes
// one connection at a time, reads one request from each, keeps it for the
// test and answers with what the handler makes of it (or never answers).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace tarvane {

inline std::string httpReply(const std::string& statusLine, const std::string& body) {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

class LoopbackServer {
 public:
  // Makes the whole reply to a request; runs on the server's thread.
  using Handler = std::function<std::string(const std::string& request)>;

  // The same canned reply to every request, or no answer at all.
  explicit LoopbackServer(std::string reply, bool answer = true)
      : LoopbackServer([reply](const std::string&) { return reply; }, answer) {}
  explicit LoopbackServer(Handler handler, bool answer = true)
      : handler_(std::move(handler)), answer_(answer) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(listener_, 8) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (serveOne()) {
      }
    });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return base() + path; }
  // The first request received; empty before one arrived.
  std::string request() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.empty() ? std::string() : requests_.front();
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // Waits until that many requests have been answered, at most the time given.
  bool waitForRequests(size_t count, std::chrono::milliseconds most) {
    const auto until = std::chrono::steady_clock::now() + most;
    while (std::chrono::steady_clock::now() < until) {
      if (answered_ >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return answered_ >= count;
  }

 private:
  bool waitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (!stop_)
      if (poll(&p, 1, 20) > 0) return true;
    return false;
  }

  bool serveOne() {
    if (!waitReadable(listener_)) return false;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return !stop_;
    std::string received;
    char buffer[4096];
    while (waitReadable(client)) {
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<size_t>(n));
      const size_t headerEnd = received.find("\r\n\r\n");
      if (headerEnd == std::string::npos) continue;
      size_t bodyLength = 0;
      const size_t field = received.find("Content-Length: ");
      if (field != std::string::npos && field < headerEnd)
        bodyLength = std::stoul(received.substr(field + 16));
      if (received.size() >= headerEnd + 4 + bodyLength) break;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(received);
    }
    if (answer_) {
      const std::string reply = handler_(received);
      size_t sent = 0;
      while (sent < reply.size()) {
        const ssize_t n = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the client stopped reading
        sent += static_cast<size_t>(n);
      }
    } else {
      while (waitReadable(client) && recv(client, buffer, sizeof buffer, 0) > 0) {
      }
    }
    close(client);
    ++answered_;
    return !stop_;
  }

  Handler handler_;
  bool answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> answered_{0};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// What a run that may reach the web API sees: requests stay on the loopback
// interface, none of the variables that suppress usage statistics is set,
// and HOME is the test's own folder.
struct OnlineRunEnv {
  ScopedEnv noProxy{"NO_PROXY", "127.0.0.1,localhost"};
  ScopedEnv lowerNoProxy{"no_proxy", "127.0.0.1,localhost"};
  ScopedEnv hidden{"TARVANE_HIDDEN", std::nullopt};
  ScopedEnv script{"TARVANE_SCRIPT", std::nullopt};
  ScopedEnv noDialogs{"TARVANE_NO_DIALOGS", std::nullopt};
  ScopedEnv homeVar;
  ScopedEnv profile{"USERPROFILE", std::nullopt};
  std::optional<ScopedEnv> api;

  explicit OnlineRunEnv(const std::string& home) : homeVar("HOME", home) {}
  void serveAt(const LoopbackServer& server) { api.emplace("TARVANE_API", server.base()); }
};

}  // namespace tarvane
