/*
 * Decodes percent escapes and splits form text into fields. Splitting happens on the raw text and
 * decoding on each piece, so an escaped '&' or '=' stays part of its name or value.
 */
#include "common/percent_decode.hpp"

namespace lc {

std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%2B" passes, while in "%4" the index i + 2 is already
    // past the end and the '%' is copied.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
        hex(text[i + 2]) >= 0) {
      out.push_back(
          static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else if (plus_is_space && text[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::multimap<std::string, std::string>
parse_form_urlencoded(std::string_view text) {
  std::multimap<std::string, std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto amp = text.find('&', start);
    if (amp == std::string_view::npos)
      amp = text.size();
    const auto part = text.substr(start, amp - start);
    if (!part.empty()) {
      // Only the first '=' separates, so "a==b" gives "a" the value "=b".
      const auto eq = part.find('=');
      if (eq == std::string_view::npos)
        out.emplace(percent_decode(part, true), "");
      else
        out.emplace(percent_decode(part.substr(0, eq), true),
                    percent_decode(part.substr(eq + 1), true));
    }
    start = amp + 1;
  }
  return out;
}

} // namespace lc
