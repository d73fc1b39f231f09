/*
 * Converts between three shapes of a document value: what a client sends, the one typed form that
 * is stored, and plain JSON. Client input goes through normalize_value, which throws on a bad
 * shape, while server code uses to_typed; both end in the same stored form. Reading back with
 * to_plain is lenient and turns what it can't read into null. compare_values gives a total order
 * by ranking the kind first and then the content, and all of them rest on kind_of, which reads the
 * single key that tags a value.
 */
#include "docstore/values.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/clock.hpp"
#include "common/crypto.hpp"
#include "docstore/paths.hpp"
#include "docstore/status.hpp"

namespace lc::docstore {

namespace {

// Reduces any difference or string comparison result to -1, 0 or 1. NaN is neither above nor below
// zero and gives 0.
int sign(long double v) { return (v > 0) - (v < 0); }

// An empty result means "not a value": neither null nor an object with exactly one key. The name
// is not checked here, so an unknown kind is returned as it is.
std::string kind_of(const json &v) {
  if (v.is_null())
    return "nullValue";
  if (!v.is_object() || v.size() != 1)
    return {};
  return v.begin().key();
}

// A vector is stored as an ordinary map whose "__type__" field is the string "__vector__".
bool is_vector(const json &v) {
  if (kind_of(v) != "mapValue")
    return false;
  const json &fields = v["mapValue"].value("fields", json::object());
  auto t = fields.find("__type__");
  return t != fields.end() && t->is_object() &&
         t->value("stringValue", "") == "__vector__";
}

// Whole numbers beyond int64 were once stored as integerValue text; they read
// as the nearest double.
std::optional<double> wide_integer_of(const json &v) {
  if (kind_of(v) != "integerValue" || !v["integerValue"].is_string())
    return std::nullopt;
  const std::string &s = v["integerValue"].get_ref<const std::string &>();
  const std::size_t first_digit = !s.empty() && s[0] == '-';
  if (s.size() == first_digit ||
      s.find_first_not_of("0123456789", first_digit) != std::string::npos)
    return std::nullopt;
  return std::strtod(s.c_str(), nullptr);
}

// Integers are tried first. Where long double has a 64-bit mantissa, an int64 converts without
// loss and 2^53 + 1 stays distinct from the double 2^53.
long double number_of(const json &v) {
  if (auto i = integer_of(v))
    return static_cast<long double>(*i);
  if (auto d = double_of(v))
    return static_cast<long double>(*d);
  return wide_integer_of(v).value_or(std::numeric_limits<double>::quiet_NaN());
}

// {kind: value}, built without the initializer-list detour (the live boards
// convert thousands of values every few seconds).
json tagged(const char *kind, json value) {
  json out(json::value_t::object);
  out.get_ref<json::object_t &>().emplace(kind, std::move(value));
  return out;
}

int compare_numbers(const json &a, const json &b) {
  bool an = is_na_n_value(a), bn = is_na_n_value(b);
  // NaN ranks below all other numbers: if only a is NaN this is 0 - 1 = -1, and if both are it is
  // 0.
  if (an || bn)
    return bn - an;
  auto ia = integer_of(a), ib = integer_of(b);
  // Two integers are compared as integers, with no subtraction that could overflow and no
  // rounding.
  if (ia && ib)
    return (*ia > *ib) - (*ia < *ib);
  // Two equal infinities subtract to NaN, which sign() turns into 0, so they still count as equal.
  return sign(number_of(a) - number_of(b));
}

// Reads either RFC 3339 text or an object with seconds and nanos, in which a missing member counts
// as 0. Text that doesn't parse gives a default Timestamp instead of an error.
Timestamp timestamp_of(const json &v) {
  const json &t = v["timestampValue"];
  if (t.is_string()) {
    if (auto ts = parse_timestamp(t.get<std::string>()))
      return *ts;
    return {};
  }
  if (t.is_object())
    return Timestamp{t.value("seconds", std::int64_t{0}), t.value("nanos", 0)};
  return {};
}

// Walks both maps in key order and compares key, then value, at each step, so {a: 1} < {a: 2} <
// {b: 0}. If one map runs out first with all entries equal, the shorter one is lower.
int compare_maps(const json &a, const json &b) {
  // A named object, because the references below may be bound to it and must stay valid to the end
  // of the function.
  const json empty = json::object();
  const json &fa =
      a["mapValue"].contains("fields") ? a["mapValue"]["fields"] : empty;
  const json &fb =
      b["mapValue"].contains("fields") ? b["mapValue"]["fields"] : empty;
  auto ia = fa.begin(), ib = fb.begin();
  for (; ia != fa.end() && ib != fb.end(); ++ia, ++ib) {
    if (int c = sign(ia.key().compare(ib.key())))
      return c;
    if (int c = compare_values(ia.value(), ib.value()))
      return c;
  }
  return (ia != fa.end()) - (ib != fb.end());
}

// Element by element, with length only as the tie-break: [1] < [1, 0] < [2].
int compare_arrays(const json &ea, const json &eb) {
  const std::size_t n = std::min(ea.size(), eb.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (int c = compare_values(ea[i], eb[i]))
      return c;
  }
  return (ea.size() > n) - (eb.size() > n);
}

const json &vector_elements(const json &v) {
  return array_elements(v["mapValue"]["fields"]["value"]);
}

} // namespace

Micros to_micros(const Timestamp &ts) {
  // Drops what is finer than a microsecond: 1999 nanoseconds become 1 microsecond.
  return ts.seconds * 1000000 + ts.nanos / 1000;
}

std::string format_timestamp(Micros micros) {
  std::int64_t secs = micros / 1000000;
  std::int64_t frac = micros % 1000000;
  // Division truncates toward zero, so times before 1970 leave a negative remainder. For -1
  // microsecond, secs is 0 and frac is -1; borrowing a second gives -1 and 999999, which prints as
  // 23:59:59.999999 on the last day of 1969.
  if (frac < 0) {
    frac += 1000000;
    secs -= 1;
  }
  using namespace std::chrono;
  sys_seconds tp{seconds(secs)};
  // Rounds down and not toward zero, so that the time of day left over is never negative.
  auto days = floor<std::chrono::days>(tp);
  year_month_day ymd{days};
  hh_mm_ss hms{tp - days};
  char buf[48];
  // Six digits of microseconds and three fixed zeros give the text nine digits. The constant width
  // lets texts within four-digit years sort in time order.
  std::snprintf(
      buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%06lld000Z",
      static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
      static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
      static_cast<int>(hms.minutes().count()),
      static_cast<int>(hms.seconds().count()), static_cast<long long>(frac));
  return buf;
}

std::optional<Timestamp> parse_timestamp(std::string_view s) {
  const auto t = parse_rfc3339_time(s);
  // A stored time has nanoseconds, no finer.
  if (!t || t->fraction_digits > 9)
    return std::nullopt;
  return Timestamp{t->seconds, t->nanos};
}

json timestamp_value(Micros micros) {
  return json{{"timestampValue", format_timestamp(micros)}};
}
json string_value(std::string_view text) {
  return tagged("stringValue", std::string(text));
}
json integer_value(std::int64_t n) {
  return tagged("integerValue", std::to_string(n));
}
// Gives the text for a double that a JSON number can't carry, or whose sign might get lost, and
// null when a plain number will do. TypedText::number asks here too, which keeps the two writers
// in step.
const char *double_text_form(double d) {
  if (std::isnan(d))
    return "NaN";
  if (std::isinf(d))
    return d > 0 ? "Infinity" : "-Infinity";
  if (d == 0 && std::signbit(d))
    return "-0";
  return nullptr;
}
json double_value(double d) {
  if (const char *text = double_text_form(d))
    return tagged("doubleValue", text);
  return tagged("doubleValue", d);
}
json null_value() { return tagged("nullValue", "NULL_VALUE"); }
// The fields must already be typed; nothing is converted or checked here.
json map_value(json fields) {
  return tagged("mapValue", tagged("fields", std::move(fields)));
}

// The rank of a value's kind in the sort order. Integers and doubles share a rank so that they
// compare by number, and a vector ranks just below other maps although both are stored as
// mapValue. Anything unknown goes last.
int type_order(const json &v) {
  const std::string k = kind_of(v);
  if (k == "nullValue")
    return 0;
  if (k == "booleanValue")
    return 1;
  if (k == "integerValue" || k == "doubleValue")
    return 2;
  if (k == "timestampValue")
    return 3;
  if (k == "stringValue")
    return 4;
  if (k == "bytesValue")
    return 5;
  if (k == "referenceValue")
    return 6;
  if (k == "geoPointValue")
    return 7;
  if (k == "arrayValue")
    return 8;
  if (k == "mapValue")
    return is_vector(v) ? 9 : 10;
  return 11;
}

// Gives a negative, zero or positive result. Different ranks settle it without a look at the
// content. Within a rank the payload is expected to have the shape normalize_value lets through:
// for booleans, strings, bytes and references, the JSON library throws on another type. Two values
// of unknown kind count as equal.
int compare_values(const json &a, const json &b) {
  const int ta = type_order(a), tb = type_order(b);
  if (ta != tb)
    return (ta > tb) - (ta < tb);
  switch (ta) {
  case 0:
    return 0;
  case 1:
    return static_cast<int>(a["booleanValue"].get<bool>()) -
           static_cast<int>(b["booleanValue"].get<bool>());
  case 2:
    return compare_numbers(a, b);
  case 3: {
    auto x = timestamp_of(a), y = timestamp_of(b);
    return (x > y) - (x < y);
  }
  case 4:
    // Compares the UTF-8 bytes as unsigned, which is also code point order, so "é" (c3 a9) comes
    // after every ASCII letter.
    return sign(a["stringValue"].get_ref<const std::string &>().compare(
        b["stringValue"].get_ref<const std::string &>()));
  case 5:
    // Bytes are not checked when written, so whatever text was stored reads.
    return sign(
        crypto::base64_decode_lenient(a["bytesValue"].get<std::string>())
            .compare(crypto::base64_decode_lenient(
                b["bytesValue"].get<std::string>())));
  case 6: {
    // Split first, so that paths are compared as lists of segments and the slash plays no part as
    // a character.
    auto pa = split_path(a["referenceValue"].get<std::string>());
    auto pb = split_path(b["referenceValue"].get<std::string>());
    return compare_paths(pa, pb);
  }
  case 7: {
    const json &ga = a["geoPointValue"];
    const json &gb = b["geoPointValue"];
    // Latitude decides, longitude breaks the tie, and a missing coordinate counts as 0.
    if (int c = sign(ga.value("latitude", 0.0) - gb.value("latitude", 0.0)))
      return c;
    return sign(ga.value("longitude", 0.0) - gb.value("longitude", 0.0));
  }
  case 8:
    return compare_arrays(array_elements(a), array_elements(b));
  case 9: {
    const json &ea = vector_elements(a);
    const json &eb = vector_elements(b);
    // Vectors, unlike arrays, order by length first: [9, 9] comes before [0, 0, 0].
    if (ea.size() != eb.size())
      return (ea.size() > eb.size()) - (ea.size() < eb.size());
    return compare_arrays(ea, eb);
  }
  case 10:
    return compare_maps(a, b);
  }
  return 0;
}

bool is_na_n_value(const json &v) {
  if (kind_of(v) != "doubleValue")
    return false;
  auto d = double_of(v);
  return d && std::isnan(*d);
}

bool is_null_value(const json &v) { return kind_of(v) == "nullValue"; }
bool is_array_value(const json &v) { return kind_of(v) == "arrayValue"; }

// Answers a reference into v, so v must outlive its use. The empty list is static for the same
// reason: it can be returned for a value that isn't an array or has no list of values.
const json &array_elements(const json &v) {
  static const json empty = json::array();
  if (!is_array_value(v))
    return empty;
  auto it = v["arrayValue"].find("values");
  return it == v["arrayValue"].end() || !it->is_array() ? empty : *it;
}

std::optional<std::int64_t> integer_of(const json &v) {
  if (kind_of(v) != "integerValue")
    return std::nullopt;
  const json &n = v["integerValue"];
  if (n.is_number_integer())
    return n.get<std::int64_t>();
  if (n.is_string()) {
    try {
      std::size_t used = 0;
      const std::string &s = n.get_ref<const std::string &>();
      // stoll stops at the first character it can't use, so the length check is what refuses "1.5"
      // and "12x". It throws on text without a number and on overflow, and both end as "no
      // integer". Leading blanks and a plus sign pass: "+7" reads as 7.
      long long x = std::stoll(s, &used);
      if (used == s.size())
        return x;
    } catch (const std::exception &) {
    }
  }
  return std::nullopt;
}

std::optional<double> double_of(const json &v) {
  if (kind_of(v) != "doubleValue")
    return std::nullopt;
  const json &n = v["doubleValue"];
  if (n.is_number())
    return n.get<double>();
  if (n.is_string()) {
    const std::string &s = n.get_ref<const std::string &>();
    // The names that double_text_form writes are matched exactly before the general parse. Other
    // text must be a number to its last character, and one out of range such as "1e999" gives
    // nothing.
    if (s == "NaN")
      return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity")
      return std::numeric_limits<double>::infinity();
    if (s == "-Infinity")
      return -std::numeric_limits<double>::infinity();
    if (s == "-0")
      return -0.0;
    try {
      std::size_t used = 0;
      double x = std::stod(s, &used);
      if (used == s.size())
        return x;
    } catch (const std::exception &) {
    }
  }
  return std::nullopt;
}

// Brings a client's value to its stored form, or throws an InvalidArgument RpcError. Arrays and
// maps are handled recursively, so one bad value deep inside refuses the whole.
json normalize_value(const json &v) {
  auto bad = [](const std::string &why) {
    return RpcError(Code::InvalidArgument, "Invalid value: " + why + ".");
  };
  const std::string k = kind_of(v);
  if (k.empty())
    throw bad("a value must have exactly one kind");
  // Must come before the payload is read below: a bare null has the kind nullValue but no entry to
  // take a payload from.
  if (k == "nullValue")
    return null_value();
  const json &x = v.begin().value();
  if (k == "booleanValue") {
    if (!x.is_boolean())
      throw bad("booleanValue must be true or false");
    return v;
  }
  if (k == "integerValue") {
    auto n = integer_of(v);
    if (!n)
      throw bad("integerValue must be a whole number");
    // Printed afresh from the number, so 42, "42" and "042" are all stored as "42".
    return integer_value(*n);
  }
  if (k == "doubleValue") {
    auto d = double_of(v);
    if (!d)
      throw bad("doubleValue must be a number");
    return double_value(*d);
  }
  if (k == "timestampValue") {
    if (x.is_string()) {
      auto ts = parse_timestamp(x.get<std::string>());
      if (!ts)
        throw bad("timestampValue must be an RFC 3339 time");
      // Stored times are cut to microseconds: a fraction of .1234567 is kept as .123456000.
      Micros m = to_micros(*ts);
      return timestamp_value(m);
    }
    if (x.is_object())
      return timestamp_value(to_micros(timestamp_of(v)));
    throw bad("timestampValue must be an RFC 3339 time");
  }
  if (k == "stringValue" || k == "bytesValue" || k == "referenceValue") {
    if (!x.is_string())
      throw bad(k + " must be a text");
    // Only the type is checked. Base64 text stays as the client spelled it, which is why
    // comparison has to decode it.
    return v;
  }
  if (k == "geoPointValue") {
    if (!x.is_object())
      throw bad("geoPointValue must be an object");
    // Rebuilt from the two coordinates alone, so other members are dropped and a missing
    // coordinate is stored as 0.
    return json{{"geoPointValue",
                 {{"latitude", x.value("latitude", 0.0)},
                  {"longitude", x.value("longitude", 0.0)}}}};
  }
  if (k == "arrayValue") {
    json values = json::array();
    if (x.is_object() && x.contains("values")) {
      if (!x["values"].is_array())
        throw bad("arrayValue.values must be a list");
      for (const auto &e : x["values"])
        values.push_back(normalize_value(e));
    }
    return json{{"arrayValue", {{"values", values}}}};
  }
  if (k == "mapValue") {
    // A map without fields is an empty map, just as null fields are in normalize_fields.
    json fields = x.is_object() && x.contains("fields")
                      ? normalize_fields(x["fields"])
                      : json::object();
    return json{{"mapValue", {{"fields", fields}}}};
  }
  throw bad("unknown kind " + k);
}

// Null stands for no fields at all; anything else that isn't an object is refused.
json normalize_fields(const json &fields) {
  if (fields.is_null())
    return json::object();
  if (!fields.is_object())
    throw RpcError(Code::InvalidArgument,
                   "Invalid value: fields must be an object.");
  json out = json::object();
  for (auto it = fields.begin(); it != fields.end(); ++it)
    out[it.key()] = normalize_value(it.value());
  return out;
}

// The server's counterpart to normalize_value. It can't fail on shape, since each JSON type has a
// typed form; what is left over, null included, becomes the null value. Plain text always turns
// into a stringValue, even when it looks like a time.
json to_typed(const json &plain) {
  switch (plain.type()) {
  case json::value_t::boolean:
    return tagged("booleanValue", plain.get<bool>());
  case json::value_t::number_integer:
    return integer_value(plain.get<std::int64_t>());
  case json::value_t::number_unsigned: {
    const auto u = plain.get<std::uint64_t>();
    // An int64 can't hold these, so they become the nearest double: 10000000000000000000 is stored
    // as 1e19. No special text form is needed, as such a number is finite and positive.
    if (u >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return tagged("doubleValue", static_cast<double>(u));
    return integer_value(static_cast<std::int64_t>(u));
  }
  case json::value_t::number_float:
    return double_value(plain.get<double>());
  case json::value_t::string:
    return tagged("stringValue", plain.get<std::string>());
  case json::value_t::array: {
    json values(json::value_t::array);
    auto &items = values.get_ref<json::array_t &>();
    items.reserve(plain.size());
    for (const auto &item : plain)
      items.push_back(to_typed(item));
    return tagged("arrayValue", tagged("values", std::move(values)));
  }
  case json::value_t::object:
    return map_value(fields_from_plain(plain));
  default:
    return null_value();
  }
}

// The inner loop of to_typed for objects. Anything other than an object gives an empty map instead
// of an error.
json fields_from_plain(const json &object) {
  json fields(json::value_t::object);
  auto &out = fields.get_ref<json::object_t &>();
  // Keys arrive in order, so each one goes to the end of the map.
  if (object.is_object())
    for (const auto &[k, v] : object.items())
      out.emplace_hint(out.end(), k, to_typed(v));
  return fields;
}

// Undoes to_typed for values made from plain JSON, apart from integers above INT64_MAX, which come
// back as doubles. Kinds that plain JSON lacks lose their tag: times, bytes and references all
// become text.
json to_plain(const json &v) {
  const std::string k = kind_of(v);
  // A value of the wrong shape reads as null.
  if (k == "integerValue") {
    if (auto n = integer_of(v))
      return *n;
    if (auto wide = wide_integer_of(v))
      return *wide;
    return nullptr;
  }
  if (k == "doubleValue") {
    const auto d = double_of(v);
    // NaN and the infinities have no JSON number and read as null. Negative zero is finite and
    // passes through.
    return d && std::isfinite(*d) ? json(*d) : json(nullptr);
  }
  if (k == "booleanValue")
    return v["booleanValue"].is_boolean() ? v["booleanValue"] : json(nullptr);
  if (k == "timestampValue")
    return format_timestamp(to_micros(timestamp_of(v)));
  if (k == "stringValue" || k == "bytesValue" || k == "referenceValue")
    return v[k].is_string() ? v[k] : json(nullptr);
  if (k == "geoPointValue")
    return v[k];
  if (k == "arrayValue") {
    json out = json::array();
    for (const auto &e : array_elements(v))
      out.push_back(to_plain(e));
    return out;
  }
  if (k == "mapValue") {
    const json &m = v["mapValue"];
    return plain_from_fields(m.is_object() ? m.value("fields", json::object())
                                           : json::object());
  }
  return nullptr;
}

// Reads each field on its own, so one that can't be read becomes null and its siblings are kept.
// Fields that aren't an object give an empty one.
json plain_from_fields(const json &fields) {
  json out = json::object();
  if (!fields.is_object())
    return out;
  for (auto it = fields.begin(); it != fields.end(); ++it)
    out[it.key()] = to_plain(it.value());
  return out;
}

std::string dump_ascii(const json &value) {
  // One line without indentation, with everything beyond ASCII escaped. Bytes that are not valid
  // UTF-8 become the replacement character; with the library's default handler they would throw.
  return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

} // namespace lc::docstore
