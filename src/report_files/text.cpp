/*
 * Reads and writes UTF-8 by hand. One scanner, sequence_length, decides what is valid, and repair,
 * validation and decoding all step through the bytes by its result, so they agree on where a
 * broken sequence ends. A positive result is a whole character, a negative one the bytes to skip;
 * it is never zero, which keeps those loops moving.
 */
#include "text.hpp"

#include <cstdint>

namespace zuvo::report_files {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `i`, or of its longest valid prefix as a negative
// number (at least one byte), so that a broken sequence is replaced once, as a whole.
int sequence_length(std::string_view s, std::size_t i, char32_t* out) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  if (b0 < 0x80) {
    *out = b0;
    return 1;
  }
  int need = 0;
  char32_t value = 0;
  // These bounds apply to the next byte only; after the first continuation byte they return to the
  // full 80 to BF range.
  std::uint8_t low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    value = b0 & 0x0F;
    // Second bytes below A0 after E0, or below 90 after F0, would be overlong forms. Above 9F
    // after ED lie the surrogates, and above 8F after F4 the values past U+10FFFF.
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    value = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    // 80 to C1 and F5 to FF cannot start a character.
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    // For E2 82 at the end of the text, k = 1 passes and k = 2 runs out, giving -2: both bytes
    // become one replacement.
    if (i + k >= s.size()) return -k;
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    // The offending byte is not counted, as it may start the next character: E2 41 gives -1, and
    // 41 is then read as "A".
    if (b < low || b > high) return -k;
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (b & 0x3F);
  }
  *out = value;
  return need + 1;
}

}  // namespace

std::string lossy_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    const int n = sequence_length(bytes, i, &c);
    if (n > 0) {
      text.append(bytes.substr(i, n));
      i += n;
    } else {
      text.append(kReplacement);
      i += -n;
    }
  }
  return text;
}

std::string path_text(const std::filesystem::path& path) { return lossy_text(path.native()); }

bool is_valid_text(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    const int n = sequence_length(bytes, i, &c);
    if (n < 0) return false;
    i += n;
  }
  return true;
}

std::u32string decode_text(std::string_view utf8) {
  std::u32string chars;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c;
    const int n = sequence_length(utf8, i, &c);
    // The scanner leaves `c` unset for a broken sequence, so it may be read only when n is
    // positive.
    chars.push_back(n > 0 ? c : U'\uFFFD');
    i += n > 0 ? n : -n;
  }
  return chars;
}

std::string encode_text(std::u32string_view chars) {
  std::string out;
  for (char32_t c : chars) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // U+00E4 splits into 3 and 24 hex, giving the bytes C3 A4.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Covers 00 to 1F, then DEL together with the block 80 to 9F.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace zuvo::report_files
