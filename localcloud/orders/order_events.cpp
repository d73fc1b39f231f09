/*
 * Makes ids whose zero-padded digits let text order follow time; engine ids turn milliseconds into
 * microseconds, so 5 ms becomes 0000000000005000-00 before kind and segment.
 */
#include "orders/order_events.hpp"

#include <cstdio>

namespace lc::orders {

std::string event_id(std::int64_t commit_time_us, int place) {
  char id[40];
  std::snprintf(id, sizeof id, "%016lld-%02d",
                static_cast<long long>(commit_time_us), place);
  return id;
}

std::string engine_event_id(std::int64_t ts_ms, const std::string &kind,
                            const std::string &segment) {
  return event_id(ts_ms * 1000, 0) + "-" + kind + "-" + segment;
}

} // namespace lc::orders
