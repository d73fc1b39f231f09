#include "feed.h"

#include <sys/utsname.h>

#include <algorithm>
#include <charconv>

namespace zuvo::updater {

std::optional<std::vector<unsigned long>> parse_version(std::string_view text) {
  std::vector<unsigned long> parts;
  while (true) {
    unsigned long part = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), part);
    if (ec != std::errc() || end == text.data())
      return std::nullopt;
    parts.push_back(part);
    text.remove_prefix(std::size_t(end - text.data()));
    if (text.empty())
      return parts;
    if (text.front() != '.')
      return std::nullopt;
    text.remove_prefix(1);
  }
}

std::optional<std::strong_ordering> compare_versions(std::string_view a,
                                                     std::string_view b) {
  auto x = parse_version(a), y = parse_version(b);
  if (!x || !y)
    return std::nullopt;
  const auto size = std::max(x->size(), y->size());
  x->resize(size);
  y->resize(size);
  return *x <=> *y;
}

std::string machine_arch() {
  utsname name{};
  return ::uname(&name) == 0 ? std::string(name.machine)
                             : std::string("x86_64");
}

bool SourcePolicy::allows(std::string_view url) const {
  if (url.starts_with("https://") && url.size() > 8)
    return true;
  return std::ranges::any_of(http_origins, [url](const std::string &origin) {
    return url.starts_with(origin) && url.size() > origin.size() &&
           url[origin.size()] == '/';
  });
}

FeedReading read_feed(std::string_view body, std::string_view platform,
                      std::string_view running_version,
                      const SourcePolicy &sources) {
  if (body.size() > kMaxFeedBytes)
    return {std::nullopt, "the update feed is larger than 64 KiB"};
  const auto feed = nlohmann::json::parse(body, nullptr, false);
  if (feed.is_discarded() || !feed.is_object())
    return {std::nullopt, "the update feed is not a JSON object"};
  const auto text = [&feed](const char *key) {
    const auto it = feed.find(key);
    return it != feed.end() && it->is_string() ? it->get<std::string>()
                                               : std::string();
  };
  Offer offer{text("version"), text("notes"), text("pub_date"), {}, {}, feed};
  const auto order = compare_versions(offer.version, running_version);
  if (!order)
    return {std::nullopt, "the update feed's version \"" + offer.version +
                              "\" is not a version number"};
  if (*order <= 0)
    return {};
  const auto platforms = feed.find("platforms");
  if (platforms == feed.end() || !platforms->is_object() ||
      !platforms->contains(platform) ||
      !(*platforms)[std::string(platform)].is_object())
    return {std::nullopt,
            "the update feed has no entry for " + std::string(platform)};
  const auto &entry = (*platforms)[std::string(platform)];
  const auto url = entry.find("url"), signature = entry.find("signature");
  if (url == entry.end() || !url->is_string() || signature == entry.end() ||
      !signature->is_string())
    return {std::nullopt, "the update feed's entry for " +
                              std::string(platform) +
                              " lacks its url or signature"};
  if (!sources.allows(url->get<std::string>()))
    return {std::nullopt,
            "the update feed's package is not offered over https"};
  offer.url = url->get<std::string>();
  offer.signature = signature->get<std::string>();
  return {std::move(offer), {}};
}

} // namespace zuvo::updater
