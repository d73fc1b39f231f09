#pragma once
// The ordersCRUD actions, each applied inside one document batch: the
// function answers callers with them, the demo seed fills the demo's orders.
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "server/http_types.hpp"

namespace lc::store {
class DocumentBatch;
class Store;
} // namespace lc::store

namespace lc::functions {

// An action refused with its status, sentence and any further fields of the
// answer (the conflicts of a machine on another order).
struct OrderRefused : std::runtime_error {
  OrderRefused(server::http::status s, const std::string &sentence,
               nlohmann::json more = nlohmann::json::object())
      : std::runtime_error(sentence), code(s), extra(std::move(more)) {}
  server::http::status code;
  nlohmann::json extra;
};

// `action` with the request body `input`, by `by` at `now_ms`; answers what
// the caller is told. Throws OrderRefused or orders::BadOrderInput, and the
// batch then writes nothing. The machines' panels are the caller's to check.
nlohmann::json apply_order_action(store::DocumentBatch &b,
                                  const std::string &factory_id,
                                  const std::string &by, std::int64_t now_ms,
                                  const std::string &action,
                                  const nlohmann::json &input);

// The demo's orders, on the first start of a data folder: one counting on
// four machines for three days, one paused, one completed.
void seed_demo_orders(store::Store &store, const nlohmann::json &factory_file,
                      const std::string &by, std::int64_t now_ms);

} // namespace lc::functions
