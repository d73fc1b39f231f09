/*
 * Checks the value helpers from several sides: the order of values across and within kinds, the
 * parsing and printing of times, the one form that client and server writes are stored in, and the
 * way back to plain JSON. It also checks that the streaming TypedText writer yields the same
 * fields, and the same bytes, as the helpers. The small builders at the top make typed values by
 * hand, without the helpers' canonicalising, so tests can feed in forms the helpers would never
 * write.
 */
#include <gtest/gtest.h>

#include <limits>

#include "common/json_text.hpp"
#include "docstore/status.hpp"
#include "docstore/typed_text.hpp"
#include "docstore/values.hpp"

using namespace lc::docstore;

namespace {

json ts(const char *text) { return json{{"timestampValue", text}}; }
json str(const char *text) { return json{{"stringValue", text}}; }
// Takes json instead of double so that a test can pass either a number or a text form such as
// "NaN", just as it would arrive from a client.
json dbl(json v) { return json{{"doubleValue", v}}; }
json arr(std::vector<json> v) { return json{{"arrayValue", {{"values", v}}}}; }
json map(json fields) { return json{{"mapValue", {{"fields", fields}}}}; }

} // namespace

TEST(Values, CrossTypeOrderIsStrictlyAscending) {
  // One value of each kind, lowest first, as the client library orders them.
  const std::vector<json> ascending = {
      json{{"nullValue", "NULL_VALUE"}},
      json{{"booleanValue", false}},
      json{{"booleanValue", true}},
      dbl("NaN"),
      dbl("-Infinity"),
      integer_value(-5),
      dbl(-0.5),
      integer_value(0),
      dbl(0.5),
      integer_value(
          9007199254740993), // above 2^53: must not collapse into the double
      dbl("Infinity"),
      ts("2026-01-01T00:00:00Z"),
      ts("2026-01-01T00:00:00.000001Z"),
      str(""),
      str("Z"),
      str("a"),
      str("\xc3\xa9"), // é sorts after ASCII by UTF-8 bytes
      json{{"bytesValue", "AA=="}},
      json{{"referenceValue", "projects/p/databases/(default)/documents/c/a"}},
      json{{"geoPointValue", {{"latitude", 1.0}, {"longitude", 2.0}}}},
      arr({}),
      arr({integer_value(1)}),
      arr({integer_value(1), integer_value(0)}),
      arr({integer_value(2)}),
      map({{"__type__", str("__vector__")}, {"value", arr({dbl(9.0)})}}),
      map(json::object()),
      map({{"a", integer_value(1)}}),
      map({{"a", integer_value(2)}}),
      map({{"b", integer_value(0)}}),
  };
  // Every pair is compared in both directions, and each value with itself, so the test also
  // catches an order that is not antisymmetric. For i = 2 and j = 5, want is 0 - 1 = -1.
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      int c = compare_values(ascending[i], ascending[j]);
      int want = (i > j) - (i < j);
      EXPECT_EQ((c > 0) - (c < 0), want)
          << ascending[i].dump() << " vs " << ascending[j].dump();
    }
  }
}

TEST(Values, NumbersCompareAcrossIntegerAndDouble) {
  EXPECT_EQ(compare_values(integer_value(1), dbl(1.0)), 0);
  // The text "-0" reads as negative zero, which ranks equal to integer 0 although the two are
  // stored differently.
  EXPECT_EQ(compare_values(dbl("-0"), integer_value(0)), 0);
  EXPECT_EQ(compare_values(json{{"integerValue", 7}}, integer_value(7)),
            0); // numbers accepted on input
  // Unlike the == of floating point, NaN equals itself here; sorting needs that for a consistent
  // order.
  EXPECT_EQ(compare_values(dbl("NaN"), dbl("NaN")), 0);
}

// Bytes order by what they decode to, whichever way a client spelled them.
TEST(Values, BytesCompareByTheirDecodedBytes) {
  auto bytes = [](const char *text) { return json{{"bytesValue", text}}; };
  // The same two bytes, fb ff, in the standard base64 alphabet with padding and in the URL
  // alphabet without it.
  EXPECT_EQ(compare_values(bytes("+/8="), bytes("-_8")), 0);
  EXPECT_EQ(compare_values(bytes("Zg=="), bytes("Zg")), 0);
  EXPECT_LT(compare_values(bytes("AA=="), bytes("AQ==")), 0);
  EXPECT_LT(compare_values(bytes(""), bytes("AA==")), 0);
  // Byte ff against 00 00 00: the first byte decides, not the length. Comparing the raw texts
  // would give the opposite answer, as '/' comes before 'A' in ASCII.
  EXPECT_GT(compare_values(bytes("/w=="), bytes("AAAA")), 0);
}

TEST(Values, TimestampsParseWithAnyFractionAndOffset) {
  auto a = parse_timestamp("2026-12-15T06:57:17.826Z");
  auto b = parse_timestamp("2026-12-15T06:57:17.826000000Z");
  // 12:27:17 at five and a half hours ahead of UTC is 06:57:17 UTC, the same instant as the other
  // two.
  auto c = parse_timestamp("2026-12-15T12:27:17.826+05:30");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(*a, *c);
  EXPECT_EQ(format_timestamp(to_micros(*a)), "2026-12-15T06:57:17.826000000Z");
  EXPECT_EQ(format_timestamp(0), "1970-01-01T00:00:00.000000000Z");
  // In turn: no time part, no zone, month 13, a point with no digits after it, ten fraction digits
  // where nine are the limit, text after the zone, and a day February does not have.
  for (const char *bad :
       {"2026-12-15", "2026-12-15T06:57:17", "2026-13-01T00:00:00Z",
        "2026-12-15T06:57:17.Z", "2026-12-15T06:57:17.1234567891Z",
        "2026-12-15T06:57:17Zjunk", "2023-02-31T00:00:00Z"})
    EXPECT_FALSE(parse_timestamp(bad)) << bad;
}

TEST(Values, NormalizeCanonicalisesAndRejects) {
  // A bare JSON null is taken as the null value, the one input without a kind tag that is
  // accepted.
  EXPECT_EQ(normalize_value(nullptr), (json{{"nullValue", "NULL_VALUE"}}));
  EXPECT_EQ(normalize_value(json{{"integerValue", 42}}), integer_value(42));
  // Negative zero is stored as text, which keeps its sign whatever writes the number later.
  EXPECT_EQ(normalize_value(dbl(-0.0)), dbl("-0"));
  // An array value without a "values" list is an empty array, not an error.
  EXPECT_EQ(normalize_value(json{{"arrayValue", json::object()}}), arr({}));
  EXPECT_EQ(normalize_value(ts("2026-12-15T12:27:17+05:30")),
            ts("2026-12-15T06:57:17.000000000Z"));
  // The last case carries two kinds in one object; a value must have exactly one.
  for (json bad :
       {json{{"integerValue", "1.5"}}, json{{"stringValue", 3}},
        json{{"what", 1}}, json{{"stringValue", "a"}, {"integerValue", "1"}}}) {
    EXPECT_THROW(normalize_value(bad), RpcError) << bad.dump();
  }
}

TEST(Values, PlainJsonRoundTrips) {
  json plain = {{"name", "Loom 4"},
                {"rpm", 22},
                {"eff", 0.5},
                {"on", true},
                {"none", nullptr},
                {"tags", {"a", "b"}},
                {"nested", {{"deep", {{"x", -3}}}}}};
  json typed = fields_from_plain(plain);
  EXPECT_EQ(typed["rpm"], integer_value(22));
  EXPECT_EQ(typed["eff"], dbl(0.5));
  EXPECT_EQ(
      typed["nested"]["mapValue"]["fields"]["deep"]["mapValue"]["fields"]["x"],
      integer_value(-3));
  EXPECT_EQ(plain_from_fields(typed), plain);
  // A time comes back as plain text, so converting it again with to_typed would give a
  // stringValue. That is why the round trip above holds no timestamp.
  EXPECT_EQ(to_plain(ts("2026-12-15T06:57:17.5Z")),
            "2026-12-15T06:57:17.500000000Z");
}

// What the simulator and the functions store for a plain value equals what a
// client's write of the same value is stored as.
TEST(Values, ServerAndClientWritesStoreOneForm) {
  // Each row pairs a plain value with the typed value a client would send for it. The client side
  // is deliberately not canonical in places, such as nullValue holding a JSON null, so both paths
  // have to meet in the same stored form.
  const struct {
    json plain, client;
  } cases[] = {
      {nullptr, {{"nullValue", "NULL_VALUE"}}},
      {22, {{"integerValue", "22"}}},
      {-7, {{"integerValue", "-7"}}},
      // Above INT64_MAX: no integerValue holds it.
      {10000000000000000000ull, dbl(1e19)},
      {0.5, dbl(0.5)},
      {-0.0, dbl(-0.0)},
      {"x", str("x")},
      {json::array({nullptr, 1}),
       arr({{{"nullValue", "NULL_VALUE"}}, integer_value(1)})},
      {{{"m", {{"none", nullptr}}}},
       map({{"m", map({{"none", {{"nullValue", nullptr}}}})}})},
  };
  for (const auto &c : cases)
    EXPECT_EQ(to_typed(c.plain), normalize_value(c.client)) << c.plain.dump();
}

// Data folders keep values stored before the forms were one: they read back
// and order as they always did.
TEST(Values, EarlierStoredFormsStillRead) {
  // The twenty-digit integer overflows int64 and reads as the nearest double, 2^64. "12x" is not
  // all digits, so it is no number at all and reads as null.
  const struct {
    json stored, plain;
  } cases[] = {
      {{{"nullValue", nullptr}}, nullptr},
      {{{"integerValue", "18446744073709551615"}}, 18446744073709551615.0},
      {{{"integerValue", "12x"}}, nullptr},
      {ts("2026-12-15T06:57:20.176123Z"), "2026-12-15T06:57:20.176123000Z"},
      {map({{"n", {{"nullValue", nullptr}}}}), {{"n", nullptr}}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(to_plain(c.stored), c.plain) << c.stored.dump();
  EXPECT_EQ(compare_values(json{{"nullValue", nullptr}},
                           json{{"nullValue", "NULL_VALUE"}}),
            0);
  const json wide = {{"integerValue", "18446744073709551615"}};
  // With no int64 to be had from the wide text, the comparison falls back to floating point: about
  // 1.84e19 against 1e19.
  EXPECT_GT(compare_values(wide, dbl(1e19)), 0);
  EXPECT_LT(compare_values(integer_value(5), wide), 0);
}

TEST(Values, PlainFieldsRoundTripAndWrongShapesReadAsNull) {
  const json plain = {{"s", "x"},
                      {"i", 42},
                      {"neg", -7},
                      {"d", 1.5},
                      {"b", true},
                      {"n", nullptr},
                      {"a", {1, "two", {{"k", false}}}},
                      {"m", {{"inner", {{"deep", 3}}}}}};
  const json typed = fields_from_plain(plain);
  EXPECT_EQ(typed["i"], json({{"integerValue", "42"}}));
  EXPECT_EQ(typed["d"], json({{"doubleValue", 1.5}}));
  EXPECT_EQ(plain_from_fields(typed), plain);
  // Wrong shapes read as null instead of throwing.
  EXPECT_EQ(to_plain({{"integerValue", "12x"}}), nullptr);
  // An array at the top has no kind, as only an object with a single key does.
  EXPECT_EQ(to_plain(json::array()), nullptr);
  EXPECT_EQ(to_plain({{"booleanValue", "yes"}}), nullptr);
  EXPECT_EQ(timestamp_value(1797317840176123)["timestampValue"],
            "2026-12-15T06:57:20.176123000Z");
}

TEST(Values, AsciiDumpEscapesEverythingBeyondAscii) {
  // "é" is one UTF-16 unit, "🧶" two: the escaped text's bytes are the units
  // the client counts.
  std::string out = dump_ascii(json{{"s", "\xc3\xa9\xf0\x9f\xa7\xb6"}});
  // U+00E9 becomes one escape and U+1F9F6 a surrogate pair, d83e then ddf6.
  EXPECT_EQ(out, "{\"s\":\"\\u00e9\\ud83e\\uddf6\"}");
  for (char c : out)
    EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

// The typed text writer and the value helpers are two ways to one field map:
// parsed, its text is what the helpers build, and with ascending keys it is
// the store's own text for them.
TEST(TypedText, WritesWhatTheValueHelpersBuild) {
  // The writer and the expected tree are filled side by side: each w.key(...) call is followed by
  // a put() of the same key and value. The keys are kept in ascending order because the last check
  // compares bytes, and the json object sorts its keys.
  std::string text;
  TypedText w(text);
  json built = json::object();
  const auto put = [&](const char *key, json value) { built[key] = value; };
  w.key("a_text").text("M\u00fcller \"x\"\n");
  put("a_text", string_value("M\u00fcller \"x\"\n"));
  // The lowest int64 has no positive counterpart, so a writer that negates before printing digits
  // would fail on it.
  w.key("b_low").integer(std::numeric_limits<std::int64_t>::min());
  put("b_low", integer_value(std::numeric_limits<std::int64_t>::min()));
  // Covers short and extreme decimals, a whole number that must still be written as a double, and
  // the four values that are stored as text: negative zero, NaN and both infinities.
  const double doubles[] = {0.1,
                            24000.0,
                            1e-7,
                            1e300,
                            -0.0,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
  w.key("c_doubles").begin_map();
  json doubles_built = json::object();
  for (std::size_t i = 0; i < std::size(doubles); ++i) {
    // One-digit suffixes keep d0 to d7 in ascending order. An eleventh entry would break that,
    // since "d10" sorts before "d2".
    w.key("d" + std::to_string(i)).number(doubles[i]);
    doubles_built["d" + std::to_string(i)] = double_value(doubles[i]);
  }
  w.end_map();
  put("c_doubles", map_value(doubles_built));
  w.key("d_empty").begin_map();
  w.end_map();
  put("d_empty", map_value(json::object()));
  w.key("d_yes").boolean(true);
  put("d_yes", to_typed(true));
  w.key("d_yes_not").boolean(false);
  put("d_yes_not", to_typed(false));
  w.key("e_nothing").null();
  put("e_nothing", null_value());
  w.key("f_typed").typed(to_typed({{"k", {1, "x"}}}));
  put("f_typed", to_typed({{"k", {1, "x"}}}));
  // Mixes the branches of plain(): the unsigned number above INT64_MAX and the list go through
  // to_typed, the rest is written directly. The keys may be listed in any order, as the json
  // object sorts them before plain() walks it.
  const json plain = {{"b", {{"n", 18446744073709551615ull}, {"s", "\u00e9"}}},
                      {"a", {1, 2.5, nullptr}},
                      {"c", -3},
                      {"d", false},
                      {"e", nullptr},
                      {"f", -0.0}};
  w.key("g_plain").plain(plain);
  put("g_plain", to_typed(plain));
  // Keys need escaping as much as values do, here for a quote and a letter beyond ASCII.
  w.key("k\"ey \u00e9").integer(1);
  put("k\"ey \u00e9", integer_value(1));
  w.finish();

  // Comparing parsed trees ignores key order and treats 24000 and 24000.0 as equal. The byte
  // comparison after it is the stricter one, and catches differences in spelling.
  EXPECT_EQ(json::parse(text), built);
  std::string stored;
  lc::JsonText(stored).value(built);
  EXPECT_EQ(text, stored);
}
