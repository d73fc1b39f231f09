#pragma once

#include <map>
#include <string>
#include <string_view>

namespace lc {

// %XX decoded; a '%' not followed by two hex digits stays as it is. Forms also
// decode '+'.
std::string percent_decode(std::string_view text, bool plus_is_space);

// The fields of a query string or a form body
// (application/x-www-form-urlencoded), names and values decoded as forms are.
// Every field is kept, repeats in the order given; one without '=' has an
// empty value.
std::multimap<std::string, std::string>
parse_form_urlencoded(std::string_view text);

} // namespace lc
