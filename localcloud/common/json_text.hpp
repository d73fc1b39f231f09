#pragma once
// JSON text appended to a buffer that keeps its capacity, with the library's
// own text for every value: keys, plain text and whole numbers are written
// directly (the library's writer goes through text character by character,
// most of a busy write's cost), fractions and text that needs escapes still
// go through its dump().
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lc {

class JsonText {
public:
  explicit JsonText(std::string &out) : out_(out) {}

  void value(const nlohmann::json &v);
  void text(std::string_view s);
  void integer(std::int64_t n);
  void unsigned_integer(std::uint64_t n);
  // As the library writes a double (whole ones with ".0"); not for NaN or the
  // infinities, which JSON has no number for.
  void number(double d);
  void raw(std::string_view s) { out_.append(s); }
  void raw(char c) { out_.push_back(c); }

private:
  std::string &out_;
};

} // namespace lc
