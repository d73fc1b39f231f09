/*
 * Checks the shared helpers: options, clock, time formats, base64, hex, percent decoding, JSON
 * reading and writing, password hashes and the return of freed memory. Most tests run a table of
 * inputs through one function and print the failing input, so a new case is usually one more row.
 * The crypto tests call init() before any other crypto function. The memory test measures the
 * resident size of its own process and is skipped where the allocator does not fit.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <unistd.h>
#include <vector>

#include "common/clock.hpp"
#include "common/crypto.hpp"
#include "common/json_input.hpp"
#include "common/json_text.hpp"
#include "common/memory.hpp"
#include "common/options.hpp"
#include "common/percent_decode.hpp"

namespace {

// args leaves out the program name, which the test puts in front. The fields after ok are compared
// only for accepted command lines, so refused rows fill them with placeholders.
struct OptionCase {
  std::vector<const char *> args;
  bool ok;
  std::uint16_t port;
  std::int64_t skew;
  bool simulate;
  const char *factory = "";
  std::size_t max_connections = 0;
};

TEST(Options, ParsesTheCommandLine) {
  const std::vector<OptionCase> cases = {
      {{"--data", "/tmp/x"}, true, 47820, 0, true},
      {{"--data", "/tmp/x", "--port", "0", "--no-sim"}, true, 0, 0, false},
      {{"--data", "/tmp/x", "--clock-skew-ms", "-5000"},
       true,
       47820,
       -5000,
       true},
      {{"--data", "/tmp/x", "--factory", "/tmp/f.json", "--port", "0"},
       true,
       0,
       0,
       true,
       "/tmp/f.json"},
      {{"--factory", "relative/f.json", "--no-sim"},
       true,
       47820,
       0,
       false,
       "relative/f.json"},
      {{"--max-connections", "50"}, true, 47820, 0, true, "", 50},
      {{"--max-connections", "0"}, false, 0, 0, true},
      {{"--max-connections", "many"}, false, 0, 0, true},
      {{"--port", "65536"}, false, 0, 0, true},
      {{"--port", "12ab"}, false, 0, 0, true},
      {{"--port"}, false, 0, 0, true},
      {{"--time-scale", "0"}, false, 0, 0, true},
      {{"--data", ""}, false, 0, 0, true},
      {{"--factory"}, false, 0, 0, true},
      {{"--factory", ""}, false, 0, 0, true},
      {{"--web-root"}, false, 0, 0, true},
      {{"--web-root", ""}, false, 0, 0, true},
      {{"--report-mode", "job"}, true, 47820, 0, true},
      {{"--report-mode", "later"}, false, 0, 0, true},
      {{"--report-mode"}, false, 0, 0, true},
      {{"--bogus"}, false, 0, 0, true},
  };
  for (const auto &c : cases) {
    std::vector<const char *> argv = {"zuvo-localcloud"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto parsed =
        lc::parse_options(static_cast<int>(argv.size()), argv.data());
    // Asserted, because the std::get calls below would throw if the variant held the other
    // alternative.
    ASSERT_EQ(std::holds_alternative<lc::Options>(parsed), c.ok)
        << c.args.size();
    if (!c.ok) {
      const auto &sentence = std::get<std::string>(parsed);
      // An error is a full sentence ending in a full stop, except for an unknown option, whose
      // text ends with the usage line and its closing bracket.
      EXPECT_EQ(sentence.back(),
                sentence.find("Use:") == std::string::npos ? '.' : ']');
      continue;
    }
    const auto &o = std::get<lc::Options>(parsed);
    EXPECT_EQ(o.port, c.port);
    EXPECT_EQ(o.clock_skew_ms, c.skew);
    EXPECT_EQ(o.simulate, c.simulate);
    EXPECT_EQ(o.factory_file, std::filesystem::path(c.factory));
    EXPECT_EQ(o.max_connections, c.max_connections);
  }
}

// The counts passed to parse_options must match the arrays: five and three entries, program name
// included.
TEST(Options, TheWebRootIsServedOnlyWhenGiven) {
  const char *with[] = {"zuvo-localcloud", "--web-root", "web/dist-local",
                        "--port", "0"};
  EXPECT_EQ(std::get<lc::Options>(lc::parse_options(5, with)).web_root,
            std::filesystem::path("web/dist-local"));
  const char *without[] = {"zuvo-localcloud", "--port", "0"};
  EXPECT_TRUE(
      std::get<lc::Options>(lc::parse_options(3, without)).web_root.empty());
}

// An unknown option is the way to get the usage text, since its sentence carries kUsage.
TEST(Options, TheUsageNamesEveryOption) {
  const char *argv[] = {"zuvo-localcloud", "--bogus"};
  const auto sentence = std::get<std::string>(lc::parse_options(2, argv));
  for (const char *option :
       {"--data", "--port", "--time-scale", "--clock-skew-ms", "--no-sim",
        "--factory", "--max-connections", "--web-root", "--report-mode"})
    EXPECT_NE(sentence.find(option), std::string::npos) << option;
}

TEST(Clock, AddsTheSkew) {
  lc::Clock plain;
  lc::Clock ahead(5000);
  // The two clocks are read one after the other, so the difference is allowed to be off by 50 ms.
  EXPECT_NEAR(static_cast<double>(ahead.now_ms() - plain.now_ms()), 5000.0,
              50.0);
}

// The clock has no skew and a time scale of 60. Until follow_factory is called, the factory's time
// equals the clock's own.
TEST(Clock, TheFactorysNowRunsAtTheTimeScaleOnceFollowed) {
  lc::Clock clock(0, 60);
  EXPECT_NEAR(static_cast<double>(clock.factory_now_ms() - clock.now_ms()), 0.0,
              50.0);
  // The starting point lies ten seconds back, with the factory 1,000 ms ahead at that moment. At
  // scale 60 those 10,000 ms count as 600,000, which is 590,000 more than real time, plus the
  // 1,000 of the start. A delay of 50 ms between the readings shifts the result by about 3,000,
  // hence the wider tolerance.
  const std::int64_t wall = clock.now_ms() - 10'000;
  clock.follow_factory(wall, wall + 1'000);
  // Ten real seconds since the start are ten simulated minutes.
  EXPECT_NEAR(static_cast<double>(clock.factory_now_ms() - clock.now_ms()),
              1'000.0 + 590'000.0, 3'000.0);
}

TEST(Rfc3339, FormatsAndParses) {
  EXPECT_EQ(lc::format_rfc3339(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(lc::format_rfc3339(1797317840176), "2026-12-15T06:57:20.176Z");
  EXPECT_EQ(lc::parse_rfc3339("2026-12-15T06:57:20.176Z"), 1797317840176);
  // 12:27 at +05:30 is 06:57 UTC, and the digits past milliseconds are dropped, so this is the
  // same instant as the line above.
  EXPECT_EQ(lc::parse_rfc3339("2026-12-15T12:27:20.176123+05:30"),
            1797317840176);
  EXPECT_EQ(lc::parse_rfc3339("2026-12-15T06:57:20Z"), 1797317840000);
  for (const char *bad :
       {"", "2026-12-15", "2026-13-15T06:57:20Z", "2026-02-30T00:00:00Z",
        "2026-12-15T06:57:20", "2026-12-15T06:57:20.Z",
        "2026-12-15T06:57:20Zjunk", "2026-12-15T25:00:00Z"})
    EXPECT_FALSE(lc::parse_rfc3339(bad).has_value()) << bad;
}

// parse_rfc3339_time keeps seconds and nanoseconds apart, while parse_rfc3339 gives milliseconds.
// Each row runs through both, so the two must accept the same texts and agree on the instant.
TEST(Rfc3339, ReadsTheTimesItCanAndOnlyThose) {
  const struct {
    const char *text;
    std::int64_t seconds;
    std::int32_t nanos;
    // Counts the digits as written, even those that nanos cannot hold: 13 digits give 13 here
    // although only nine are kept.
    std::size_t fraction_digits;
  } good[] = {
      {"2024-02-29T00:00:00Z", 1709164800, 0, 0},
      {"2000-02-29T12:00:00z", 951825600, 0, 0},
      {"2026-12-15t06:57:20Z", 1797317840, 0, 0},
      {"2026-12-15T12:27:20+05:30", 1797317840, 0, 0},
      {"2026-12-14T22:57:20-08:00", 1797317840, 0, 0},
      {"2026-12-15T06:57:20+00:00", 1797317840, 0, 0},
      {"2026-12-15T06:57:20.5Z", 1797317840, 500000000, 1},
      {"2026-12-15T06:57:20.123456789Z", 1797317840, 123456789, 9},
      // Past nanoseconds the digits are read but not kept.
      {"2026-12-15T06:57:20.1234567891234Z", 1797317840, 123456789, 13},
      // A leap second reads as the first second of the next minute.
      {"2026-12-31T23:59:60Z", 1798761600, 0, 0},
      {"1969-12-31T23:59:59.999Z", -1, 999000000, 3},
  };
  for (const auto &c : good) {
    const auto t = lc::parse_rfc3339_time(c.text);
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(t->seconds, c.seconds) << c.text;
    EXPECT_EQ(t->nanos, c.nanos) << c.text;
    EXPECT_EQ(t->fraction_digits, c.fraction_digits) << c.text;
    // Before 1970 the seconds round down and the nanoseconds count forward:
    // 1969-12-31T23:59:59.999Z is -1 s and 999,000,000 ns, so -1000 + 999 gives -1 ms.
    EXPECT_EQ(lc::parse_rfc3339(c.text), c.seconds * 1000 + c.nanos / 1000000)
        << c.text;
  }
  // Covers days that do not exist (2100 is no leap year), values one past their range, missing
  // leading zeros and offsets that are not exactly sign, hh:mm.
  for (const char *bad :
       {"2023-02-31T00:00:00Z", "2024-02-30T00:00:00Z", "2023-02-29T00:00:00Z",
        "2100-02-29T00:00:00Z", "2026-04-31T00:00:00Z", "2026-00-10T00:00:00Z",
        "2026-01-00T00:00:00Z", "2026-12-15T24:00:00Z", "2026-12-15T23:60:00Z",
        "2026-12-15T23:59:61Z", "2026-12-15 06:57:20Z", "2026-12-15T6:57:20Z",
        "26-12-15T06:57:20Z", "2026-12-15T06:57:20.5.5Z",
        "2026-12-15T06:57:20+0530", "2026-12-15T06:57:20+05:3",
        "2026-12-15T06:57:20+05:30:00", "2026-12-15T06:57:20+05:30Z",
        "2026-12-15T06:57:20 Z"}) {
    EXPECT_FALSE(lc::parse_rfc3339_time(bad).has_value()) << bad;
    EXPECT_FALSE(lc::parse_rfc3339(bad).has_value()) << bad;
  }
}

TEST(Crypto, Base64AcceptsBothAlphabets) {
  lc::crypto::init();
  // The first bytes are chosen because their text uses the two characters in which the alphabets
  // differ: '+' and '/' in one, '-' and '_' in the other.
  const std::string bytes = "\xfb\xff\xfe hello";
  const auto url = lc::crypto::base64url_encode(bytes);
  EXPECT_EQ(url.find('='), std::string::npos);
  EXPECT_EQ(lc::crypto::base64url_decode(url), bytes);
  EXPECT_EQ(lc::crypto::base64url_decode(
                lc::crypto::base64_encode(bytes, lc::crypto::Base64::Standard)),
            bytes);
  EXPECT_FALSE(lc::crypto::base64url_decode("not base64 !").has_value());
}

// base64_decode is strict about the form it is given: alphabet and padding must both match. Every
// row is checked in both directions.
TEST(Crypto, Base64FormsAreWrittenAndReadExactly) {
  using lc::crypto::Base64;
  lc::crypto::init();
  // The bytes are a std::string because the last row starts with a zero byte, which needs an
  // explicit length to survive.
  const struct {
    std::string bytes;
    const char *standard, *standard_unpadded, *url, *url_unpadded;
  } round_trips[] = {
      {"", "", "", "", ""},
      {"f", "Zg==", "Zg", "Zg==", "Zg"},
      {"\xfb\xff", "+/8=", "+/8", "-_8=", "-_8"},
      {"\xfb\xff\xfe", "+//+", "+//+", "-__-", "-__-"},
      {std::string("\0\xfb\xff\xfe hello", 10), "APv//iBoZWxsbw==",
       "APv//iBoZWxsbw", "APv__iBoZWxsbw==", "APv__iBoZWxsbw"},
  };
  for (const auto &c : round_trips) {
    for (const auto &[form, text] :
         {std::pair{Base64::Standard, c.standard},
          std::pair{Base64::StandardUnpadded, c.standard_unpadded},
          std::pair{Base64::Url, c.url},
          std::pair{Base64::UrlUnpadded, c.url_unpadded}}) {
      EXPECT_EQ(lc::crypto::base64_encode(c.bytes, form), text);
      EXPECT_EQ(lc::crypto::base64_decode(text, form), c.bytes) << text;
    }
  }
  // "Zh==" is refused although it holds a full byte: 'f' fills the first character and two bits of
  // the second, and the four bits left over must be zero. 'g' leaves them zero, while 'h' sets the
  // last one.
  const struct {
    const char *text;
    Base64 form;
  } refused[] = {
      {"Zg", Base64::Standard},    // padding missing
      {"Zg=", Base64::Standard},   // padding short
      {"Zg===", Base64::Standard}, // padding too long
      {"Zg==", Base64::StandardUnpadded},
      {"Zg==", Base64::UrlUnpadded},
      {"Zg==Zg==", Base64::Standard}, // padding inside
      {"-_8=", Base64::Standard},     // the other alphabet
      {"+/8", Base64::UrlUnpadded},
      {"Zg==\n", Base64::Standard}, // white space
      {" Zg", Base64::UrlUnpadded},
      {"Zh==", Base64::Standard}, // bits left over after the byte
      {"Zh", Base64::UrlUnpadded},
      {"Z", Base64::UrlUnpadded}, // not even one byte
      {"Zm9v!YmFy", Base64::StandardUnpadded},
  };
  for (const auto &c : refused)
    EXPECT_FALSE(lc::crypto::base64_decode(c.text, c.form).has_value())
        << c.text;
}

// base64url_decode is looser than base64_decode about alphabet and padding, even mixing both
// alphabets in "+_8", but still refuses white space, leftover bits and foreign characters.
// DataFolder::open relies on this reader and therefore strips the line end of its key file.
TEST(Crypto, TheTokenReaderTakesEitherAlphabetPaddedOrNot) {
  lc::crypto::init();
  const struct {
    const char *text;
    // Empty text is a valid encoding of no bytes, which differs from nullopt for a refusal.
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""},
      {"Zg", "f"},
      {"Zg=", "f"},
      {"Zg==", "f"},
      {"-_8", "\xfb\xff"},
      {"+/8=", "\xfb\xff"},
      {"+_8", "\xfb\xff"},
      {"Zg ==", std::nullopt},
      {"Zg\n", std::nullopt},
      {"Zh", std::nullopt},
      {"Z", std::nullopt},
      {"Zm9v.YmFy", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(lc::crypto::base64url_decode(c.text), c.bytes) << c.text;
}

// The lenient reader has no failure result. It skips characters outside both alphabets, including
// padding in odd places, and drops bits that do not fill a byte: "Zm9vY" carries 30 bits, so it
// yields three bytes and loses six bits.
TEST(Crypto, TheLenientReaderReadsWhatItCanOfAnyText) {
  lc::crypto::init();
  const struct {
    const char *text;
    std::string bytes;
  } cases[] = {
      {"", ""},
      {"AA==", std::string(1, '\0')},
      {"Zg==", "f"},
      {"Zg", "f"},
      {"+/8=", "\xfb\xff"},
      {"-_8", "\xfb\xff"},
      {" Z g = =\n", "f"},
      {"Zm9v!YmFy", "foobar"},
      {"=Zm9vYmFy==", "foobar"},
      {"Zh", "f"}, // the bits short of a second byte are dropped
      {"Zm9vY", "foo"},
      {"Z", ""},
      {"!!", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(lc::crypto::base64_decode_lenient(c.text), c.bytes) << c.text;
}

TEST(Crypto, HexIsLowerCase) {
  lc::crypto::init();
  EXPECT_EQ(lc::crypto::hex_encode(""), "");
  // The length is given because the text starts with a zero byte. Small bytes keep their leading
  // zero, so the output has two digits per byte.
  EXPECT_EQ(lc::crypto::hex_encode(std::string("\x00\x01\x9a\xbf\xff", 5)),
            "00019abfff");
}

// Decoding runs once over the text: "%25zz" becomes "%zz" and is not read again. In "%%41" the
// first '%' has no two hex digits after it, so it is copied and the scan moves on by one
// character, where "%41" gives 'A'.
TEST(PercentDecode, DecodesWhatItCanAndKeepsTheRest) {
  const struct {
    const char *text;
    bool plus_is_space;
    const char *decoded;
  } cases[] = {
      {"x%2Fy+z", true, "x/y z"},
      {"x%2fy+z", false, "x/y+z"},
      {"%e2%82%ac", true, "\xe2\x82\xac"},
      {"%2B", true, "+"},
      {"%25zz", true, "%zz"},
      {"%zz", true, "%zz"},
      {"%4", false, "%4"},
      {"%", true, "%"},
      {"100%", true, "100%"},
      {"%%41", true, "%A"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(lc::percent_decode(c.text, c.plus_is_space), c.decoded) << c.text;
}

// Comparing multimaps also compares the order of entries with equal names, so "a=2&a=1&a=3" fails
// if repeats are sorted or merged. Empty parts between '&' signs add no field, but "=v" does, with
// an empty name.
TEST(PercentDecode, FormsKeepEveryFieldInOrder) {
  using Fields = std::multimap<std::string, std::string>;
  const struct {
    const char *text;
    Fields fields;
  } cases[] = {
      {"", {}},
      {"&&", {}},
      {"a=1", {{"a", "1"}}},
      {"a=1&b=x%2Fy+z&flag&a=2&bad=%zz&%",
       {{"%", ""},
        {"a", "1"},
        {"a", "2"},
        {"b", "x/y z"},
        {"bad", "%zz"},
        {"flag", ""}}},
      {"a=2&a=1&a=3", {{"a", "2"}, {"a", "1"}, {"a", "3"}}},
      {"&a=1&&b=&", {{"a", "1"}, {"b", ""}}},
      {"=v", {{"", "v"}}},
      {"a==b", {{"a", "=b"}}},
      {"k%3Dx=1%26", {{"k=x", "1&"}}},
      {"a+b=c+d", {{"a b", "c d"}}},
      {"%41%4a%4=%", {{"AJ%4", "%"}}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(lc::parse_form_urlencoded(c.text), c.fields) << c.text;
}

// The writer's own paths (plain text, whole numbers, booleans, null) must give
// the library's bytes exactly; the rest is the library's.
TEST(JsonText, WritesWhatTheLibraryWrites) {
  using nlohmann::json;
  // The two integer limits are the longest numbers append_number has to hold. The binary value
  // reaches the default branch of value().
  const json values[] = {
      nullptr,
      true,
      false,
      0,
      -7,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::uint64_t>::max(),
      "",
      "plain text",
      "quote \" and \\ back",
      "tab\tline\nbell\x07 \x1f del\x7f",
      "M\u00fcller \xf0\x9f\xa7\xb6",
      json::array({1, 2.5, "x", nullptr, json::array(), json::object()}),
      {{"k\"ey \u00e9", {{"a", 1.5}, {"b", json::array({false, -0.0})}}},
       {"plain", 3.0}},
      json::binary({1, 2, 3}),
  };
  for (const auto &v : values) {
    // The buffer starts with a character of its own, which shows that the writer appends and does
    // not clear.
    std::string out = "[";
    lc::JsonText(out).value(v);
    EXPECT_EQ(out, "[" + v.dump()) << v.dump();
  }
  // The values sit on both sides of 1e15, where number() changes from writing digits itself to
  // calling dump(). NaN and infinity are compared with the library's text as well.
  const double numbers[] = {0.0,
                            -0.0,
                            1.0,
                            -3.0,
                            24000.0,
                            999999999999999.0,
                            -999999999999999.0,
                            1e15,
                            -1e15,
                            1e16,
                            9007199254740993.0,
                            0.1,
                            -2.5,
                            0.30000000000000004,
                            1e-7,
                            1e300,
                            5e-324,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
  for (const double d : numbers) {
    std::string out;
    lc::JsonText writer(out);
    // The same double is written directly and through value(), with a raw comma between, so both
    // routes are held to the library's text.
    writer.number(d);
    writer.raw(',');
    writer.value(d);
    EXPECT_EQ(out, json(d).dump() + "," + json(d).dump()) << d;
  }
  std::string out;
  // A lone 0xc3 starts a two-byte UTF-8 sequence that never ends, so the library's exception must
  // reach the caller.
  EXPECT_THROW(lc::JsonText(out).text("broken \xc3"), json::type_error);
}

TEST(Crypto, PasswordHashes) {
  lc::crypto::init();
  const auto hash = lc::crypto::hash_password("correct horse");
  EXPECT_NE(hash.find("argon2id"), std::string::npos);
  EXPECT_TRUE(lc::crypto::check_password(hash, "correct horse"));
  EXPECT_FALSE(lc::crypto::check_password(hash, "correct horsE"));
  // A stored hash that is empty or malformed gives false, just as a wrong password does.
  EXPECT_FALSE(lc::crypto::check_password("", ""));
  EXPECT_FALSE(lc::crypto::check_password("garbage", "x"));
}

TEST(JsonInput, RefusesTextNestedPastTheLimit) {
  const auto arrays = [](std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  // 300 nested objects exceed the limit of 256, which shows that objects count like arrays.
  std::string objects;
  for (int i = 0; i < 300; ++i)
    objects += "{\"a\":";
  objects += "1" + std::string(300, '}');
  struct Case {
    const char *name;
    std::string text;
    bool accepted;
  };
  // Depth counts from 0, so 256 nested arrays reach depth 255 and pass, while the 257th opens at
  // depth 256 and is refused. Brackets inside a string open no container and do not count. Too
  // deep and not JSON give the same discarded result.
  const std::vector<Case> cases = {
      {"at the limit", arrays(lc::kMaxJsonDepth), true},
      {"one past the limit", arrays(lc::kMaxJsonDepth + 1), false},
      {"far past the limit", arrays(100000), false},
      {"unclosed and deep", std::string(100000, '['), false},
      {"deep objects", objects, false},
      {"brackets inside text", "{\"a\":\"" + std::string(1000, '[') + "\"}",
       true},
      {"a plain object", R"({"writes":[{"update":{"fields":{}}}]})", true},
      {"not JSON", "{\"a\":", false},
      {"empty", "", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(!lc::parse_json(c.text).is_discarded(), c.accepted) << c.name;
  // Below the limit the depth callback must leave the value unchanged, so it is compared with a
  // plain library parse.
  EXPECT_EQ(lc::parse_json(R"({"a":[1,{"b":null}]})"),
            nlohmann::json::parse(R"({"a":[1,{"b":null}]})"));
}

} // namespace

// The first two numbers in statm are the total and the resident size, both in pages, so the second
// is multiplied by the page size.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// 64 MiB freed between blocks still in use cannot shrink the heap by itself.
TEST(Memory, FreedMemoryIsHandedBackToTheSystem) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "glibc's allocator only";
#endif
  // About 65.5 million bytes in all. One block in 64 stays allocated, 256 blocks or about 1 MB,
  // spread evenly so that the freed space lies between them.
  constexpr std::size_t kBlocks = 16384, kBlock = 4000, kKeepEvery = 64;
  std::vector<char *> blocks;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    blocks.push_back(static_cast<char *>(std::malloc(kBlock)));
    // Writing to each block makes its pages resident; untouched memory would not show up in the
    // measurement.
    std::memset(blocks.back(), 1, kBlock);
  }
  for (std::size_t i = 0; i < kBlocks; ++i)
    if (i % kKeepEvery != 0)
      std::free(blocks[i]);
  // Measured after the blocks are freed and before the trim, so the difference is the trim's work
  // alone.
  const std::size_t held = resident_bytes();
  lc::return_free_memory();
  // Asks for a drop of more than 32 MiB, about half of what was freed, which leaves room for pages
  // still held by kept blocks. Adding on the left avoids an unsigned subtraction that could wrap.
  EXPECT_LT(resident_bytes() + (32u << 20), held)
      << "the freed blocks stayed resident";
  // The kept blocks are freed only after the measurement, since they are what pins the heap.
  for (std::size_t i = 0; i < kBlocks; i += kKeepEvery)
    std::free(blocks[i]);
}
