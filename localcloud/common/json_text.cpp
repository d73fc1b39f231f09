#include "common/json_text.hpp"

#include <algorithm>
#include <charconv>

namespace lc {
using nlohmann::json;

namespace {

bool plain_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  });
}

template <class Number> void append_number(Number n, std::string &out) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

} // namespace

JsonText::JsonText(std::string &out)
    : out_(out),
      serializer_(nlohmann::detail::output_adapter<char, std::string>(out),
                  ' ') {}

void JsonText::text(std::string_view s) {
  if (!plain_ascii(s)) {
    serializer_.dump(json(s), false, false, 0);
    return;
  }
  out_.push_back('"');
  out_.append(s);
  out_.push_back('"');
}

void JsonText::integer(std::int64_t n) { append_number(n, out_); }

void JsonText::unsigned_integer(std::uint64_t n) { append_number(n, out_); }

void JsonText::number(double d) { serializer_.dump(json(d), false, false, 0); }

void JsonText::value(const json &v) {
  switch (v.type()) {
  case json::value_t::object: {
    out_.push_back('{');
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
  default:
    serializer_.dump(v, false, false, 0);
  }
}

} // namespace lc
