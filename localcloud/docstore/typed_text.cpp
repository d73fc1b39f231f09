/*
 * Appends typed values to a string piece by piece, with JsonText doing the escaping and number
 * printing into that same string. A stack of flags, one per open map, decides where commas go.
 * Calls must nest properly: a key before each value, an end_map() for each begin_map(), and one
 * finish() at the end.
 */
#include "docstore/typed_text.hpp"

namespace lc::docstore {

TypedText::TypedText(std::string &out) : out_(out), json_(out) {
  out_.clear();
  out_.push_back('{');
  first_.push_back(true);
}

TypedText &TypedText::key(std::string_view name) {
  // Only the innermost map's flag matters. A nested map pushes its own, so the outer one is intact
  // when the nested one closes.
  if (!first_.back())
    out_.push_back(',');
  first_.back() = false;
  json_.text(name);
  out_.push_back(':');
  return *this;
}

void TypedText::text(std::string_view s) {
  out_.append(R"({"stringValue":)");
  json_.text(s);
  out_.push_back('}');
}

void TypedText::integer(std::int64_t n) {
  out_.append(R"({"integerValue":")");
  json_.integer(n);
  out_.append(R"("})");
}

void TypedText::number(double d) {
  out_.append(R"({"doubleValue":)");
  // The same test double_value() uses, so both writers pick text for the same numbers.
  if (const char *form = double_text_form(d))
    json_.text(form);
  else
    json_.number(d);
  out_.push_back('}');
}

void TypedText::boolean(bool b) {
  out_.append(b ? R"({"booleanValue":true})" : R"({"booleanValue":false})");
}

void TypedText::null() { out_.append(R"({"nullValue":"NULL_VALUE"})"); }

void TypedText::typed(const json &value) { json_.value(value); }

void TypedText::plain(const json &value) {
  switch (value.type()) {
  case json::value_t::null:
    null();
    return;
  case json::value_t::boolean:
    boolean(value.get<bool>());
    return;
  case json::value_t::number_integer:
    integer(value.get<std::int64_t>());
    return;
  case json::value_t::number_float:
    number(value.get<double>());
    return;
  case json::value_t::string:
    text(value.get_ref<const std::string &>());
    return;
  case json::value_t::object:
    begin_map();
    for (const auto &[k, v] : value.items())
      key(k).plain(v);
    end_map();
    return;
  // Non-negative integers read by the JSON parser have the unsigned type, so small ones such as 22
  // land here too; to_typed turns them into an integerValue.
  default: // arrays, and integers past the signed range
    typed(to_typed(value));
  }
}

void TypedText::begin_map() {
  out_.append(R"({"mapValue":{"fields":{)");
  first_.push_back(true);
}

void TypedText::end_map() {
  // Closes the fields object, the mapValue object and the tagged value around them.
  out_.append("}}}");
  first_.pop_back();
}

void TypedText::finish() {
  out_.push_back('}');
  // Pops the outermost flag, after which key() has no level to work on; only the constructor opens
  // one.
  first_.pop_back();
}

} // namespace lc::docstore
