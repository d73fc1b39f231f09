// Any bytes as a document name or path, split in two to compare.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docstore/paths.hpp"
#include "store/store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const std::string_view a = text.substr(0, size / 2),
                         b = text.substr(size / 2);
  if (const auto name = lc::docstore::parseName(text)) {
    const auto segments = lc::docstore::splitPath(name->relative);
    (void)lc::docstore::joinPath(segments);
    (void)lc::docstore::fullName(name->database, name->relative);
  }
  if (lc::docstore::isDocumentPath(text)) {
    (void)lc::docstore::parentCollection(text);
    (void)lc::docstore::lastSegment(text);
  }
  (void)lc::store::valid_document_path(text);
  (void)lc::store::parent_collection(text);
  (void)lc::store::collection_id(text);
  if (lc::docstore::comparePaths(a, b) != -lc::docstore::comparePaths(b, a))
    __builtin_trap();
  return 0;
}
