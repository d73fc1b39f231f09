/*
 * Checks the access rules as plain functions of a caller, a path and what is asked, with no
 * service or store. allowed() judges reads and writes by path, and allowed_write() also looks at
 * the top-level fields a write changes, which changed_fields() works out from the document before
 * and after. Both get the caller's membership through a callback, which
 * membership_from_user_fields() can fill from the user's record. Roles and factory ids come from
 * that record and not from the request.
 */
#include <gtest/gtest.h>

#include "docstore/rules.hpp"
#include "docstore/values.hpp"

using namespace lc::docstore;

TEST(Rules, UsersReachOnlyTheirOwnFactoryGatewaysAndRecord) {
  const Membership member{"F1", {"G1", "G2"}};
  // Finding the membership costs a read of the user's record, so the callback counts its calls and
  // the end of the test can show that a path under the caller's own record needs none.
  int lookups = 0;
  auto lookup = [&] {
    ++lookups;
    return member;
  };
  const Caller u1{"u1", json::object()};
  const Caller nobody{};
  // The table pairs what is allowed with its nearest forbidden neighbour: own record against
  // another's, a factory's sub-collection against the list of all factories, reading the news
  // against writing it. The path "users/" is what an empty uid would give as its own record, so a
  // caller who is not signed in must still be refused there.
  struct Case {
    const Caller *caller;
    std::string path;
    Access access;
    bool want;
  } cases[] = {
      {&u1, "users/u1", Access::Read, true},
      {&u1, "users/u1", Access::Write, true},
      {&u1, "users/u1/app_installs/i1", Access::Write, true},
      {&u1, "users/u2", Access::Read, false},
      {&u1, "users", Access::Read, false},
      {&u1, "factory_configs/F1", Access::Write, true},
      {&u1, "factory_configs/F1/shift_config/current", Access::Read, true},
      {&u1, "factory_configs/F1/orders", Access::Read, true},
      {&u1, "factory_configs/F1/day_stories", Access::Read, true},
      {&u1, "factory_configs/F1/day_stories/2026-12-14", Access::Read, true},
      {&u1, "factory_configs/F2", Access::Read, false},
      {&u1, "factory_configs", Access::Read, false},
      {&u1, "device_telemetry/G2/live_board/current", Access::Read, true},
      {&u1, "device_telemetry/G1/slave_analytics/N1/fault_events", Access::Read,
       true},
      {&u1, "device_telemetry/G3", Access::Read, false},
      {&u1, "news_editions/latest", Access::Read, true},
      {&u1, "news_editions", Access::Read, true},
      {&u1, "news_editions/latest", Access::Write, false},
      {&u1, "secrets/x", Access::Read, false},
      {&nobody, "news_editions/latest", Access::Read, false},
      {&nobody, "users/", Access::Read, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(allowed(*c.caller, c.path, c.access, lookup), c.want)
        << c.caller->uid << " " << c.path;
  EXPECT_EQ(allowed(u1, "users/u1", Access::Read, lookup), true);
  const int before = lookups;
  allowed(u1, "users/u1", Access::Read, lookup);
  EXPECT_EQ(lookups,
            before); // the user record is read only when the path needs it
}

TEST(Rules, AnEmptyFactoryIdMatchesNothing) {
  // With an empty factory id, a plain comparison would match the empty segment after
  // "factory_configs/", so an empty id has to be ruled out first. A user without gateways reaches
  // no telemetry either.
  auto none = [] { return Membership{}; };
  EXPECT_FALSE(allowed(Caller{"u1", json::object()}, "factory_configs/",
                       Access::Read, none));
  EXPECT_FALSE(allowed(Caller{"u1", json::object()}, "device_telemetry/G1",
                       Access::Read, none));
}

TEST(Rules, MembershipReadsEitherFieldSpelling) {
  Membership a = membership_from_user_fields(
      fields_from_plain({{"factory_id", "F1"}, {"gateway_ids", {"G1", "G2"}}}));
  EXPECT_EQ(a.factory_id, "F1");
  EXPECT_EQ(a.gateway_ids, (std::vector<std::string>{"G1", "G2"}));
  // The other spellings are read when a record uses them. The number 3 among the gateways is not a
  // text and is left out, while G7 is kept.
  Membership b = membership_from_user_fields(
      fields_from_plain({{"factoryId", "F9"}, {"gateways", {"G7", 3}}}));
  EXPECT_EQ(b.factory_id, "F9");
  EXPECT_EQ(b.gateway_ids, (std::vector<std::string>{"G7"}));
}

TEST(Rules, ChangedFieldsAreTheTopLevelFieldsThatDiffer) {
  const json before = fields_from_plain(
      {{"a", 1}, {"m", {{"x", 1}, {"y", 2}}}, {"keep", true}});
  const json nested = fields_from_plain(
      {{"a", 1}, {"m", {{"x", 1}, {"y", 3}}}, {"keep", true}});
  const json added = fields_from_plain(
      {{"a", 1}, {"m", {{"x", 1}, {"y", 2}}}, {"keep", true}, {"b", 0}});
  using Fields = std::set<std::string>;
  EXPECT_EQ(changed_fields(before, before), Fields{});
  // A change deep inside m is reported as m itself, because the write rules are stated for
  // top-level fields.
  EXPECT_EQ(changed_fields(before, nested), Fields{"m"});
  EXPECT_EQ(changed_fields(before, added), Fields{"b"});
  EXPECT_EQ(changed_fields(before, std::nullopt), (Fields{"a", "keep", "m"}))
      << "a delete changes everything";
  // A document that did not exist counts as having no fields, so a creation changes all the fields
  // it brings.
  EXPECT_EQ(changed_fields(std::nullopt, fields_from_plain({{"a", 1}})),
            Fields{"a"});
}

// The role is trimmed and put in lower case, so " Manager " becomes "manager" and compares equal
// to the role names in the rules. A record without a role, as of a user known just by a factory,
// reads as the owner.
TEST(Rules, RoleIsReadTrimmedAndOwnerWhenMissing) {
  EXPECT_EQ(
      membership_from_user_fields(fields_from_plain({{"role", " Manager "}}))
          .role,
      "manager");
  EXPECT_EQ(
      membership_from_user_fields(fields_from_plain({{"factory_id", "F1"}}))
          .role,
      "owner");
}

TEST(Rules, TheFactoryDocumentsOwnerFieldsAreTheOwnersOwnWrite) {
  auto owner_of_f1 = [] { return Membership{"F1", {"G1"}}; };
  const Caller owner{"u1", json::object()};
  // Same uid as the owner and the same membership, but with staff claims: the refusals below
  // therefore come from the visit alone.
  const Caller visit{"u1",
                     {{"zuvo_staff_uid", "s1"}, {"zuvo_staff_visit", "v1"}},
                     std::nullopt,
                     true};
  // The changed set is given by hand, so these cases test the rule without building documents. A
  // staff visit may change the alert limits but not the names, and day stories, which members may
  // read, are not theirs to write.
  struct Case {
    const char *what;
    const Caller *caller;
    std::string path;
    std::set<std::string> changed;
    bool want;
  } cases[] = {
      {"the owner's machine names",
       &owner,
       "factory_configs/F1",
       {"renamed_nodes", "updated_at"},
       true},
      {"another factory's machine names",
       &owner,
       "factory_configs/F2",
       {"renamed_nodes"},
       false},
      {"a staff visit's machine names",
       &visit,
       "factory_configs/F1",
       {"renamed_nodes", "updated_at"},
       false},
      {"a staff visit's gateway names",
       &visit,
       "factory_configs/F1",
       {"renamed_gateways"},
       false},
      {"a staff visit's alert limits",
       &visit,
       "factory_configs/F1",
       {"alert_thresholds", "updated_at"},
       true},
      {"the owner's day story",
       &owner,
       "factory_configs/F1/day_stories/2026-12-14",
       {"cover"},
       false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(allowed_write(*c.caller, c.path, c.changed, owner_of_f1), c.want)
        << c.what;
}

TEST(Rules, TheSetUpsProgressIsTheUsersOwnButTheirMembershipIsNot) {
  auto member = [] { return Membership{"F1", {"G1"}}; };
  const Caller user{"u1", json::object()};
  const std::set<std::string> progress = {
      "onboarding_complete", "onboarding_step", "onboarding_wifi_done",
      "onboarding_updated_at", "onboarding_completed_at"};
  EXPECT_TRUE(allowed_write(user, "users/u1", progress, member));
  for (const char *field : {"factory_id", "gateway_ids", "role"}) {
    // The set holds the allowed fields plus one guarded field: a single forbidden field is enough
    // to refuse the whole write.
    std::set<std::string> changed = progress;
    changed.insert(field);
    EXPECT_FALSE(allowed_write(user, "users/u1", changed, member)) << field;
  }
  EXPECT_FALSE(allowed_write(user, "users/u2", progress, member));
}
