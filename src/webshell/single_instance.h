// One running copy per user: the first launch listens on a local socket; a later
// launch hands over to it and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "services.h"

namespace zuvo::webshell {

class SingleInstance {
 public:
  // The guard of the first copy, or nullptr when a running copy took the hand-over.
  // `on_second_launch` runs on the main thread of the first copy.
  static std::unique_ptr<SingleInstance> acquire(const std::string& package, MainThread& main,
                                                 std::function<void()> on_second_launch);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  static std::filesystem::path socket_path(const std::string& package);

 private:
  SingleInstance(int listener, std::filesystem::path path, MainThread& main, std::function<void()> on_second_launch);
  void listen_loop();

  int listener_;
  int wake_[2] = {-1, -1};
  std::filesystem::path path_;
  MainThread& main_;
  std::function<void()> on_second_launch_;
  std::thread thread_;
};

}  // namespace zuvo::webshell
