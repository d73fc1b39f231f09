/*
 * Packs minute rows and events into byte blobs and reads them back, each value measured against
 * the row before it. Writer and Reader supply the number, text and double encodings; the pack and
 * unpack functions decide which fields are present and in what order. Nothing in a blob names its
 * fields, so each pair must keep the same order, the same starting row and the same flag bits. The
 * hour or day start is not stored either: unpacking needs the very value that packing was given.
 */
#include "history/history_blocks.hpp"

#include <bit>
#include <stdexcept>

#include "common/civil_time.hpp"

namespace lc::history::blocks {
namespace {

// First byte of every blob. A change to the layout, the flag bits or the defaults in Minute needs
// a new number, or old blobs would be misread.
constexpr unsigned char kFormat = 1;

// Differences wrap around like unsigned numbers, so any pair of values
// round-trips.
std::int64_t minus(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) -
                                   static_cast<std::uint64_t>(b));
}
std::int64_t plus(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) +
                                   static_cast<std::uint64_t>(b));
}

class Writer {
public:
  explicit Writer(std::vector<unsigned char> &out) : out_(out) {}
  void byte(unsigned char b) { out_.push_back(b); }
  // Seven bits per byte, lowest first, with the top bit saying that more follow: 300 becomes 0xAC
  // 0x02, and values below 128 take one byte.
  void unsigned_value(std::uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<unsigned char>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<unsigned char>(v));
  }
  // Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
  // become 0, 1, 2, 3. One byte covers -64 to 63.
  void signed_value(std::int64_t v) {
    unsigned_value((static_cast<std::uint64_t>(v) << 1) ^
                   static_cast<std::uint64_t>(v >> 63));
  }
  void text(const std::string &s) {
    unsigned_value(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }
  // Writes the bit pattern, low byte first, so the value comes back exactly and the blob does not
  // depend on the machine's byte order.
  void real(double d) {
    const auto bits = std::bit_cast<std::uint64_t>(d);
    for (int i = 0; i < 8; ++i)
      out_.push_back(static_cast<unsigned char>(bits >> (8 * i)));
  }

private:
  // Held by reference, so the vector must outlive the Writer.
  std::vector<unsigned char> &out_;
};

class Reader {
public:
  Reader(const unsigned char *p, std::size_t n) : p_(p), end_(p + n) {}
  bool done() const { return p_ == end_; }
  unsigned char byte() {
    need(1);
    return *p_++;
  }
  std::uint64_t unsigned_value() {
    std::uint64_t v = 0;
    // Ten bytes cover 64 bits; if the tenth still announces another, the block counts as damaged.
    for (int shift = 0; shift < 64; shift += 7) {
      const unsigned char b = byte();
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80))
        return v;
    }
    damaged();
  }
  std::int64_t signed_value() {
    // Undoes the sign folding: the bracket is all ones for an odd u and 0 for an even one, so 1
    // gives -1 and 2 gives 1.
    const std::uint64_t u = unsigned_value();
    return static_cast<std::int64_t>((u >> 1) ^ (~(u & 1) + 1));
  }
  std::string text() {
    const std::uint64_t n = unsigned_value();
    // The length comes from the blob, so it is checked before any byte is read or memory is taken
    // for it.
    need(n);
    std::string s(reinterpret_cast<const char *>(p_), n);
    p_ += n;
    return s;
  }
  double real() {
    need(8);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
      bits = (bits << 8) | p_[i];
    p_ += 8;
    return std::bit_cast<double>(bits);
  }

private:
  void need(std::uint64_t n) const {
    // Compares with the bytes that remain; adding a huge n to the pointer instead could overflow.
    if (static_cast<std::uint64_t>(end_ - p_) < n)
      damaged();
  }
  [[noreturn]] static void damaged() {
    throw std::runtime_error(
        "The history file is damaged: a packed block ends early.");
  }

  const unsigned char *p_;
  const unsigned char *end_;
};

void check_format(Reader &r) {
  if (r.byte() != kFormat)
    throw std::runtime_error(
        "The history file holds a block of an unknown format.");
}

// Minute fields, one bit each in a row's change mask. The two that change every
// running minute come first so that the mask of such a row fits in one byte.
constexpr std::uint64_t kRpm = 1, kResult = 2, kStatus = 4, kState = 8,
                        kFaults = 16, kPreset = 32, kOperator = 64, kGap = 128,
                        kTotal = 256;

// Packs three flags and the quality into one number: all three set with quality 2 gives 7 + 16 =
// 23. A change in any of them rewrites the whole number.
std::uint64_t status_of(const Minute &m) {
  return (m.has_rpm ? 1u : 0u) | (m.eligible ? 2u : 0u) |
         (m.running ? 4u : 0u) |
         (static_cast<std::uint64_t>(static_cast<unsigned>(m.quality)) << 3);
}

// An imaginary row one minute before the hour, so a first row at minute 0 has the usual gap of 1.
// Its other fields are the defaults of Minute, which makes those part of the stored format.
Minute first_previous(std::int64_t hour_ms) {
  Minute m;
  m.ts = hour_ms - kMinuteMs;
  return m;
}

// Event flags.
constexpr std::uint64_t kOnset = 1, kBlip = 2, kRecorder = 4, kStart = 8,
                        kEnd = 16, kRoll = 32;

} // namespace

std::vector<unsigned char> pack_minutes(const std::vector<Minute> &rows,
                                        std::int64_t hour_ms) {
  std::vector<unsigned char> out;
  out.reserve(1 + rows.size() * 4);
  Writer w(out);
  w.byte(kFormat);
  Minute prev = first_previous(hour_ms);
  for (const Minute &m : rows) {
    // Counted in minutes: a row three minutes after the last one stores 3, while the usual 1 is
    // left out.
    const std::int64_t gap = minus(m.ts, prev.ts) / kMinuteMs;
    const std::int64_t result_step = minus(m.result1, prev.result1);
    const std::int64_t total_step = minus(m.total, prev.total);
    std::uint64_t mask = 0;
    // The speed of an unmeasured row is not stored, and it reads back as 0.
    if (m.has_rpm && m.rpm10 != prev.rpm10)
      mask |= kRpm;
    if (result_step != 0)
      mask |= kResult;
    if (status_of(m) != status_of(prev))
      mask |= kStatus;
    if (m.state != prev.state)
      mask |= kState;
    if (m.faults != prev.faults)
      mask |= kFaults;
    if (m.preset1 != prev.preset1)
      mask |= kPreset;
    if (m.operator_id != prev.operator_id)
      mask |= kOperator;
    if (gap != 1)
      mask |= kGap;
    // The total normally moves with result1, so only the difference is kept: steps of 12 and 12
    // store nothing, steps of 12 and 15 store 3.
    if (total_step != result_step)
      mask |= kTotal;
    // A row that changes nothing and follows by one minute has mask 0 and takes just this byte.
    // The fields below follow in the order unpack_minutes reads them.
    w.unsigned_value(mask);
    if (mask & kRpm)
      w.signed_value(minus(m.rpm10, prev.rpm10));
    if (mask & kResult)
      w.signed_value(result_step);
    if (mask & kStatus)
      w.unsigned_value(status_of(m));
    if (mask & kState)
      w.signed_value(m.state);
    if (mask & kFaults)
      w.signed_value(m.faults);
    if (mask & kPreset)
      w.signed_value(minus(m.preset1, prev.preset1));
    if (mask & kOperator)
      w.signed_value(m.operator_id);
    if (mask & kGap)
      w.signed_value(gap);
    if (mask & kTotal)
      w.signed_value(minus(total_step, result_step));
    // The next row is measured from what the reader will have: whole minutes,
    // and the last measured speed carried over unmeasured minutes.
    const std::int64_t kept_rpm = m.has_rpm ? m.rpm10 : prev.rpm10;
    const std::int64_t read_ts = plus(prev.ts, gap * kMinuteMs);
    prev = m;
    prev.ts = read_ts;
    prev.rpm10 = kept_rpm;
  }
  return out;
}

void unpack_minutes(std::span<const unsigned char> bytes, std::int64_t hour_ms,
                    std::vector<Minute> &out) {
  Reader r(bytes.data(), bytes.size());
  check_format(r);
  Minute prev = first_previous(hour_ms);
  // A blob with only the format byte yields no rows, while an empty one already failed above.
  // Damage found midway leaves the rows read so far in out.
  while (!r.done()) {
    const std::uint64_t mask = r.unsigned_value();
    // Starts as a copy, so a field whose mask bit is clear keeps its earlier value.
    Minute m = prev;
    std::int64_t result_step = 0;
    if (mask & kRpm)
      m.rpm10 = plus(prev.rpm10, r.signed_value());
    if (mask & kResult)
      result_step = r.signed_value();
    if (mask & kStatus) {
      const std::uint64_t s = r.unsigned_value();
      m.has_rpm = s & 1;
      m.eligible = s & 2;
      m.running = s & 4;
      m.quality = static_cast<int>(s >> 3);
    }
    if (mask & kState)
      m.state = r.signed_value();
    if (mask & kFaults)
      m.faults = r.signed_value();
    if (mask & kPreset)
      m.preset1 = plus(prev.preset1, r.signed_value());
    if (mask & kOperator)
      m.operator_id = r.signed_value();
    const std::int64_t gap = mask & kGap ? r.signed_value() : 1;
    const std::int64_t total_step =
        mask & kTotal ? plus(result_step, r.signed_value()) : result_step;
    m.ts = plus(prev.ts, gap * kMinuteMs);
    m.result1 = plus(prev.result1, result_step);
    m.total = plus(prev.total, total_step);
    // Saved before the speed is cleared, to match the speed the packer carries over: after 250, an
    // unmeasured minute and 252, the third row stores +2.
    prev = m;
    if (!m.has_rpm)
      m.rpm10 = 0;
    out.push_back(m);
  }
}

std::vector<unsigned char> pack_events(const std::vector<Event> &events,
                                       std::int64_t day_ms) {
  std::vector<unsigned char> out;
  out.reserve(1 + events.size() * 16);
  Writer w(out);
  w.byte(kFormat);
  std::int64_t prev_ts = day_ms, prev_seq = 0;
  for (const Event &e : events) {
    // The bits of pct are tested because -0.0 equals 0 as a number and would lose its sign.
    const bool roll = e.counter_before != 0 || e.set_value != 0 ||
                      std::bit_cast<std::uint64_t>(e.pct) != 0;
    const std::uint64_t flags = (e.onset ? kOnset : 0) | (e.blip ? kBlip : 0) |
                                (e.recorder ? kRecorder : 0) |
                                (e.start_ms != 0 ? kStart : 0) |
                                (e.end_ms != 0 ? kEnd : 0) | (roll ? kRoll : 0);
    w.unsigned_value(flags);
    // The first event is measured from the start of the day, later ones from the event before; seq
    // starts from 0.
    w.signed_value(minus(e.ts, prev_ts));
    w.signed_value(minus(e.seq, prev_seq));
    w.text(e.key);
    w.signed_value(e.session);
    w.signed_value(e.worker_id);
    // Start and end are kept as distances from ts, which are shorter than full times. A 0 means
    // not set and is not written.
    if (flags & kStart)
      w.signed_value(minus(e.ts, e.start_ms));
    if (flags & kEnd)
      w.signed_value(minus(e.end_ms, e.ts));
    if (flags & kRoll) {
      w.signed_value(e.counter_before);
      w.signed_value(e.set_value);
      w.real(e.pct);
    }
    prev_ts = e.ts;
    prev_seq = e.seq;
  }
  return out;
}

void unpack_events(std::span<const unsigned char> bytes, std::int64_t day_ms,
                   std::vector<Event> &out) {
  Reader r(bytes.data(), bytes.size());
  check_format(r);
  std::int64_t prev_ts = day_ms, prev_seq = 0;
  while (!r.done()) {
    Event e;
    const std::uint64_t flags = r.unsigned_value();
    e.onset = flags & kOnset;
    e.blip = flags & kBlip;
    e.recorder = flags & kRecorder;
    // Each read moves the Reader on, so these statements cannot be reordered; the start and end
    // below also need ts first.
    e.ts = plus(prev_ts, r.signed_value());
    e.seq = plus(prev_seq, r.signed_value());
    e.key = r.text();
    e.session = r.signed_value();
    e.worker_id = r.signed_value();
    if (flags & kStart)
      e.start_ms = minus(e.ts, r.signed_value());
    if (flags & kEnd)
      e.end_ms = plus(e.ts, r.signed_value());
    if (flags & kRoll) {
      e.counter_before = r.signed_value();
      e.set_value = r.signed_value();
      e.pct = r.real();
    }
    prev_ts = e.ts;
    prev_seq = e.seq;
    out.push_back(std::move(e));
  }
}

} // namespace lc::history::blocks
