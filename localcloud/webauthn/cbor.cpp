/*
 * Parses untrusted-length binary input into a tree of CborValue by recursive descent, then lets
 * callers look values up in it. Both entry points meet in read_cbor_prefix, which runs a fresh
 * Reader from depth 0; read_cbor adds the demand that no byte is left over. One cursor and one
 * item counter are shared by the whole recursion, so the limits hold for the tree and not per
 * container. A failure at any level makes the whole read return nullopt, with no partial tree.
 */
#include "webauthn/cbor.hpp"

#include <limits>

namespace lc::webauthn {

namespace {

class Reader {
public:
  Reader(std::string_view input, CborLimits limits)
      : input_(input), limits_(limits) {}

  std::optional<CborValue> value(int depth) {
    // The outermost value has depth 0, so max_depth 8 admits eight nested containers around a
    // scalar. The counter rises before the test, so containers, map keys and map values each use
    // up one item.
    if (depth > limits_.max_depth || ++items_ > limits_.max_items)
      return std::nullopt;
    if (at_ >= input_.size())
      return std::nullopt;
    const auto head = static_cast<std::uint8_t>(input_[at_++]);
    const int major = head >> 5;
    const int info = head & 0x1f;
    // Here the low bits select a value and are not a length or count, so this branch must come
    // before argument().
    if (major == 7)
      return simple(info);
    const auto argument = this->argument(info);
    if (!argument)
      return std::nullopt;
    CborValue out;
    switch (major) {
    case 0:
      out.kind = CborValue::Kind::Unsigned;
      out.number = *argument;
      return out;
    case 1:
      out.kind = CborValue::Kind::Negative;
      out.number = *argument;
      return out;
    case 2:
    case 3: {
      // The cursor never passes the end, so this subtraction cannot wrap; adding a 64-bit length
      // to the cursor could.
      if (*argument > input_.size() - at_)
        return std::nullopt;
      out.kind = major == 2 ? CborValue::Kind::Bytes : CborValue::Kind::Text;
      out.bytes.assign(input_.substr(at_, *argument));
      at_ += *argument;
      return out;
    }
    case 4:
    case 5: {
      // Each item takes at least one byte, so a count beyond what is left is a
      // lie.
      const std::uint64_t count = major == 5 ? *argument * 2 : *argument;
      // The undoubled argument is tested too because doubling can wrap: a map claiming 2^63 pairs
      // gives count 0 and would pass as empty. All three tests must precede reserve().
      if (*argument > input_.size() - at_ || count > input_.size() - at_ ||
          count > limits_.max_items) {
        return std::nullopt;
      }
      out.kind = major == 4 ? CborValue::Kind::Array : CborValue::Kind::Map;
      out.items.reserve(count);
      for (std::uint64_t i = 0; i < count; ++i) {
        auto item = value(depth + 1);
        if (!item)
          return std::nullopt;
        out.items.push_back(std::move(*item));
      }
      return out;
    }
    default:
      // Tags are not part of what authenticators send.
      return std::nullopt;
    }
  }

  std::size_t used() const { return at_; }

private:
  std::optional<std::uint64_t> argument(int info) {
    if (info < 24)
      return static_cast<std::uint64_t>(info);
    std::size_t size = 0;
    switch (info) {
    case 24:
      size = 1;
      break;
    case 25:
      size = 2;
      break;
    case 26:
      size = 4;
      break;
    case 27:
      size = 8;
      break;
    default:
      return std::nullopt; // reserved, or an indefinite length
    }
    if (size > input_.size() - at_)
      return std::nullopt;
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < size; ++i) {
      // Most significant byte first: 0x03 0xe8 becomes 3 * 256 + 232 = 1000. The cast stops a
      // signed char from smearing its sign over the higher bits.
      number = (number << 8) | static_cast<std::uint8_t>(input_[at_ + i]);
    }
    at_ += size;
    return number;
  }

  static std::optional<CborValue> simple(int info) {
    CborValue out;
    switch (info) {
    case 20:
      out.kind = CborValue::Kind::False;
      return out;
    case 21:
      out.kind = CborValue::Kind::True;
      return out;
    case 22:
      out.kind = CborValue::Kind::Null;
      return out;
    default:
      return std::nullopt; // floats, undefined, break and the rest
    }
  }

  std::string_view input_;
  CborLimits limits_;
  std::size_t at_ = 0;
  std::size_t items_ = 0;
};

} // namespace

std::optional<std::int64_t> CborValue::integer() const {
  constexpr auto kMax =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (kind == Kind::Unsigned && number <= kMax)
    return static_cast<std::int64_t>(number);
  // The same bound serves both signs: number 6 gives -7, and kMax gives exactly the smallest
  // int64_t without overflow.
  if (kind == Kind::Negative && number <= kMax)
    return -1 - static_cast<std::int64_t>(number);
  return std::nullopt;
}

const CborValue *CborValue::find(std::int64_t key) const {
  if (kind != Kind::Map)
    return nullptr;
  // Only even slots are keys. A key that is no fitting integer yields nullopt, which equals no
  // key; with duplicates the first match wins. The pointer returned lives inside items.
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    if (items[i].integer() == key)
      return &items[i + 1];
  }
  return nullptr;
}

const CborValue *CborValue::find(std::string_view key) const {
  if (kind != Kind::Map)
    return nullptr;
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    if (items[i].kind == Kind::Text && items[i].bytes == key)
      return &items[i + 1];
  }
  return nullptr;
}

std::optional<CborRead> read_cbor_prefix(std::string_view input,
                                         CborLimits limits) {
  Reader reader(input, limits);
  auto value = reader.value(0);
  if (!value)
    return std::nullopt;
  return CborRead{std::move(*value), reader.used()};
}

std::optional<CborValue> read_cbor(std::string_view input, CborLimits limits) {
  auto read = read_cbor_prefix(input, limits);
  if (!read || read->used != input.size())
    return std::nullopt;
  return std::move(read->value);
}

} // namespace lc::webauthn
