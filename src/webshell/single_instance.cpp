/*
 * Lets the first launch own a Unix socket through which later launches signal it. acquire first
 * tries to hand over to a listening copy; when nobody answers, it binds the path itself and
 * returns a guard whose thread waits for clients. A client's message is posted to the main thread
 * as the callback and then acknowledged with one byte. Destroying the guard stops the thread
 * through a pipe and removes the socket file.
 */
#include "single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace zuvo::webshell {
namespace {

sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  // An equal size is refused as well, because the copy below includes the terminating zero: a
  // 108-byte sun_path holds at most 107 characters.
  if (s.size() >= sizeof addr.sun_path) throw std::runtime_error("the single-instance socket path is too long: " + s);
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

// True when a running copy answered the hand-over.
bool hand_over(const sockaddr_un& addr) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answered = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    const char msg[] = "reveal\n";
    char ack = 0;
    // Connecting succeeds as soon as the kernel queues the client, so only the reply byte proves
    // that a copy handled the message; end of file makes read return 0 and counts as no answer.
    answered = ::write(fd, msg, sizeof msg - 1) == ssize_t(sizeof msg - 1) && ::read(fd, &ack, 1) == 1;
  }
  ::close(fd);
  return answered;
}

}  // namespace

std::filesystem::path SingleInstance::socket_path(const std::string& package) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::filesystem::path(runtime) / (package + ".instance");
  return std::filesystem::temp_directory_path() / (package + "-" + std::to_string(::getuid()) + ".instance");
}

std::unique_ptr<SingleInstance> SingleInstance::acquire(const std::string& package, MainThread& main,
                                                        std::function<void()> on_second_launch) {
  const auto path = socket_path(package);
  const sockaddr_un addr = address_of(path);
  // The second round repeats the hand-over before binding, which catches another launch that began
  // listening in the meantime.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (hand_over(addr)) return nullptr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("no single-instance socket: ") + std::strerror(errno));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 8) == 0)
      return std::unique_ptr<SingleInstance>(new SingleInstance(fd, path, main, std::move(on_second_launch)));
    ::close(fd);
    // Nobody answered on an existing socket: a copy that crashed left it behind.
    std::filesystem::remove(path);
  }
  throw std::runtime_error("the single-instance socket " + path.string() + " could not be taken");
}

SingleInstance::SingleInstance(int listener, std::filesystem::path path, MainThread& main,
                               std::function<void()> on_second_launch)
    : listener_(listener), path_(std::move(path)), main_(main), on_second_launch_(std::move(on_second_launch)) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the single-instance guard");
  // Started last, since the loop uses listener_ and wake_ at once.
  thread_ = std::thread([this] { listen_loop(); });
}

SingleInstance::~SingleInstance() {
  const char stop = 1;
  [[maybe_unused]] auto n = ::write(wake_[1], &stop, 1);
  // Joining before the closes keeps the loop from polling descriptors that are already closed.
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

void SingleInstance::listen_loop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A stop wins over a waiting client; a client already being served can delay it by the 2000 ms
    // wait below.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    char buffer[16];
    // A client that connects and sends nothing is dropped after 2000 ms, so it cannot hold the
    // loop for good.
    pollfd in{client, POLLIN, 0};
    // The new launch's arguments and folder are ignored; any message means "come forward".
    if (::poll(&in, 1, 2000) > 0 && ::read(client, buffer, sizeof buffer) > 0) {
      main_.post(on_second_launch_);
      const char ack = 1;
      [[maybe_unused]] auto n = ::write(client, &ack, 1);
    }
    ::close(client);
  }
}

}  // namespace zuvo::webshell
