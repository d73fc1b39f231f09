#pragma once
// A typed field map written straight as its stored text, for a document
// rewritten far more often than it is read: no value tree is built or freed.
// The text parses to the fields the value helpers build (string_value,
// integer_value, double_value, null_value, map_value); write the keys of each
// map in ascending order and it is also the text the store writes for them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.hpp"
#include "docstore/values.hpp"

namespace lc::docstore {

class TypedText {
public:
  // Starts the field map in `out` (cleared).
  explicit TypedText(std::string &out);

  // Each value follows its key.
  TypedText &key(std::string_view name);
  void text(std::string_view s);
  void integer(std::int64_t n);
  void number(double d);
  void boolean(bool b);
  void null();
  void typed(const json &value); // a value already in its typed form
  // A plain value in its typed form, as to_typed() makes it, without the
  // typed tree built.
  void plain(const json &value);
  // A map value: keys and values until end_map().
  void begin_map();
  void end_map();

  // Closes the field map; the text is whole in `out`.
  void finish();

private:
  std::string &out_;
  JsonText json_;
  std::vector<bool> first_; // per open map: no key written yet
};

} // namespace lc::docstore
