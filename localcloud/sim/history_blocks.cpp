/*
 * Packs minute rows and events into small byte blocks and reads them back. A block starts with a
 * format byte, and each record then has a mask or flags telling which optional fields follow;
 * times and several numbers are stored as differences from the record before. Writing and reading
 * must keep the same field order and start from the same hour or day, since that start is not in
 * the block. The unpack functions append to `out` and throw on a damaged block.
 */
#include "sim/history_blocks.hpp"

#include <bit>
#include <stdexcept>

#include "sim/civil_time.hpp"

namespace lc::sim::blocks {
namespace {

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
  // Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC
  // 0x02.
  void unsignedValue(std::uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<unsigned char>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<unsigned char>(v));
  }
  // Puts the sign in the lowest bit so that small negative numbers stay short too: 0, -1, 1, -2
  // become 0, 1, 2, 3.
  void signedValue(std::int64_t v) {
    unsignedValue((static_cast<std::uint64_t>(v) << 1) ^
                  static_cast<std::uint64_t>(v >> 63));
  }
  void text(const std::string &s) {
    unsignedValue(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }
  // Stores the exact bits, lowest byte first on any machine, so that negative zero and NaN
  // survive.
  void real(double d) {
    const auto bits = std::bit_cast<std::uint64_t>(d);
    for (int i = 0; i < 8; ++i)
      out_.push_back(static_cast<unsigned char>(bits >> (8 * i)));
  }

private:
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
  std::uint64_t unsignedValue() {
    std::uint64_t v = 0;
    // 64 bits need at most ten bytes; a value that still goes on after the tenth is treated as
    // damage.
    for (int shift = 0; shift < 64; shift += 7) {
      const unsigned char b = byte();
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80))
        return v;
    }
    damaged();
  }
  std::int64_t signedValue() {
    const std::uint64_t u = unsignedValue();
    // The right side is 0 for even and all ones for odd numbers: 3 gives 1 with its bits flipped,
    // which is -2.
    return static_cast<std::int64_t>((u >> 1) ^ (~(u & 1) + 1));
  }
  std::string text() {
    const std::uint64_t n = unsignedValue();
    // Checked before the string is built, so a damaged length neither reads past the block nor
    // allocates for it.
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
    // Compares with the bytes left; adding a huge n to the pointer could overflow.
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

void checkFormat(Reader &r) {
  if (r.byte() != kFormat)
    throw std::runtime_error(
        "The history file holds a block of an unknown format.");
}

// Minute fields, one bit each in a row's change mask. The two that change every
// running minute come first so that the mask of such a row fits in one byte.
constexpr std::uint64_t kRpm = 1, kResult = 2, kStatus = 4, kState = 8,
                        kFaults = 16, kPreset = 32, kOperator = 64, kGap = 128,
                        kTotal = 256;

// Three flags in the low bits and the quality above them: a measured, running minute that is not
// eligible, with quality 2, is 1 + 4 + 16 = 21.
std::uint64_t statusOf(const Minute &m) {
  return (m.hasRpm ? 1u : 0u) | (m.eligible ? 2u : 0u) | (m.running ? 4u : 0u) |
         (static_cast<std::uint64_t>(static_cast<unsigned>(m.quality)) << 3);
}

// A made-up row one minute before the hour, so that a first row at the full hour has the usual gap
// of 1 and need not store it. Both directions must start from it.
Minute firstPrevious(std::int64_t hourMs) {
  Minute m;
  m.ts = hourMs - kMinuteMs;
  return m;
}

// Event flags.
constexpr std::uint64_t kOnset = 1, kBlip = 2, kRecorder = 4, kStart = 8,
                        kEnd = 16, kRoll = 32;

} // namespace

std::vector<unsigned char> packMinutes(const std::vector<Minute> &rows,
                                       std::int64_t hourMs) {
  std::vector<unsigned char> out;
  out.reserve(1 + rows.size() * 4);
  Writer w(out);
  w.byte(kFormat);
  Minute prev = firstPrevious(hourMs);
  for (const Minute &m : rows) {
    const std::int64_t gap = minus(m.ts, prev.ts) / kMinuteMs;
    const std::int64_t resultStep = minus(m.result1, prev.result1);
    // When total grows by the same step as result1, nothing is stored for it; otherwise only the
    // difference between the two steps is.
    const std::int64_t totalStep = minus(m.total, prev.total);
    std::uint64_t mask = 0;
    // A speed that was not measured is not stored; the reader gives 0 for it.
    if (m.hasRpm && m.rpm10 != prev.rpm10)
      mask |= kRpm;
    if (resultStep != 0)
      mask |= kResult;
    if (statusOf(m) != statusOf(prev))
      mask |= kStatus;
    if (m.state != prev.state)
      mask |= kState;
    if (m.faults != prev.faults)
      mask |= kFaults;
    if (m.preset1 != prev.preset1)
      mask |= kPreset;
    if (m.operatorId != prev.operatorId)
      mask |= kOperator;
    if (gap != 1)
      mask |= kGap;
    if (totalStep != resultStep)
      mask |= kTotal;
    // Unchanged fields cost nothing. If rpm10 rises by 3 and result1 and total by 2, one minute
    // later, the row is mask 3, then 6 and 4: three bytes.
    w.unsignedValue(mask);
    if (mask & kRpm)
      w.signedValue(minus(m.rpm10, prev.rpm10));
    if (mask & kResult)
      w.signedValue(resultStep);
    if (mask & kStatus)
      w.unsignedValue(statusOf(m));
    if (mask & kState)
      w.signedValue(m.state);
    if (mask & kFaults)
      w.signedValue(m.faults);
    if (mask & kPreset)
      w.signedValue(minus(m.preset1, prev.preset1));
    if (mask & kOperator)
      w.signedValue(m.operatorId);
    if (mask & kGap)
      w.signedValue(gap);
    if (mask & kTotal)
      w.signedValue(minus(totalStep, resultStep));
    // The next row is measured from what the reader will have: whole minutes,
    // and the last measured speed carried over unmeasured minutes.
    const std::int64_t keptRpm = m.hasRpm ? m.rpm10 : prev.rpm10;
    // Keeps cut-off seconds from adding up. For rows at 0, 90 and 180 s the second is read back as
    // 60 s, so the third gets a gap of 2 and lands on 180 s again.
    const std::int64_t readTs = plus(prev.ts, gap * kMinuteMs);
    prev = m;
    prev.ts = readTs;
    prev.rpm10 = keptRpm;
  }
  return out;
}

void unpackMinutes(const unsigned char *data, std::size_t size,
                   std::int64_t hourMs, std::vector<Minute> &out) {
  Reader r(data, size);
  checkFormat(r);
  Minute prev = firstPrevious(hourMs);
  // A block cut off inside a row throws, and the rows read before that stay in `out`.
  while (!r.done()) {
    const std::uint64_t mask = r.unsignedValue();
    // Starts as a copy, so fields missing from the mask keep the previous row's value.
    Minute m = prev;
    std::int64_t resultStep = 0;
    if (mask & kRpm)
      m.rpm10 = plus(prev.rpm10, r.signedValue());
    if (mask & kResult)
      resultStep = r.signedValue();
    if (mask & kStatus) {
      const std::uint64_t s = r.unsignedValue();
      m.hasRpm = s & 1;
      m.eligible = s & 2;
      m.running = s & 4;
      m.quality = static_cast<int>(s >> 3);
    }
    if (mask & kState)
      m.state = r.signedValue();
    if (mask & kFaults)
      m.faults = r.signedValue();
    if (mask & kPreset)
      m.preset1 = plus(prev.preset1, r.signedValue());
    if (mask & kOperator)
      m.operatorId = r.signedValue();
    const std::int64_t gap = mask & kGap ? r.signedValue() : 1;
    const std::int64_t totalStep =
        mask & kTotal ? plus(resultStep, r.signedValue()) : resultStep;
    m.ts = plus(prev.ts, gap * kMinuteMs);
    m.result1 = plus(prev.result1, resultStep);
    m.total = plus(prev.total, totalStep);
    // Copied before the speed is cleared: the next difference counts from the last measured speed,
    // as in packMinutes, while the caller gets 0 for an unmeasured minute.
    prev = m;
    if (!m.hasRpm)
      m.rpm10 = 0;
    out.push_back(m);
  }
}

std::vector<unsigned char> packEvents(const std::vector<Event> &events,
                                      std::int64_t dayMs) {
  std::vector<unsigned char> out;
  out.reserve(1 + events.size() * 16);
  Writer w(out);
  w.byte(kFormat);
  std::int64_t prevTs = dayMs, prevSeq = 0;
  for (const Event &e : events) {
    // pct is compared by its bits, because negative zero equals 0 as a number and would otherwise
    // be lost.
    const bool roll = e.counterBefore != 0 || e.setValue != 0 ||
                      std::bit_cast<std::uint64_t>(e.pct) != 0;
    // A start or end of 0 means there is none, and no bytes are written for it.
    const std::uint64_t flags = (e.onset ? kOnset : 0) | (e.blip ? kBlip : 0) |
                                (e.recorder ? kRecorder : 0) |
                                (e.startMs != 0 ? kStart : 0) |
                                (e.endMs != 0 ? kEnd : 0) | (roll ? kRoll : 0);
    w.unsignedValue(flags);
    w.signedValue(minus(e.ts, prevTs));
    w.signedValue(minus(e.seq, prevSeq));
    w.text(e.key);
    w.signedValue(e.session);
    w.signedValue(e.workerId);
    // The start is counted back from the event and the end forward from it, so both are positive
    // for an event that lies between them.
    if (flags & kStart)
      w.signedValue(minus(e.ts, e.startMs));
    if (flags & kEnd)
      w.signedValue(minus(e.endMs, e.ts));
    if (flags & kRoll) {
      w.signedValue(e.counterBefore);
      w.signedValue(e.setValue);
      w.real(e.pct);
    }
    prevTs = e.ts;
    prevSeq = e.seq;
  }
  return out;
}

void unpackEvents(const unsigned char *data, std::size_t size,
                  std::int64_t dayMs, std::vector<Event> &out) {
  Reader r(data, size);
  checkFormat(r);
  std::int64_t prevTs = dayMs, prevSeq = 0;
  while (!r.done()) {
    // Unlike a minute row, each event starts fresh; only its time and sequence number build on the
    // one before.
    Event e;
    const std::uint64_t flags = r.unsignedValue();
    e.onset = flags & kOnset;
    e.blip = flags & kBlip;
    e.recorder = flags & kRecorder;
    e.ts = plus(prevTs, r.signedValue());
    e.seq = plus(prevSeq, r.signedValue());
    e.key = r.text();
    e.session = r.signedValue();
    e.workerId = r.signedValue();
    // Needs e.ts, which is why the time is read before the start and end.
    if (flags & kStart)
      e.startMs = minus(e.ts, r.signedValue());
    if (flags & kEnd)
      e.endMs = plus(e.ts, r.signedValue());
    if (flags & kRoll) {
      e.counterBefore = r.signedValue();
      e.setValue = r.signedValue();
      e.pct = r.real();
    }
    prevTs = e.ts;
    prevSeq = e.seq;
    out.push_back(std::move(e));
  }
}

} // namespace lc::sim::blocks
