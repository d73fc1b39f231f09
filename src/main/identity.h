#pragma once

#include <string>

#include "webshell/config.h"

namespace zuvo::shell {

// Product, version, " · " and the first 8 digits of the build revision.
std::string heading_line(const webshell::AppConfig& config);
const std::string& product_name(const webshell::AppConfig& config);

}  // namespace zuvo::shell
