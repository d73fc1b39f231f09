// What the shell does when the page's web process ends under it: the first time it
// reloads at once (the sign-in persists, so the user lands back where they were), but a
// second end within a minute asks the user instead of reloading in a loop.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zuvo::webshell {

enum class PageRecoveryStep { reload, ask };

class PageRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kAskWithin{60};

  PageRecoveryStep on_terminated(Clock::time_point at);

 private:
  std::optional<Clock::time_point> last_;
};

// The sentence and the button shown once the shell stops reloading on its own.
inline constexpr std::string_view kPageStoppedSentence =
    "The dashboard's page stopped unexpectedly twice within a minute.";
inline constexpr std::string_view kPageReloadButton = "Reload";

// True for the renderer names of software GL drivers (Mesa's llvmpipe, softpipe and
// swrast, and the like), where compositing costs cores instead of a GPU.
bool is_software_renderer(std::string_view gl_renderer);

}  // namespace zuvo::webshell
