// Any bytes as a document name or path, split in two to compare.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docstore/paths.hpp"
#include "store/store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  // An odd size gives the second half the extra byte: 5 bytes split into 2 and 3.
  const std::string_view a = text.substr(0, size / 2),
                         b = text.substr(size / 2);
  // Only a name that parses is taken apart and rebuilt, since the later calls work on its parts.
  if (const auto name = lc::docstore::parse_name(text)) {
    const auto segments = lc::docstore::split_path(name->relative);
    (void)lc::docstore::join_path(segments);
    (void)lc::docstore::full_name(name->database, name->relative);
  }
  if (lc::docstore::is_document_path(text)) {
    (void)lc::docstore::parent_collection(text);
    (void)lc::docstore::last_segment(text);
  }
  (void)lc::store::valid_document_path(text);
  (void)lc::store::parent_collection(text);
  (void)lc::store::collection_id(text);
  // Swapping the arguments must flip the sign, and equal paths must give 0 both ways; sorting by
  // this comparison relies on that.
  if (lc::docstore::compare_paths(a, b) != -lc::docstore::compare_paths(b, a))
    __builtin_trap();
  return 0;
}
