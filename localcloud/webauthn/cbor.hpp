#pragma once
// A bounded CBOR reader for what authenticators send: attestation objects and
// COSE keys. Definite lengths only (CTAP2's canonical form), no floats or tags;
// nesting, item counts and every length are checked against the input before
// anything is kept, so junk costs no more than its own size.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lc::webauthn {

struct CborValue {
  enum class Kind {
    Unsigned,
    Negative,
    Bytes,
    Text,
    Array,
    Map,
    False,
    True,
    Null
  };
  Kind kind = Kind::Null;
  // Unsigned: the value; Negative: the value is -1 - number.
  std::uint64_t number = 0;
  // Bytes and Text.
  std::string bytes;
  // Array: the items; Map: key, value, key, value, ...
  std::vector<CborValue> items;

  // The integer, when it is one that fits.
  std::optional<std::int64_t> integer() const;
  // A map's value under an integer or a text key.
  const CborValue *find(std::int64_t key) const;
  const CborValue *find(std::string_view key) const;
};

struct CborLimits {
  int max_depth = 8;
  std::size_t max_items = 1024;
};

struct CborRead {
  CborValue value;
  // How many bytes of the input the value took.
  std::size_t used = 0;
};

// Reads one value from the start of the input; what follows it is left alone.
std::optional<CborRead> read_cbor_prefix(std::string_view input,
                                         CborLimits limits = {});
// Reads one value that must take the whole input.
std::optional<CborValue> read_cbor(std::string_view input,
                                   CborLimits limits = {});

} // namespace lc::webauthn
