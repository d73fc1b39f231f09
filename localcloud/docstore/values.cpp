#include "docstore/values.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "docstore/paths.hpp"
#include "docstore/status.hpp"

namespace lc::docstore {

namespace {

int sign(long double v) { return (v > 0) - (v < 0); }

std::int64_t daysFromCivil(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  return sys_days(year(y) / month(m) / day(d)).time_since_epoch().count();
}

bool digitsAt(std::string_view s, std::size_t pos, std::size_t n, int &out) {
  if (pos + n > s.size())
    return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9')
      return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

std::string kindOf(const json &v) {
  if (v.is_null())
    return "nullValue";
  if (!v.is_object() || v.size() != 1)
    return {};
  return v.begin().key();
}

bool isVector(const json &v) {
  if (kindOf(v) != "mapValue")
    return false;
  const json &fields = v["mapValue"].value("fields", json::object());
  auto t = fields.find("__type__");
  return t != fields.end() && t->is_object() &&
         t->value("stringValue", "") == "__vector__";
}

// Whole numbers beyond int64 were once stored as integerValue text; they read
// as the nearest double.
std::optional<double> wideIntegerOf(const json &v) {
  if (kindOf(v) != "integerValue" || !v["integerValue"].is_string())
    return std::nullopt;
  const std::string &s = v["integerValue"].get_ref<const std::string &>();
  const std::size_t first_digit = !s.empty() && s[0] == '-';
  if (s.size() == first_digit ||
      s.find_first_not_of("0123456789", first_digit) != std::string::npos)
    return std::nullopt;
  return std::strtod(s.c_str(), nullptr);
}

long double numberOf(const json &v) {
  if (auto i = integerOf(v))
    return static_cast<long double>(*i);
  if (auto d = doubleOf(v))
    return static_cast<long double>(*d);
  return wideIntegerOf(v).value_or(std::numeric_limits<double>::quiet_NaN());
}

// {kind: value}, built without the initializer-list detour (the live boards
// convert thousands of values every few seconds).
json tagged(const char *kind, json value) {
  json out(json::value_t::object);
  out.get_ref<json::object_t &>().emplace(kind, std::move(value));
  return out;
}

json nullValue() { return tagged("nullValue", "NULL_VALUE"); }

int compareNumbers(const json &a, const json &b) {
  bool an = isNaNValue(a), bn = isNaNValue(b);
  if (an || bn)
    return bn - an;
  auto ia = integerOf(a), ib = integerOf(b);
  if (ia && ib)
    return (*ia > *ib) - (*ia < *ib);
  return sign(numberOf(a) - numberOf(b));
}

Timestamp timestampOf(const json &v) {
  const json &t = v["timestampValue"];
  if (t.is_string()) {
    if (auto ts = parseTimestamp(t.get<std::string>()))
      return *ts;
    return {};
  }
  if (t.is_object())
    return Timestamp{t.value("seconds", std::int64_t{0}), t.value("nanos", 0)};
  return {};
}

std::string decodeBase64(std::string_view in) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z')
      return c - 'A';
    if (c >= 'a' && c <= 'z')
      return c - 'a' + 26;
    if (c >= '0' && c <= '9')
      return c - '0' + 52;
    if (c == '+' || c == '-')
      return 62;
    if (c == '/' || c == '_')
      return 63;
    return -1;
  };
  std::string out;
  int buf = 0, bits = 0;
  for (char c : in) {
    int v = val(c);
    if (v < 0)
      continue;
    buf = (buf << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buf >> bits) & 0xff);
    }
  }
  return out;
}

int compareMaps(const json &a, const json &b) {
  const json empty = json::object();
  const json &fa =
      a["mapValue"].contains("fields") ? a["mapValue"]["fields"] : empty;
  const json &fb =
      b["mapValue"].contains("fields") ? b["mapValue"]["fields"] : empty;
  auto ia = fa.begin(), ib = fb.begin();
  for (; ia != fa.end() && ib != fb.end(); ++ia, ++ib) {
    if (int c = sign(ia.key().compare(ib.key())))
      return c;
    if (int c = compareValues(ia.value(), ib.value()))
      return c;
  }
  return (ia != fa.end()) - (ib != fb.end());
}

int compareArrays(const json &ea, const json &eb) {
  const std::size_t n = std::min(ea.size(), eb.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (int c = compareValues(ea[i], eb[i]))
      return c;
  }
  return (ea.size() > n) - (eb.size() > n);
}

const json &vectorElements(const json &v) {
  return arrayElements(v["mapValue"]["fields"]["value"]);
}

} // namespace

Micros toMicros(const Timestamp &ts) {
  return ts.seconds * 1000000 + ts.nanos / 1000;
}

std::string formatTimestamp(Micros micros) {
  std::int64_t secs = micros / 1000000;
  std::int64_t frac = micros % 1000000;
  if (frac < 0) {
    frac += 1000000;
    secs -= 1;
  }
  using namespace std::chrono;
  sys_seconds tp{seconds(secs)};
  auto days = floor<std::chrono::days>(tp);
  year_month_day ymd{days};
  hh_mm_ss hms{tp - days};
  char buf[48];
  std::snprintf(
      buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%06lld000Z",
      static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
      static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
      static_cast<int>(hms.minutes().count()),
      static_cast<int>(hms.seconds().count()), static_cast<long long>(frac));
  return buf;
}

std::optional<Timestamp> parseTimestamp(std::string_view s) {
  int y, mo, d, h, mi, se;
  if (!digitsAt(s, 0, 4, y) || s.size() < 20 || s[4] != '-' ||
      !digitsAt(s, 5, 2, mo) || s[7] != '-' || !digitsAt(s, 8, 2, d) ||
      (s[10] != 'T' && s[10] != 't') || !digitsAt(s, 11, 2, h) ||
      s[13] != ':' || !digitsAt(s, 14, 2, mi) || s[16] != ':' ||
      !digitsAt(s, 17, 2, se))
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60)
    return std::nullopt;
  std::size_t pos = 19;
  std::int32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    int count = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (++count > 9)
        return std::nullopt;
      nanos = nanos * 10 + (s[pos] - '0');
      ++pos;
    }
    if (count == 0)
      return std::nullopt;
    for (int i = count; i < 9; ++i)
      nanos *= 10;
  }
  std::int64_t offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    if (!digitsAt(s, pos + 1, 2, oh) || pos + 3 >= s.size() ||
        s[pos + 3] != ':' || !digitsAt(s, pos + 4, 2, om))
      return std::nullopt;
    offset = (s[pos] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size())
    return std::nullopt;
  std::int64_t secs =
      daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se - offset;
  return Timestamp{secs, nanos};
}

json timestampValue(Micros micros) {
  return json{{"timestampValue", formatTimestamp(micros)}};
}
json stringValue(std::string_view text) {
  return json{{"stringValue", std::string(text)}};
}
json integerValue(std::int64_t n) {
  return json{{"integerValue", std::to_string(n)}};
}

int typeOrder(const json &v) {
  const std::string k = kindOf(v);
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
    return isVector(v) ? 9 : 10;
  return 11;
}

int compareValues(const json &a, const json &b) {
  const int ta = typeOrder(a), tb = typeOrder(b);
  if (ta != tb)
    return (ta > tb) - (ta < tb);
  switch (ta) {
  case 0:
    return 0;
  case 1:
    return static_cast<int>(a["booleanValue"].get<bool>()) -
           static_cast<int>(b["booleanValue"].get<bool>());
  case 2:
    return compareNumbers(a, b);
  case 3: {
    auto x = timestampOf(a), y = timestampOf(b);
    return (x > y) - (x < y);
  }
  case 4:
    return sign(a["stringValue"].get_ref<const std::string &>().compare(
        b["stringValue"].get_ref<const std::string &>()));
  case 5:
    return sign(decodeBase64(a["bytesValue"].get<std::string>())
                    .compare(decodeBase64(b["bytesValue"].get<std::string>())));
  case 6: {
    auto pa = splitPath(a["referenceValue"].get<std::string>());
    auto pb = splitPath(b["referenceValue"].get<std::string>());
    return comparePaths(pa, pb);
  }
  case 7: {
    const json &ga = a["geoPointValue"];
    const json &gb = b["geoPointValue"];
    if (int c = sign(ga.value("latitude", 0.0) - gb.value("latitude", 0.0)))
      return c;
    return sign(ga.value("longitude", 0.0) - gb.value("longitude", 0.0));
  }
  case 8:
    return compareArrays(arrayElements(a), arrayElements(b));
  case 9: {
    const json &ea = vectorElements(a);
    const json &eb = vectorElements(b);
    if (ea.size() != eb.size())
      return (ea.size() > eb.size()) - (ea.size() < eb.size());
    return compareArrays(ea, eb);
  }
  case 10:
    return compareMaps(a, b);
  }
  return 0;
}

bool isNaNValue(const json &v) {
  if (kindOf(v) != "doubleValue")
    return false;
  auto d = doubleOf(v);
  return d && std::isnan(*d);
}

bool isNullValue(const json &v) { return kindOf(v) == "nullValue"; }
bool isArrayValue(const json &v) { return kindOf(v) == "arrayValue"; }

const json &arrayElements(const json &v) {
  static const json empty = json::array();
  if (!isArrayValue(v))
    return empty;
  auto it = v["arrayValue"].find("values");
  return it == v["arrayValue"].end() || !it->is_array() ? empty : *it;
}

std::optional<std::int64_t> integerOf(const json &v) {
  if (kindOf(v) != "integerValue")
    return std::nullopt;
  const json &n = v["integerValue"];
  if (n.is_number_integer())
    return n.get<std::int64_t>();
  if (n.is_string()) {
    try {
      std::size_t used = 0;
      const std::string &s = n.get_ref<const std::string &>();
      long long x = std::stoll(s, &used);
      if (used == s.size())
        return x;
    } catch (const std::exception &) {
    }
  }
  return std::nullopt;
}

std::optional<double> doubleOf(const json &v) {
  if (kindOf(v) != "doubleValue")
    return std::nullopt;
  const json &n = v["doubleValue"];
  if (n.is_number())
    return n.get<double>();
  if (n.is_string()) {
    const std::string &s = n.get_ref<const std::string &>();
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

json normalizeValue(const json &v) {
  auto bad = [](const std::string &why) {
    return RpcError(Code::InvalidArgument, "Invalid value: " + why + ".");
  };
  const std::string k = kindOf(v);
  if (k.empty())
    throw bad("a value must have exactly one kind");
  if (k == "nullValue")
    return nullValue();
  const json &x = v.begin().value();
  if (k == "booleanValue") {
    if (!x.is_boolean())
      throw bad("booleanValue must be true or false");
    return v;
  }
  if (k == "integerValue") {
    auto n = integerOf(v);
    if (!n)
      throw bad("integerValue must be a whole number");
    return integerValue(*n);
  }
  if (k == "doubleValue") {
    auto d = doubleOf(v);
    if (!d)
      throw bad("doubleValue must be a number");
    if (std::isnan(*d))
      return json{{"doubleValue", "NaN"}};
    if (std::isinf(*d))
      return json{{"doubleValue", *d > 0 ? "Infinity" : "-Infinity"}};
    if (*d == 0 && std::signbit(*d))
      return json{{"doubleValue", "-0"}};
    return json{{"doubleValue", *d}};
  }
  if (k == "timestampValue") {
    if (x.is_string()) {
      auto ts = parseTimestamp(x.get<std::string>());
      if (!ts)
        throw bad("timestampValue must be an RFC 3339 time");
      Micros m = toMicros(*ts);
      return timestampValue(m);
    }
    if (x.is_object())
      return timestampValue(toMicros(timestampOf(v)));
    throw bad("timestampValue must be an RFC 3339 time");
  }
  if (k == "stringValue" || k == "bytesValue" || k == "referenceValue") {
    if (!x.is_string())
      throw bad(k + " must be a text");
    return v;
  }
  if (k == "geoPointValue") {
    if (!x.is_object())
      throw bad("geoPointValue must be an object");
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
        values.push_back(normalizeValue(e));
    }
    return json{{"arrayValue", {{"values", values}}}};
  }
  if (k == "mapValue") {
    json fields = x.is_object() && x.contains("fields")
                      ? normalizeFields(x["fields"])
                      : json::object();
    return json{{"mapValue", {{"fields", fields}}}};
  }
  throw bad("unknown kind " + k);
}

json normalizeFields(const json &fields) {
  if (fields.is_null())
    return json::object();
  if (!fields.is_object())
    throw RpcError(Code::InvalidArgument,
                   "Invalid value: fields must be an object.");
  json out = json::object();
  for (auto it = fields.begin(); it != fields.end(); ++it)
    out[it.key()] = normalizeValue(it.value());
  return out;
}

json toTyped(const json &plain) {
  switch (plain.type()) {
  case json::value_t::boolean:
    return tagged("booleanValue", plain.get<bool>());
  case json::value_t::number_integer:
    return integerValue(plain.get<std::int64_t>());
  case json::value_t::number_unsigned: {
    const auto u = plain.get<std::uint64_t>();
    if (u >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return tagged("doubleValue", static_cast<double>(u));
    return integerValue(static_cast<std::int64_t>(u));
  }
  case json::value_t::number_float:
    return normalizeValue(tagged("doubleValue", plain.get<double>()));
  case json::value_t::string:
    return tagged("stringValue", plain.get<std::string>());
  case json::value_t::array: {
    json values(json::value_t::array);
    auto &items = values.get_ref<json::array_t &>();
    items.reserve(plain.size());
    for (const auto &item : plain)
      items.push_back(toTyped(item));
    return tagged("arrayValue", tagged("values", std::move(values)));
  }
  case json::value_t::object:
    return tagged("mapValue", tagged("fields", fieldsFromPlain(plain)));
  default:
    return nullValue();
  }
}

json fieldsFromPlain(const json &object) {
  json fields(json::value_t::object);
  auto &out = fields.get_ref<json::object_t &>();
  // Keys arrive in order, so each one goes to the end of the map.
  if (object.is_object())
    for (const auto &[k, v] : object.items())
      out.emplace_hint(out.end(), k, toTyped(v));
  return fields;
}

json toPlain(const json &v) {
  const std::string k = kindOf(v);
  // A value of the wrong shape reads as null.
  if (k == "integerValue") {
    if (auto n = integerOf(v))
      return *n;
    if (auto wide = wideIntegerOf(v))
      return *wide;
    return nullptr;
  }
  if (k == "doubleValue") {
    const auto d = doubleOf(v);
    return d && std::isfinite(*d) ? json(*d) : json(nullptr);
  }
  if (k == "booleanValue")
    return v["booleanValue"].is_boolean() ? v["booleanValue"] : json(nullptr);
  if (k == "timestampValue")
    return formatTimestamp(toMicros(timestampOf(v)));
  if (k == "stringValue" || k == "bytesValue" || k == "referenceValue")
    return v[k].is_string() ? v[k] : json(nullptr);
  if (k == "geoPointValue")
    return v[k];
  if (k == "arrayValue") {
    json out = json::array();
    for (const auto &e : arrayElements(v))
      out.push_back(toPlain(e));
    return out;
  }
  if (k == "mapValue") {
    const json &m = v["mapValue"];
    return plainFromFields(m.is_object() ? m.value("fields", json::object())
                                         : json::object());
  }
  return nullptr;
}

json plainFromFields(const json &fields) {
  json out = json::object();
  if (!fields.is_object())
    return out;
  for (auto it = fields.begin(); it != fields.end(); ++it)
    out[it.key()] = toPlain(it.value());
  return out;
}

std::string dumpAscii(const json &value) {
  return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

} // namespace lc::docstore
