/*
 * Decides whether a caller may read or write the document at a path, and refuses whatever no
 * branch names. allowed() matches the first two path segments against the caller's uid or
 * Membership; allowed_write() asks allowed() first and then narrows the answer by the names of the
 * changed fields, which changed_fields() gets by comparing two versions of a document. No state is
 * kept between calls: the membership arrives through a callback that runs only in the branches
 * that need it.
 */
#include "docstore/rules.hpp"

#include <algorithm>
#include <cctype>

#include "docstore/paths.hpp"

namespace lc::docstore {

using json = nlohmann::json;

namespace {

// A missing key and a value of another type both read as empty: {"role": {"integerValue": "3"}}
// gives "".
std::string text(const json &fields, const char *key) {
  auto it = fields.find(key);
  if (it == fields.end() || !it->is_object())
    return {};
  return it->value("stringValue", "");
}

std::vector<std::string> texts(const json &fields, const char *key) {
  std::vector<std::string> out;
  auto it = fields.find(key);
  if (it == fields.end() || !it->is_object() || !it->contains("arrayValue"))
    return out;
  // "values" may be absent from an empty array, hence the default. Entries that are not strings
  // are skipped without failing the rest.
  for (const auto &v : (*it)["arrayValue"].value("values", json::array()))
    if (v.is_object() && v.contains("stringValue"))
      out.push_back(v["stringValue"].get<std::string>());
  return out;
}

std::string trimmed_lower(std::string s) {
  // The cast matters: std::isspace is undefined for negative values, which a plain char can hold
  // for non-ASCII bytes.
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start])))
    ++start;
  s.erase(0, start);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  return s;
}

// The user document's fields that decide what its user may reach.
const std::set<std::string> kMembershipFields = {
    "factory_id", "factoryId", "gateway_ids", "gateways", "role"};
// The factory document's fields a client writes itself.
const std::set<std::string> kMemberFactoryFields = {"alert_thresholds",
                                                    "updated_at"};
const std::set<std::string> kOwnerFactoryFields = {
    "alert_thresholds", "updated_at", "renamed_nodes", "renamed_gateways"};

bool within(const std::set<std::string> &changed,
            const std::set<std::string> &allowed_fields) {
  // std::includes needs both ranges sorted alike, which std::set provides. An empty `changed` fits
  // any list, so a write that changes nothing passes.
  return std::includes(allowed_fields.begin(), allowed_fields.end(),
                       changed.begin(), changed.end());
}

} // namespace

Membership membership_from_user_fields(const json &fields) {
  Membership m;
  if (!fields.is_object())
    return m;
  m.factory_id = text(fields, "factory_id");
  if (m.factory_id.empty())
    m.factory_id = text(fields, "factoryId");
  m.gateway_ids = texts(fields, "gateway_ids");
  if (m.gateway_ids.empty())
    m.gateway_ids = texts(fields, "gateways");
  // " Owner " becomes "owner"; a missing or blank role leaves the default of Membership in place.
  if (std::string role = trimmed_lower(text(fields, "role")); !role.empty())
    m.role = role;
  return m;
}

bool allowed(const Caller &caller, const std::string &path, Access access,
             const std::function<Membership()> &membership) {
  if (caller.uid.empty())
    return false;
  const Segments s = split_path(path);
  // A query on a top-level collection reads the whole collection.
  if (s.size() < 2)
    return s.size() == 1 && s[0] == "news_editions" && access == Access::Read;
  const std::string &top = s[0];
  const std::string &id = s[1];
  if (top == "users")
    return id == caller.uid;
  // Exactly two segments: a path below an edition is refused.
  if (top == "news_editions")
    return access == Access::Read && s.size() == 2;
  if (top == "factory_configs") {
    const Membership m = membership();
    // The test for empty keeps a user without a factory from matching any id.
    return !m.factory_id.empty() && m.factory_id == id;
  }
  if (top == "device_telemetry") {
    const Membership m = membership();
    return std::find(m.gateway_ids.begin(), m.gateway_ids.end(), id) !=
           m.gateway_ids.end();
  }
  return false;
}

bool allowed_write(const Caller &caller, const std::string &path,
                   const std::set<std::string> &changed,
                   const std::function<Membership()> &membership) {
  // Besides the access check, this guarantees two segments or more, since allowed() refuses
  // shorter paths for writes; s[0] below relies on it.
  if (!allowed(caller, path, Access::Write, membership))
    return false;
  const Segments s = split_path(path);
  // Documents under the user's own are free to write. On the user document itself one membership
  // field spoils the write: {"name"} passes, {"name", "role"} is refused.
  if (s[0] == "users")
    return s.size() > 2 || !std::any_of(changed.begin(), changed.end(),
                                        [](const std::string &f) {
                                          return kMembershipFields.count(f) > 0;
                                        });
  // Telemetry is what the gateways report: only the cloud itself writes it.
  if (s[0] == "device_telemetry")
    return false;
  if (s[0] != "factory_configs")
    return true;
  // A staff visit signs in as the owner but names nothing of the owner's.
  if (s.size() == 2)
    return within(changed, membership().role == "owner" && !caller.staff_visit
                               ? kOwnerFactoryFields
                               : kMemberFactoryFields);
  // Everything else of the factory (shift plan, roster, registry) is the
  // functions' to write.
  return s.size() == 4 && s[2] == "notification_prefs" && s[3] == caller.uid;
}

std::set<std::string> changed_fields(const std::optional<json> &before,
                                     const std::optional<json> &after) {
  std::set<std::string> out;
  // The empty object stands in for an absent document, so a creation or a deletion lists every
  // field of the version that exists.
  const json none = json::object();
  const json &a = before ? *before : none;
  const json &b = after ? *after : none;
  // contains() has to come first, because operator[] on a const json must not be given a missing
  // key. From {a: 1, b: 2} to {a: 1, b: 3, c: 4}, this loop finds b and the next one c.
  for (const auto &[key, value] : a.items())
    if (!b.contains(key) || b[key] != value)
      out.insert(key);
  for (const auto &[key, value] : b.items())
    if (!a.contains(key))
      out.insert(key);
  return out;
}

} // namespace lc::docstore
