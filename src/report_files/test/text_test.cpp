/*
 * Checks UTF-8 repair, validation and conversion against shared byte cases, and that decoding then
 * encoding restores the text.
 */
#include "text.hpp"

#include <gtest/gtest.h>

namespace zuvo::report_files {
namespace {

TEST(Text, LossyTextReplacesEachBrokenSequenceOnce) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // A cut sequence is one replacement, but ED A0 80 is three: A0 may not follow ED, so each byte
  // is broken alone.
  const Case cases[] = {
      {"plain/ascii", "plain/ascii"},
      {"Fabrik\xC3\xA4t", "Fabrik\xC3\xA4t"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"cut\xE2\x82", "cut\xEF\xBF\xBD"},               // truncated three-byte sequence
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},         // overlong slash
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_text(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(is_valid_text(c.bytes), c.bytes == c.text) << c.bytes;
  }
}

TEST(Text, DecodeAndEncodeRoundTrip) {
  // One character of each encoded length, from one byte to four.
  const std::string text = "A\xC3\xA4\xE2\x80\x94\xF0\x9F\xA7\xB6";
  const std::u32string chars = decode_text(text);
  EXPECT_EQ(chars, (std::u32string{U'A', U'\u00E4', U'\u2014', U'\U0001F9F6'}));
  EXPECT_EQ(encode_text(chars), text);
}

}  // namespace
}  // namespace zuvo::report_files
