/*
 * Works out a caller's role, factory and gateways from two stored documents, read afresh on each
 * call. membership_of() reads the user's document first, because its factory_id names the factory
 * document to read next, and then merges the gateway lists of both. Code that writes documents can
 * ask is_membership_document() whether a path feeds that answer.
 */
#include "auth/access.hpp"

#include <algorithm>
#include <cctype>

#include "docstore/values.hpp"

namespace lc::auth {
using nlohmann::json;

namespace {
std::string trimmed_lower(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.pop_back();
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.erase(s.begin());
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return s;
}

void add_ids(const json &list, std::vector<std::string> &out) {
  if (!list.is_array())
    return;
  // Skips empty, non-text and already listed ids, so a user's [g1, g2] followed by a factory's
  // [g2, g3] gives g1, g2, g3.
  for (const auto &id : list)
    if (id.is_string() && !id.get<std::string>().empty() &&
        std::find(out.begin(), out.end(), id.get<std::string>()) == out.end())
      out.push_back(id.get<std::string>());
}
} // namespace

bool Membership::has_gateway(const std::string &id) const {
  return std::find(gateway_ids.begin(), gateway_ids.end(), id) !=
         gateway_ids.end();
}

std::optional<Membership> membership_of(store::Store &store,
                                        const Caller &caller) {
  const auto doc = store.get_document("users/" + caller.uid);
  if (!doc)
    return std::nullopt;
  const json user = docstore::plain_from_fields(doc->fields());
  Membership m;
  m.uid = caller.uid;
  auto text = [&](const char *key) {
    auto it = user.find(key);
    return it != user.end() && it->is_string() ? it->get<std::string>()
                                               : std::string();
  };
  m.role = trimmed_lower(text("role"));
  if (m.role.empty())
    m.role = "owner";
  m.factory_id = text("factory_id");
  if (auto it = user.find("gateway_ids"); it != user.end())
    add_ids(*it, m.gateway_ids);
  // A factory_id whose document is missing stays in the result, and only the user's own gateways
  // count.
  if (!m.factory_id.empty()) {
    if (const auto factory =
            store.get_document("factory_configs/" + m.factory_id)) {
      const json f = docstore::plain_from_fields(factory->fields());
      if (auto it = f.find("gateway_ids"); it != f.end())
        add_ids(*it, m.gateway_ids);
    }
  }
  return m;
}

bool is_membership_document(std::string_view path) {
  if (path.starts_with("users/"))
    return true;
  constexpr std::string_view kFactories = "factory_configs/";
  // factory_configs/f1 matches, while factory_configs/f1/logs/x has a further slash and does not.
  // Under users/ a path of any depth matches.
  return path.starts_with(kFactories) &&
         path.find('/', kFactories.size()) == std::string_view::npos;
}

} // namespace lc::auth
