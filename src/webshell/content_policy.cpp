/*
 * Joins the directives into one line in their given order; the extra sources are added only after
 * the sources of a directive named exactly script-src.
 */
#include "content_policy.h"

namespace zuvo::webshell {

std::string render_policy(std::span<const PolicyDirective> directives,
                          std::span<const std::string_view> extra_script_sources) {
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
    if (d.name == "script-src")
      for (auto s : extra_script_sources) (out += " ") += s;
  }
  return out;
}

}  // namespace zuvo::webshell
