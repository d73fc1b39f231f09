#include "common/json_input.hpp"

#include <algorithm>

namespace lc {
namespace {
struct TooDeep {};
} // namespace

nlohmann::json parse_json(std::string_view text, std::size_t max_depth) {
  using json = nlohmann::json;
  // The callback sees the depth of each container as it opens; leaving the
  // parse at once keeps the rest of a hostile text unread.
  const json::parser_callback_t limit =
      [max_depth](int depth, json::parse_event_t event, json &) {
        if ((event == json::parse_event_t::object_start ||
             event == json::parse_event_t::array_start) &&
            static_cast<std::size_t>(depth) >= max_depth)
          throw TooDeep{};
        return true;
      };
  try {
    return json::parse(text, limit, false);
  } catch (const TooDeep &) {
    return json(json::value_t::discarded);
  }
}

bool nests_within(const nlohmann::json &value, std::size_t max_depth) {
  if (!value.is_structured())
    return true;
  if (max_depth == 0)
    return false;
  return std::all_of(value.begin(), value.end(), [&](const auto &child) {
    return nests_within(child, max_depth - 1);
  });
}

} // namespace lc
