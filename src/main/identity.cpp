/*
 * Forms the product name and a heading of name, version and the revision's first eight characters,
 * or fewer.
 */
#include "identity.h"

namespace zuvo::shell {

const std::string& product_name(const webshell::AppConfig& config) {
  return webshell::product_name_or_default(config.identity);
}

std::string heading_line(const webshell::AppConfig& config) {
  return product_name(config) + " " + config.identity.version + " \u00b7 " + config.revision.substr(0, 8);
}

}  // namespace zuvo::shell
