/*
 * Builds the store paths of a factory's registry documents and works out which panel served a
 * machine when. machine_segments gathers the past and current panels, sorts them by start, and
 * then cuts each at the next one's start and at the asked range.
 */
#include "functions/registry_store.hpp"

#include <algorithm>
#include <limits>

namespace lc::functions {
using nlohmann::json;

std::string registry_state_path(const std::string &f) {
  return "factory_configs/" + f + "/registry_meta/state";
}
std::string registry_machines_path(const std::string &f) {
  return "factory_configs/" + f + "/registry_meta/machines";
}

std::optional<std::vector<PanelSegment>> machine_segments(const json &doc,
                                                          const std::string &id,
                                                          std::int64_t from,
                                                          std::int64_t to) {
  // An unknown machine gives nullopt; a known one without panels in the range gives an empty list.
  if (!doc.contains("machines") || !doc["machines"].contains(id))
    return std::nullopt;
  const json &m = doc["machines"][id];
  std::vector<PanelSegment> all;
  for (const json &h : m.value("panel_history", json::array()))
    if (h.value("to_ms", 0LL) > h.value("from_ms", 0LL))
      all.push_back({h.value("gateway_uid", ""), h.value("slave_uid", ""),
                     h.value("from_ms", 0LL), h.value("to_ms", 0LL)});
  // The current panel has no end yet, so it runs to the largest time.
  if (m.contains("current_panel") && m["current_panel"].is_object()) {
    const json &c = m["current_panel"];
    all.push_back({c.value("gateway_uid", ""), c.value("slave_uid", ""),
                   c.value("since_ms", 0LL),
                   std::numeric_limits<std::int64_t>::max()});
  }
  std::sort(all.begin(), all.end(),
            [](const auto &a, const auto &b) { return a.from_ms < b.from_ms; });
  std::vector<PanelSegment> out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    PanelSegment s = all[i];
    // With stretches 0-100 and 80-max and the range 50-90, the result is 50-80 and 80-90. This
    // relies on the sort above.
    if (i + 1 < all.size())
      s.to_ms = std::min(s.to_ms, all[i + 1].from_ms);
    s.from_ms = std::max(s.from_ms, from);
    s.to_ms = std::min(s.to_ms, to);
    // A stretch without a node is dropped only now, after it has cut short the one before it.
    if (s.to_ms > s.from_ms && !s.node.empty())
      out.push_back(s);
  }
  return out;
}

} // namespace lc::functions
