// The content-security policy: directives in their order, each with its sources.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::webshell {

struct PolicyDirective {
  std::string name;
  std::vector<std::string> sources;
};

// One line, directives separated by "; "; `extra_script_sources` follow the
// script-src sources (the hashes of the scripts the shell injects).
std::string render_policy(std::span<const PolicyDirective> directives,
                          std::span<const std::string_view> extra_script_sources = {});

}  // namespace zuvo::webshell
