/*
 * Converts plain JSON into a typed form, where a value is an object whose single key names its
 * kind, and back again. In each direction the value function and the fields function call each
 * other to walk nested objects and arrays, so recursion goes as deep as the input. Reading is
 * lenient: an unknown kind or a scalar of the wrong type becomes null.
 */
#include "store/typed_value.hpp"

#include <charconv>
#include <cstdio>

#include "common/clock.hpp"

namespace lc::store {
using nlohmann::json;

namespace {
// {kind: value}, built without the initializer-list detour (the live boards
// convert thousands of values every few seconds).
json tagged(const char *kind, json value) {
  json out(json::value_t::object);
  // get_ref reaches the underlying map, so the value is moved in and a large nested one is not
  // copied.
  out.get_ref<json::object_t &>().emplace(kind, std::move(value));
  return out;
}
} // namespace

json to_typed_value(const json &v) {
  switch (v.type()) {
  case json::value_t::null:
    return tagged("nullValue", nullptr);
  case json::value_t::boolean:
    return tagged("booleanValue", v.get<bool>());
  case json::value_t::number_integer:
    // Written as text so that the full 64 bits survive readers that hold JSON numbers as doubles.
    return tagged("integerValue", std::to_string(v.get<std::int64_t>()));
  case json::value_t::number_unsigned:
    return tagged("integerValue", std::to_string(v.get<std::uint64_t>()));
  case json::value_t::number_float:
    return tagged("doubleValue", v.get<double>());
  case json::value_t::string:
    return tagged("stringValue", v.get<std::string>());
  case json::value_t::array: {
    json values(json::value_t::array);
    auto &items = values.get_ref<json::array_t &>();
    items.reserve(v.size());
    for (const auto &item : v)
      items.push_back(to_typed_value(item));
    return tagged("arrayValue", tagged("values", std::move(values)));
  }
  case json::value_t::object:
    return tagged("mapValue", tagged("fields", to_typed_fields(v)));
  // Binary and discarded values have no kind of their own here and are written as null.
  default:
    return tagged("nullValue", nullptr);
  }
}

json to_typed_fields(const json &plain) {
  json fields(json::value_t::object);
  auto &out = fields.get_ref<json::object_t &>();
  // Keys arrive in order, so each one goes to the end of the map.
  if (plain.is_object())
    for (const auto &[k, v] : plain.items())
      out.emplace_hint(out.end(), k, to_typed_value(v));
  return fields;
}

json from_typed_value(const json &t) {
  if (!t.is_object() || t.empty())
    return nullptr;
  // Only the first key is looked at, since a typed value is expected to have exactly one.
  const auto first = t.begin();
  const std::string &kind = first.key();
  const json &v = first.value();
  if (kind == "stringValue" || kind == "timestampValue" ||
      kind == "bytesValue" || kind == "referenceValue")
    return v.is_string() ? v : json(nullptr);
  if (kind == "booleanValue")
    return v.is_boolean() ? v : json(nullptr);
  if (kind == "integerValue") {
    // A bare number is accepted as well as the text that to_typed_value writes.
    if (v.is_number_integer())
      return v;
    if (!v.is_string())
      return nullptr;
    const auto s = v.get<std::string>();
    std::int64_t n = 0;
    // The whole text must be a number: "12x" stops at the x and gives null, as does a value too
    // large for 64 signed bits.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc{} && p == s.data() + s.size() ? json(n)
                                                         : json(nullptr);
  }
  if (kind == "doubleValue") {
    if (v.is_number())
      return v;
    return nullptr; // "NaN"/"Infinity" have no plain JSON form
  }
  if (kind == "mapValue")
    return from_typed_fields(v.value("fields", json::object()));
  if (kind == "arrayValue") {
    json out = json::array();
    if (v.contains("values") && v["values"].is_array())
      for (const auto &item : v["values"])
        out.push_back(from_typed_value(item));
    return out;
  }
  if (kind == "geoPointValue")
    return v;
  return nullptr;
}

json from_typed_fields(const json &fields) {
  json out = json::object();
  if (fields.is_object())
    for (const auto &[k, v] : fields.items())
      out[k] = from_typed_value(v);
  return out;
}

json timestamp_value(std::int64_t epoch_us) {
  std::string ms = format_rfc3339(epoch_us / 1000); // "...SS.mmmZ"
  char micros[8];
  // Supplies the three digits that dividing by 1000 cut off: 1234567 µs is 1234 ms with 567 left
  // over, so "01.234Z" becomes "01.234567Z". Without the padding a remainder of 7 would read as
  // 700.
  std::snprintf(micros, sizeof micros, "%03d",
                static_cast<int>(((epoch_us % 1000) + 1000) % 1000));
  // size() - 1 is the position of the closing Z, so the digits land just before it.
  ms.insert(ms.size() - 1, micros);
  return {{"timestampValue", ms}};
}

} // namespace lc::store
