/*
 * Decides whether a new password may be used and words the refusal. password_context_of() gathers
 * the role, names and address from the account and its documents, and password_refusal() tests the
 * password against them. Length is measured on the password as typed, while the word tests run on
 * a folded form in which look-alike signs have become letters. Both sides of a comparison must be
 * folded the same way, or matches would be missed. The first failing rule gives the answer, so the
 * order of the tests decides which sentence the user sees.
 */
#include "auth/password_policy.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include "auth/access.hpp"
#include "docstore/values.hpp"

namespace lc::auth {
namespace {

// Characters, not bytes: a UTF-8 continuation byte starts no character.
std::size_t characters(const std::string &s) {
  // Counts the bytes that do not have the form 10xxxxxx. An "é" in UTF-8 is two bytes, C3 A9, and
  // counts once.
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// UTF-16 code units: characters beyond the basic plane (4-byte UTF-8) count
// twice.
std::size_t utf16_units(const std::string &s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80)
      continue;
    // A lead byte from F0 up starts a 4-byte character, which takes two UTF-16 units; shorter ones
    // take one.
    n += (c >= 0xF0) ? 2 : 1;
  }
  return n;
}

// Lower-case with look-alike digits and signs read as letters, then only a-z
// and 0-9.
std::string look_alike(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    // For example "P@ssw0rd" becomes "password" and "Zuv0!" becomes "zuvoi". Spaces, hyphens and
    // other signs are dropped, so "z-u-v-o" reads as "zuvo" too.
    char m = static_cast<char>(std::tolower(c));
    switch (m) {
    case '@':
    case '4':
      m = 'a';
      break;
    case '3':
      m = 'e';
      break;
    case '1':
    case '!':
    case '|':
      m = 'i';
      break;
    case '0':
      m = 'o';
      break;
    case '$':
    case '5':
      m = 's';
      break;
    case '7':
      m = 't';
      break;
    default:
      break;
    }
    if ((m >= 'a' && m <= 'z') || (m >= '0' && m <= '9'))
      out.push_back(m);
  }
  return out;
}

std::vector<std::string> words(const std::string &s) {
  std::vector<std::string> out;
  std::string cur;
  for (unsigned char c : s) {
    if (std::isalnum(c))
      cur.push_back(static_cast<char>(std::tolower(c)));
    else if (!cur.empty())
      out.push_back(std::exchange(cur, {}));
  }
  // The last word has no separator after it, so it is added here.
  if (!cur.empty())
    out.push_back(cur);
  return out;
}

bool contains_any(const std::string &normal,
                  const std::vector<std::string> &tokens,
                  const std::vector<std::string> &ignored) {
  for (const auto &t : tokens) {
    // Words under three characters would turn up in too many passwords by chance. The ignore list
    // is matched before folding, so "Red Lotus Knits Pvt Ltd" leaves only "red" and "lotus" to
    // look for.
    if (t.size() < 3 ||
        std::find(ignored.begin(), ignored.end(), t) != ignored.end())
      continue;
    if (normal.find(look_alike(t)) != std::string::npos)
      return true;
  }
  return false;
}

// Lower-case entries, as words() yields; a capital letter here would never match.
const std::vector<std::string> kFactoryFillers = {
    "private", "limited",     "pvt",        "ltd",      "llp",
    "and",     "the",         "industries", "industry", "knits",
    "knit",    "knitting",    "fabrics",    "fabric",   "textiles",
    "textile", "mills",       "mill",       "exports",  "export",
    "company", "enterprises", "enterprise", "garments", "processing",
    "yarns",   "yarn",        "india",      "group"};
const std::vector<std::string> kMailWords = {
    "gmail",      "googlemail", "yahoo",   "ymail", "rediffmail",
    "rediff",     "outlook",    "hotmail", "live",  "msn",
    "icloud",     "me",         "mac",     "aol",   "proton",
    "protonmail", "zoho",       "mail",    "gmx",   "yandex",
    "com",        "co",         "in",      "net",   "org"};
const std::vector<std::string> kEveryday = {
    "password", "passw0rd", "qwerty",    "qwertyuiop", "asdfghjkl", "zxcvbnm",
    "123456",   "12345678", "123456789", "1234567890", "iloveyou",  "welcome",
    "letmein",  "admin",    "football",  "cricket",    "baseball",  "dragon",
    "monkey",   "sunshine", "princess",  "master",     "shadow",    "superman",
    "michael",  "jennifer", "trustno1",  "abc123",     "hello",     "freedom",
    "whatever"};

} // namespace

std::optional<std::string> password_refusal(const std::string &password,
                                            const PasswordContext &c) {
  // The minimum counts characters and the maximum below counts UTF-16 units, so an emoji outside
  // the basic plane adds 1 to the first and 2 to the second.
  const std::size_t min = c.role == "staff" ? 15 : 12;
  if (characters(password) < min)
    return "Use at least " + std::to_string(min) +
           " characters. A short sentence you'll remember works well.";
  if (utf16_units(password) > 128)
    return std::string("Use 128 characters or fewer.");
  const std::string normal = look_alike(password);
  if (normal.find("zuvo") != std::string::npos)
    return std::string(
        "It can't contain \"zuvo\". It's the first word anyone would try.");
  if (contains_any(normal, words(c.factory_name), kFactoryFillers))
    return std::string("It can't contain your factory's name. People who know "
                       "the factory could guess it.");
  if (contains_any(normal, words(c.email), kMailWords))
    return std::string("It can't contain your email address or part of it.");
  if (contains_any(normal, words(c.display_name), {}))
    return std::string(
        "It can't contain your name. People who know you could guess it.");
  // Everyday: the password is little more than one of the words attackers try
  // first.
  for (const auto &w : kEveryday) {
    // The list is folded as well, since "123456" appears in the folded password as "i2eas6".
    const std::string lw = look_alike(w);
    // The word may be at most 5 folded characters short of the whole. "Password1234" folds to 12
    // characters, under 8 + 6, and is refused; "password123456" has 14 and passes this test.
    if (normal.find(lw) != std::string::npos && normal.size() < lw.size() + 6)
      return std::string("That's an everyday password that people try first. "
                         "Pick something only you would think of.");
  }
  return std::nullopt;
}

PasswordContext password_context_of(store::Store &store,
                                    const UserRecord &user) {
  PasswordContext context{"owner", user.email, "", user.display_name};
  // membership_of() uses only the uid, so the claims can stay empty.
  const auto m = membership_of(store, Caller{user.uid, user.email, {}});
  // Without a user document the role stays "owner", which means the 12-character minimum and no
  // factory name to test.
  if (!m)
    return context;
  context.role = m->role;
  const auto factory =
      m->factory_id.empty()
          ? std::nullopt
          : store.get_document("factory_configs/" + m->factory_id);
  if (factory) {
    const nlohmann::json f = docstore::plain_from_fields(factory->fields());
    if (const auto name = f.find("name"); name != f.end() && name->is_string())
      context.factory_name = name->get<std::string>();
  }
  return context;
}

} // namespace lc::auth
