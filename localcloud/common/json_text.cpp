/*
 * Appends JSON text to the caller's string, matching the library's dump() byte for byte. value()
 * walks a value recursively and hands each leaf to the writer for its type. Each writer has a
 * short path for common cases and falls back to dump() for the rest.
 */
#include "common/json_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lc {
using nlohmann::json;

namespace {

bool plain_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  });
}

// 24 characters are enough: the longest 64-bit integers take 20, sign included.
template <class Number> void append_number(Number n, std::string &out) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

} // namespace

void JsonText::text(std::string_view s) {
  // Text that is not valid UTF-8 also takes this path, where dump() throws before anything is
  // appended.
  if (!plain_ascii(s)) {
    out_ += json(s).dump();
    return;
  }
  out_.push_back('"');
  out_.append(s);
  out_.push_back('"');
}

void JsonText::integer(std::int64_t n) { append_number(n, out_); }

void JsonText::unsigned_integer(std::uint64_t n) { append_number(n, out_); }

void JsonText::number(double d) {
  // The library's text for a whole number below 10^15 is its digits and ".0"
  // (no shorter text reads back as it, and that short it writes no exponent).
  // Its writer is set up anew for every dump, which costs more than a number.
  const bool negative_zero = d == 0 && std::signbit(d);
  // 24000.0 becomes "24000.0". Negative zero would lose its sign in the integer cast, and NaN
  // fails the comparison, so both go to dump().
  if (std::abs(d) < 1e15 && d == std::trunc(d) && !negative_zero) {
    append_number(static_cast<std::int64_t>(d), out_);
    out_.append(".0");
    return;
  }
  out_ += json(d).dump();
}

void JsonText::value(const json &v) {
  switch (v.type()) {
  case json::value_t::object: {
    out_.push_back('{');
    // Empty before the first item and a comma afterwards, so no separator trails.
    const char *comma = "";
    for (const auto &[key, item] : v.get_ref<const json::object_t &>()) {
      out_ += comma;
      comma = ",";
      text(key);
      out_.push_back(':');
      value(item);
    }
    out_.push_back('}');
    return;
  }
  case json::value_t::array: {
    out_.push_back('[');
    const char *comma = "";
    for (const json &item : v.get_ref<const json::array_t &>()) {
      out_ += comma;
      comma = ",";
      value(item);
    }
    out_.push_back(']');
    return;
  }
  case json::value_t::string:
    text(v.get_ref<const std::string &>());
    return;
  case json::value_t::number_integer:
    integer(v.get<std::int64_t>());
    return;
  case json::value_t::number_unsigned:
    unsigned_integer(v.get<std::uint64_t>());
    return;
  case json::value_t::number_float:
    number(v.get<double>());
    return;
  case json::value_t::boolean:
    out_.append(v.get<bool>() ? "true" : "false");
    return;
  case json::value_t::null:
    out_.append("null");
    return;
  // Binary and discarded values end here.
  default:
    out_ += v.dump();
  }
}

} // namespace lc
