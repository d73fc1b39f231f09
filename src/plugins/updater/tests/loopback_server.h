// A loopback HTTP server for the updater's tests and benchmark: answers each
// connection, in order, with the next canned response (a head and a body read
// from memory or streamed from a file), then closes it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zuvo::updater::testing {

struct Canned {
  std::string head; // status line and headers, ending in a blank line
  std::string body; // sent after the head
  std::filesystem::path body_file{}; // or this file, streamed
};

inline Canned reply(const std::string &status_line, const std::string &headers,
                    const std::string &body) {
  return {"HTTP/1.1 " + status_line + "\r\n" + headers +
              "Connection: close\r\n\r\n",
          body};
}

class LoopbackServer {
public:
  explicit LoopbackServer(std::vector<Canned> answers)
      : answers_(std::move(answers)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address),
                      &size) != 0)
      throw std::runtime_error("no loopback socket");
    origin_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    thread_ = std::thread([this] {
      for (const auto &answer : answers_) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
          return;
        char request[4096];
        (void)::recv(client, request, sizeof request, 0);
        send_all(client, answer.head);
        send_all(client, answer.body);
        if (!answer.body_file.empty()) {
          std::ifstream in(answer.body_file, std::ios::binary);
          std::string buffer(1 << 16, '\0');
          while (in.read(buffer.data(), std::streamsize(buffer.size())) ||
                 in.gcount() > 0)
            if (!send_all(client, buffer.substr(0, std::size_t(in.gcount()))))
              break;
        }
        ::close(client);
      }
    });
  }
  LoopbackServer(const LoopbackServer &) = delete;
  LoopbackServer &operator=(const LoopbackServer &) = delete;
  ~LoopbackServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  const std::string &origin() const { return origin_; }

private:
  static bool send_all(int fd, const std::string &data) {
    for (std::size_t sent = 0; sent < data.size();) {
      const ssize_t n =
          ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      sent += std::size_t(n);
    }
    return true;
  }

  std::vector<Canned> answers_;
  int listener_ = -1;
  std::string origin_;
  std::thread thread_;
};

} // namespace zuvo::updater::testing
