/*
 * Pins the text form of report ids: two lowercase hexadecimal numbers joined by a hyphen, neither
 * padded with zeros, and a thousand drawn ids without a repeat.
 */
#include "ids.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace zuvo::report_files {
namespace {

TEST(Ids, HexNanosAndCounterWithoutLeadingZeros) {
  EXPECT_EQ(format_id(0, 1), "0-1");
  EXPECT_EQ(format_id(0x18d2f3a4b5c6d7e8ULL, 0x2a), "18d2f3a4b5c6d7e8-2a");
  EXPECT_EQ(format_id(UINT64_MAX, UINT64_MAX), "ffffffffffffffff-ffffffffffffffff");
}

TEST(Ids, SameNanosecondDiffersInCounterPart) {
  EXPECT_NE(format_id(42, 7), format_id(42, 8));
}

TEST(Ids, DrawnIdsAreDistinctAndWellFormed) {
  // Neither part may begin with 0, so even format_id(0, 1), "0-1", would fail this form.
  const std::regex form("[1-9a-f][0-9a-f]*-[1-9a-f][0-9a-f]*");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = draw_id();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
}

}  // namespace
}  // namespace zuvo::report_files
