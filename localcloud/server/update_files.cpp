/*
 * Answers requests for one folder's files: a JSON feed with the server's origin filled in, or a
 * package sent whole or as one byte range. The name is checked before the disk is touched, then
 * its ending decides between feed and package. Files are read anew for each request, so changes in
 * the folder show at once. HEAD takes the same way as GET and drops the body at the end.
 * set_origin() has to run before a feed is served, or its placeholders are replaced by nothing.
 */
#include "server/update_files.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

namespace lc::server {
namespace fs = std::filesystem;
namespace {

constexpr const char *kPlain = "text/plain; charset=utf-8";

// A single plain name: no folders, no hidden files, nothing to escape with.
bool plain_name(std::string_view name) {
  // The dot check also covers "." and "..". The length 3 is given because the list ends in a zero
  // byte, which a plain C string would lose.
  return !name.empty() && name.front() != '.' &&
         name.find_first_of(std::string_view("/\\\0", 3)) ==
             std::string_view::npos;
}

// Holds the whole file in memory; one that cannot be opened gives an empty string, not an error.
std::string read_all(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  return std::move(body).str();
}

// Both ends are inclusive.
struct Range {
  std::uint64_t first = 0, last = 0;
};

// "bytes=A-B" or "bytes=A-" within a file of `size` bytes; none otherwise.
std::optional<Range> one_range(std::string_view header, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  // An empty file has no valid range, and size - 1 below would wrap around for it.
  if (!header.starts_with(kUnit) || size == 0)
    return std::nullopt;
  header.remove_prefix(kUnit.size());
  const auto dash = header.find('-');
  // A dash in front is the "last N bytes" form, which is not supported.
  if (dash == std::string_view::npos || dash == 0)
    return std::nullopt;
  Range r;
  const auto a = header.substr(0, dash), b = header.substr(dash + 1);
  // from_chars stops at the first character that is no digit, so stopping early means extra text.
  // In "0-1,4-5" the end part is "1,4-5", and the comma refuses it.
  if (std::from_chars(a.data(), a.data() + a.size(), r.first).ptr !=
      a.data() + a.size())
    return std::nullopt;
  r.last = size - 1;
  if (!b.empty()) {
    if (std::from_chars(b.data(), b.data() + b.size(), r.last).ptr !=
        b.data() + b.size())
      return std::nullopt;
    // For 10 bytes, "0-524287" becomes 0 to 9.
    r.last = std::min(r.last, size - 1);
  }
  // Catches reversed ranges and a start past the end: "10-" of 10 bytes gives 10 > 9.
  if (r.first > r.last)
    return std::nullopt;
  return r;
}

} // namespace

UpdateFiles::UpdateFiles(fs::path folder) : folder_(std::move(folder)) {}

Response UpdateFiles::answer(const Incoming &in) const {
  // substr throws when its start lies past the end, so the start is limited for paths shorter than
  // the prefix.
  const std::string_view name = std::string_view(in.path).substr(
      std::min(in.path.size(), kUpdatesPrefix.size()));
  if (!in.path.starts_with(kUpdatesPrefix) || !plain_name(name))
    return text_response(http::status::not_found, kPlain,
                         "There is no update file at " + in.path + ".");
  const fs::path file = folder_ / std::string(name);
  std::error_code ec;
  const bool present = fs::is_regular_file(file, ec);
  Response r;
  if (name.ends_with(".json")) {
    if (!present) {
      r = Response{http::status::no_content, 11};
      r.set(http::field::cache_control, "no-store");
      return r;
    }
    std::string feed = read_all(file);
    constexpr std::string_view kPlaceholder = "{{origin}}";
    // The search goes on behind the inserted origin, so inserted text is not searched again.
    for (auto at = feed.find(kPlaceholder); at != std::string::npos;
         at = feed.find(kPlaceholder, at + origin_.size()))
      feed.replace(at, kPlaceholder.size(), origin_);
    r = text_response(http::status::ok, "application/json", std::move(feed));
  } else {
    if (!present)
      return text_response(http::status::not_found, kPlain,
                           "There is no update file at " + in.path + ".");
    std::string body = read_all(file);
    // Taken from the bytes read, so the ranges and totals sent agree with the data even if the
    // file changes meanwhile.
    const std::uint64_t size = body.size();
    const std::string range = in.header("Range");
    // HEAD ignores a range and reports the full length.
    if (range.empty() || in.method() == http::verb::head) {
      r = text_response(http::status::ok, "application/octet-stream",
                        std::move(body));
    } else if (const auto part = one_range(range, size)) {
      r = text_response(http::status::partial_content,
                        "application/octet-stream",
                        body.substr(part->first, part->last - part->first + 1));
      r.set(http::field::content_range, "bytes " + std::to_string(part->first) +
                                            "-" + std::to_string(part->last) +
                                            "/" + std::to_string(size));
    } else {
      r = text_response(http::status::range_not_satisfiable, kPlain,
                        "The range " + range + " is not one this file has.");
      r.set(http::field::content_range, "bytes */" + std::to_string(size));
      return r;
    }
    r.set(http::field::accept_ranges, "bytes");
  }
  r.set(http::field::cache_control, "no-cache");
  if (in.method() == http::verb::head)
    r.body().clear(); // the length of the body it does not carry stays
  return r;
}

} // namespace lc::server
