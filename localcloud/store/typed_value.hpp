#pragma once
// Conversion between plain JSON and the typed value encoding the documents are
// kept in. Plain integers become integerValue (as text), other numbers
// doubleValue, strings stringValue, objects mapValue, arrays arrayValue.
// Reading back turns timestampValue into its RFC 3339 text and bytesValue into
// its base64 text.
#include <cstdint>
#include <nlohmann/json.hpp>

namespace lc::store {

nlohmann::json to_typed_value(const nlohmann::json &plain);
nlohmann::json from_typed_value(const nlohmann::json &typed);
// Object of plain values <-> typed field map.
nlohmann::json to_typed_fields(const nlohmann::json &plain_object);
nlohmann::json from_typed_fields(const nlohmann::json &fields);
// {"timestampValue": "..."} for epoch microseconds.
nlohmann::json timestamp_value(std::int64_t epoch_us);

} // namespace lc::store
