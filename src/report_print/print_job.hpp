#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zuvo::report_print {

// None is success; otherwise the sentence the waiting print command answers.
using JobOutcome = std::optional<std::string>;

// The handle that travels with the work of one print request. `cancelled` is shared by every
// copy and by the active entry, so the main thread sees a cancellation without a lock.
struct Job {
  std::uint64_t id = 0;
  std::string session;
  std::shared_ptr<std::atomic<bool>> cancelled;
};

}  // namespace zuvo::report_print
