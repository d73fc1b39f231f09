#include "common/json_input.hpp"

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

} // namespace lc
