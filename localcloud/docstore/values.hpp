#pragma once
// Typed field values in the store's proto3-JSON form ({"stringValue":"a"},
// {"integerValue":"1"}, ...): Firestore's cross-type ordering, time stamps, and
// conversion from and to plain JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lc::docstore {

using json = nlohmann::json;

// Times inside the document store: microseconds since the epoch (UTC).
using Micros = std::int64_t;

struct Timestamp {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;
  auto operator<=>(const Timestamp &) const = default;
};

// "2026-12-15T06:57:17.826000000Z" (always nine fraction digits).
std::string format_timestamp(Micros micros);
// RFC 3339 with 0-9 fraction digits and "Z" or a numeric offset; none when
// malformed or for a day the calendar does not have.
std::optional<Timestamp> parse_timestamp(std::string_view text);
Micros to_micros(const Timestamp &ts);

json timestamp_value(Micros micros);
json string_value(std::string_view text);
json integer_value(std::int64_t n);
// NaN, the infinities and -0 in their text forms, as a client's write.
json double_value(double d);
// That text form ("NaN", "Infinity", "-Infinity", "-0"); none for the others.
const char *double_text_form(double d);
json null_value();
json map_value(json fields);

// Rank of the value's type in the cross-type order (null lowest, maps highest).
int type_order(const json &value);
// Negative, zero or positive, following Firestore's ordering of values.
int compare_values(const json &a, const json &b);
inline bool values_equal(const json &a, const json &b) {
  return compare_values(a, b) == 0;
}
bool is_na_n_value(const json &value);
bool is_null_value(const json &value);
bool is_array_value(const json &value);
// The elements of an arrayValue (empty when absent).
const json &array_elements(const json &value);
// Numeric content of an integerValue or doubleValue.
std::optional<std::int64_t> integer_of(const json &value);
std::optional<double> double_of(const json &value);

// Checks a value from a client and brings it to the canonical form (integers as
// text, null as "NULL_VALUE"); throws RpcError(InvalidArgument) on anything
// else.
json normalize_value(const json &value);
json normalize_fields(const json &fields);

// Plain JSON (as the simulator, the functions and the seeds write it) to typed
// values, in the canonical form a client's write is stored in: null as
// "NULL_VALUE", numbers with a fraction and whole numbers beyond int64 as
// doubles, objects as maps.
json to_typed(const json &plain);
json fields_from_plain(const json &object);
// Back to plain JSON: timestamps become their RFC 3339 text, bytes their base64
// text, references their name; a value of the wrong shape reads as null. Older
// stored forms ({"nullValue": null}, integer text beyond int64) still read.
json to_plain(const json &typed);
json plain_from_fields(const json &fields);

// JSON text with every non-ASCII character escaped, so its length in bytes
// equals its length in UTF-16 code units (what WebChannel chunk lengths count).
std::string dump_ascii(const json &value);

} // namespace lc::docstore
