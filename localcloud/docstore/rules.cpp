#include "docstore/rules.hpp"

#include <algorithm>

#include "docstore/paths.hpp"

namespace lc::docstore {

using json = nlohmann::json;

namespace {

std::string text(const json& fields, const char* key) {
  auto it = fields.find(key);
  if (it == fields.end() || !it->is_object()) return {};
  return it->value("stringValue", "");
}

std::vector<std::string> texts(const json& fields, const char* key) {
  std::vector<std::string> out;
  auto it = fields.find(key);
  if (it == fields.end() || !it->is_object() || !it->contains("arrayValue")) return out;
  for (const auto& v : (*it)["arrayValue"].value("values", json::array()))
    if (v.is_object() && v.contains("stringValue")) out.push_back(v["stringValue"].get<std::string>());
  return out;
}

}  // namespace

Membership membershipFromUserFields(const json& fields) {
  Membership m;
  if (!fields.is_object()) return m;
  m.factoryId = text(fields, "factory_id");
  if (m.factoryId.empty()) m.factoryId = text(fields, "factoryId");
  m.gatewayIds = texts(fields, "gateway_ids");
  if (m.gatewayIds.empty()) m.gatewayIds = texts(fields, "gateways");
  return m;
}

bool allowed(const Caller& caller, const std::string& path, Access access,
             const std::function<Membership()>& membership) {
  if (caller.uid.empty()) return false;
  const Segments s = splitPath(path);
  // A query on a top-level collection reads the whole collection.
  if (s.size() < 2) return s.size() == 1 && s[0] == "news_editions" && access == Access::Read;
  const std::string& top = s[0];
  const std::string& id = s[1];
  if (top == "users") return id == caller.uid;
  if (top == "news_editions") return access == Access::Read && s.size() == 2;
  if (top == "factory_configs") {
    const Membership m = membership();
    return !m.factoryId.empty() && m.factoryId == id;
  }
  if (top == "device_telemetry") {
    const Membership m = membership();
    return std::find(m.gatewayIds.begin(), m.gatewayIds.end(), id) != m.gatewayIds.end();
  }
  return false;
}

}  // namespace lc::docstore
