#pragma once
// Ids of an order's activity lines: they sort by the time they were written.
#include <cstdint>
#include <string>

namespace lc::orders {

// The batch's commit time (strictly increasing, even within one millisecond),
// then the line's place in the batch.
std::string event_id(std::int64_t commit_time_us, int place);

// The engine's own lines are named by the moment they tell of (in the same
// microseconds, so they sort among the others), what happened and the
// segment: counting the same minutes again after a restart rewrites them.
std::string engine_event_id(std::int64_t ts_ms, const std::string &kind,
                            const std::string &segment);

// What the engine writes as `by` of its own lines.
inline constexpr const char *kEngineActor = "engine";

} // namespace lc::orders
