/*
 * Checks the embedded asset table against the fixture folder it should mirror, and the perfect
 * hash that places its keys. Lookup is tested with real keys, near misses and keys that hash into
 * an occupied slot. The hash builder is also run on generated keys of several counts, and
 * decompression is given a broken stream.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "embedded_assets.h"
#include "webshell/asset_table.h"
#include "webshell/phf_builder.h"

namespace zuvo::webshell {
namespace {
namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AssetTable, EveryFixtureFileRoundTripsByteForByte) {
  const AssetTable table = embedded_asset_table();
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(ZUVO_FIXTURE_DIR)) {
    if (!e.is_regular_file()) continue;
    ++files;
    // Table keys are paths relative to the fixture folder, with forward slashes and a leading one.
    const std::string key = "/" + fs::relative(e.path(), ZUVO_FIXTURE_DIR).generic_string();
    const AssetEntry* entry = find_asset(table, key);
    ASSERT_NE(entry, nullptr) << key;
    const auto bytes = brotli_decompress(entry->compressed);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), read_file(e.path())) << key;
  }
  // Every file was found above, so equal counts mean that the table holds nothing beyond the
  // fixture files.
  EXPECT_EQ(files, table.entries.size());
  EXPECT_EQ(table.displacements.size(), (files + 4) / 5);  // one pair per five entries
}

TEST(AssetTable, KeysAreExactNotPrefixesOrCaseFolded) {
  const AssetTable table = embedded_asset_table();
  for (const char* absent : {"index.html", "/INDEX.HTML", "/index.htm", "/index.html/", "/assets", ""})
    EXPECT_EQ(find_asset(table, absent), nullptr) << absent;
}

// A key that lands in another file's slot must not be served as that file.
TEST(AssetTable, KeyHashingIntoAnOccupiedSlotIsMissing) {
  const AssetTable table = embedded_asset_table();
  int collisions = 0;
  // The table has one slot per entry, so each probe lands on some file's slot and the loop ends
  // after five rounds. Only comparing the stored key can tell the probe from the occupant.
  for (int i = 0; i < 20000 && collisions < 5; ++i) {
    const std::string probe = "/probe-" + std::to_string(i);
    const SlotHashes h = slot_hashes(table.hash_key, probe);
    const Displacement& d = table.displacements[h.g % table.displacements.size()];
    const AssetEntry& occupant = table.entries[slot_index(h, d, table.entries.size())];
    ASSERT_NE(occupant.key, probe);
    ++collisions;
    EXPECT_EQ(find_asset(table, probe), nullptr) << probe << " was served as " << occupant.key;
  }
  EXPECT_EQ(collisions, 5);
}

TEST(PerfectHash, PlacesEveryKeyInItsOwnSlot) {
  // With five keys to a bucket, 5 and 6 lie on either side of a boundary (1 bucket, then 2); 400
  // keys fill 80 buckets.
  for (std::size_t n : {1u, 2u, 5u, 6u, 97u, 400u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("/assets/file-" + std::to_string(i * 7919) + ".js");
    const PerfectHash phf = build_perfect_hash(keys);
    ASSERT_EQ(phf.order.size(), n);
    for (std::size_t k = 0; k < n; ++k) {
      const SlotHashes h = slot_hashes(phf.hash_key, keys[k]);
      const auto slot = slot_index(h, phf.displacements[h.g % phf.displacements.size()], n);
      // Each slot holds one index, so finding every k at its computed slot also proves that no two
      // keys share one.
      EXPECT_EQ(phf.order[slot], k) << "n=" << n << " key=" << keys[k];
    }
  }
}

TEST(PerfectHash, DuplicateKeysAreRefused) {
  // Fails only after all attempts are used up, as equal keys collide under every hash key.
  EXPECT_THROW(build_perfect_hash({"/a", "/a"}), std::runtime_error);
}

TEST(Brotli, DamagedStreamIsNotDecoded) {
  const std::vector<std::uint8_t> junk{0xff, 0x00, 0x13, 0x37, 0x42};
  EXPECT_FALSE(brotli_decompress(junk));
}

}  // namespace
}  // namespace zuvo::webshell
