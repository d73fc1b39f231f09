/*
 * Pins down what the CBOR reader accepts, refuses and bounds, using hand-written byte sequences.
 * Accepted input is checked down to its decoded values, while refused input only has to give an
 * empty result. Tests that concern truncation or junk use read_cbor_prefix, so that the
 * whole-input rule of read_cbor cannot hide a misread. The last test feeds exhaustive short inputs
 * and repeatable pseudo-random ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "webauthn/cbor.hpp"

namespace {

using lc::webauthn::CborLimits;
using lc::webauthn::CborValue;
using lc::webauthn::read_cbor;
using lc::webauthn::read_cbor_prefix;
using Kind = CborValue::Kind;

// Takes ints so that values above 0x7f can be listed without a narrowing error; each is cut to one
// byte.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list)
    out.push_back(static_cast<char>(b));
  return out;
}

struct IntegerCase {
  std::string input;
  std::int64_t expected;
};

TEST(Cbor, ReadsIntegersInEveryWidth) {
  // The cases sit on the width borders: 23 is the last value held in the head byte, and 24 the
  // first to need a byte after it. Negatives store -1 - n, so 0x39 0x01 0x00 is -1 - 256 = -257.
  const std::vector<IntegerCase> cases = {
      {bytes({0x00}), 0},
      {bytes({0x17}), 23},
      {bytes({0x18, 0x18}), 24},
      {bytes({0x19, 0x03, 0xe8}), 1000},
      {bytes({0x1a, 0x00, 0x0f, 0x42, 0x40}), 1000000},
      {bytes({0x1b, 0x00, 0x00, 0x00, 0xe8, 0xd4, 0xa5, 0x10, 0x00}),
       1000000000000},
      {bytes({0x20}), -1},
      {bytes({0x26}), -7},
      {bytes({0x38, 0x63}), -100},
      {bytes({0x39, 0x01, 0x00}), -257},
  };
  for (const auto &c : cases) {
    const auto value = read_cbor(c.input);
    // ASSERT and not EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(value) << c.expected;
    EXPECT_EQ(value->integer(), c.expected);
  }
  // Beyond what a signed 64-bit integer holds.
  const auto huge =
      read_cbor(bytes({0x1b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
  // The read itself succeeds, as number holds the full unsigned range; only the conversion to a
  // signed integer fails.
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->integer(), std::nullopt);
}

TEST(Cbor, ReadsTextBytesListsMapsAndSimpleValues) {
  // {1: 2, "fmt": "none", "a": [h'0102', true, false, null]}
  const auto input =
      bytes({0xa3, 0x01, 0x02, 0x63, 'f',  'm',  't',  0x64, 'n',  'o', 'n',
             'e',  0x61, 'a',  0x84, 0x42, 0x01, 0x02, 0xf5, 0xf4, 0xf6});
  const auto value = read_cbor(input);
  ASSERT_TRUE(value);
  ASSERT_EQ(value->kind, Kind::Map);
  EXPECT_EQ(value->find(1)->integer(), 2);
  EXPECT_EQ(value->find("fmt")->bytes, "none");
  // Both 2 and "none" occur in the map, but as values. A lookup that also walked the odd slots
  // would find them.
  EXPECT_EQ(value->find(2), nullptr);
  EXPECT_EQ(value->find("none"), nullptr);
  const auto *list = value->find("a");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->items.size(), 4u);
  EXPECT_EQ(list->items[0].kind, Kind::Bytes);
  EXPECT_EQ(list->items[0].bytes, bytes({0x01, 0x02}));
  EXPECT_EQ(list->items[1].kind, Kind::True);
  EXPECT_EQ(list->items[2].kind, Kind::False);
  EXPECT_EQ(list->items[3].kind, Kind::Null);
}

TEST(Cbor, APrefixLeavesWhatFollows) {
  const auto input = bytes({0x82, 0x01, 0x02, 0xde, 0xad});
  const auto read = read_cbor_prefix(input);
  ASSERT_TRUE(read);
  // The head 0x82 and its two one-byte integers; 0xde 0xad is not looked at.
  EXPECT_EQ(read->used, 3u);
  EXPECT_FALSE(read_cbor(input))
      << "trailing bytes are refused when the value is the whole input";
}

TEST(Cbor, RefusesWhatAuthenticatorsNeverSend) {
  // The indefinite forms fail on their head byte, whose low five bits are 31, a width argument()
  // does not know. The last four cases are major type 7 and fail in simple().
  const std::vector<std::string> cases = {
      "",
      bytes({0x1c}),                         // reserved argument width
      bytes({0x5f, 0x41, 0x00, 0xff}),       // indefinite byte string
      bytes({0x9f, 0x01, 0xff}),             // indefinite list
      bytes({0xbf, 0x01, 0x02, 0xff}),       // indefinite map
      bytes({0xc2, 0x41, 0x01}),             // a tag
      bytes({0xf9, 0x3c, 0x00}),             // a half float
      bytes({0xfb, 0, 0, 0, 0, 0, 0, 0, 0}), // a double
      bytes({0xf7}),                         // undefined
      bytes({0xff}),                         // a lone break
  };
  for (const auto &input : cases)
    EXPECT_FALSE(read_cbor(input)) << testing::PrintToString(input);
}

TEST(Cbor, RefusesEveryTruncation) {
  const auto whole = bytes({0xa2, 0x63, 'f', 'm', 't', 0x64, 'n', 'o', 'n', 'e',
                            0x03, 0x59, 0x00, 0x02, 0xaa, 0xbb});
  ASSERT_TRUE(read_cbor(whole));
  // Runs over every proper prefix, the empty one included. A cut at 14, for instance, leaves a
  // byte string that announces two bytes and has none.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    EXPECT_FALSE(read_cbor_prefix(whole.substr(0, n))) << n;
  }
}

TEST(Cbor, RefusesLengthsBeyondTheInputWithoutReservingThem) {
  // Reserving for the huge list count before checking it would throw instead of returning nullopt.
  // The map claims 2^63 pairs, whose doubled count wraps to 0. The last case announces two items
  // with one byte left, so it fails before any item is read.
  const std::vector<std::string> cases = {
      bytes({0x5b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
             0xff}),                              // bytes of 2^64 - 1
      bytes({0x7a, 0x7f, 0xff, 0xff, 0xff, 'a'}), // text of 2 GB
      bytes({0x9b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
             0xff}), // a list as long
      bytes({0xbb, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
             0x00}),       // a map whose count doubles to 0
      bytes({0x82, 0x01}), // one item short
  };
  for (const auto &input : cases)
    EXPECT_FALSE(read_cbor(input)) << testing::PrintToString(input);
}

TEST(Cbor, BoundsNestingAndItemCount) {
  const CborLimits limits{.max_depth = 8, .max_items = 64};
  // Each 0x81 is a list of one item, closed by the integer 0. With depth 8 that integer sits
  // exactly at max_depth and passes; with 9 it is one level too deep.
  auto nested = [](int depth) { return std::string(depth, '\x81') + '\x00'; };
  EXPECT_TRUE(read_cbor(nested(8), limits));
  EXPECT_FALSE(read_cbor(nested(9), limits));
  // A deep pile of lists, far past the stack any reader could afford to
  // recurse.
  EXPECT_FALSE(read_cbor(nested(100000), limits));

  auto list_of = [](int count) {
    // 0x98 puts the count in the next byte, since counts above 23 do not fit in the head. Each
    // zero byte is then one integer item.
    return bytes({0x98, count}) + std::string(count, '\x00');
  };
  // 63 integers and the list make 64 items, just the limit. With 64 integers the count passes its
  // own check, and the last integer becomes item 65.
  EXPECT_TRUE(read_cbor(list_of(63), limits));
  EXPECT_FALSE(read_cbor(list_of(64), limits))
      << "the list itself counts as an item";
}

TEST(Cbor, SurvivesJunk) {
  // Every two-byte input and a spread of longer ones: no crash, and a value
  // read whole is whole.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const auto input = bytes({a, b});
      // Refusal is fine here; what is checked is that a successful read never claims more bytes
      // than it was given.
      if (const auto read = read_cbor_prefix(input)) {
        EXPECT_LE(read->used, input.size());
      }
    }
  }
  // The fixed seed makes a failing round repeatable. The generator relies on unsigned wraparound,
  // which is well defined.
  std::uint32_t state = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string input;
    // Lengths cycle from 1 to 40 bytes.
    for (int i = 0; i < 1 + round % 40; ++i) {
      state = state * 1664525u + 1013904223u;
      // The top byte is used because the low bits of such a generator repeat after short periods.
      input.push_back(static_cast<char>(state >> 24));
    }
    if (const auto read = read_cbor_prefix(input)) {
      EXPECT_LE(read->used, input.size());
    }
  }
}

} // namespace
