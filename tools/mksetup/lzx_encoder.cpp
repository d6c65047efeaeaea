#include "mksetup/lzx_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mksetup/lzx_huffman.h"

namespace kw::pack::lzx {

namespace {

constexpr int kNumChars = 256;
constexpr uint32_t kMinMatch = 2;
constexpr uint32_t kMaxMatch = 257;
constexpr int kNumPrimaryLengths = 7;
constexpr int kNumLengthSymbols = 249;
constexpr int kNumAlignedSymbols = 8;
constexpr int kNumPretreeSymbols = 20;
constexpr int kMaxSlots = 50;
constexpr int kMaxMainSymbols = kNumChars + kMaxSlots * 8;
constexpr int kMaxCodeLength = 16;
constexpr int kMaxPretreeLength = 15;  // four bits per length
constexpr int kMaxAlignedLength = 7;   // three bits per length
constexpr int kBlockVerbatim = 1;
constexpr int kBlockAligned = 2;
constexpr int kBlockUncompressed = 3;
constexpr size_t kMaxFramesPerBlock = 16;
// Frames whose matches are held at once (4 MB).
constexpr size_t kFramesPerParse = 128;
constexpr uint32_t kTranslatedFrames = 32768;  // the call translation ends after 1 GB
constexpr int64_t kMinTranslationSize = 12000000;
constexpr uint16_t kNoLength = 0xFFFF;
constexpr uint32_t kNiceLength = 96;
// A match of two bytes pays only when its offset is short.
constexpr uint32_t kPairReach = 1024;
// The price of a symbol the code of the block has no length for.
constexpr uint32_t kUnusedPrice = 14;
constexpr uint32_t kUnusedPretreePrice = 6;

// Offset slots: slot s covers formatted offsets base[s] .. base[s] + 2^bits[s] - 1
// (formatted offset = distance + 2; slots 0-2 are the three repeated offsets).
struct Slots {
  std::array<uint32_t, kMaxSlots + 1> base{};
  std::array<uint8_t, kMaxSlots + 1> bits{};
  Slots() {
    for (int s = 0; s <= kMaxSlots; ++s) {
      bits[s] = static_cast<uint8_t>(s < 4 ? 0 : std::min((s - 2) / 2, 17));
      base[s] = s == 0 ? 0 : base[s - 1] + (1u << bits[s - 1]);
    }
  }
  int SlotOf(uint32_t formatted) const {
    return static_cast<int>(std::upper_bound(base.begin(), base.end(), formatted) - base.begin()) - 1;
  }
};
const Slots& SlotTable() {
  static const Slots slots;
  return slots;
}

int NumSlots(int windowBits) {
  static constexpr int kSlots[] = {30, 32, 34, 36, 38, 42, 50};
  return kSlots[windowBits - kMinWindowBits];
}

struct Token {
  uint16_t mainSymbol = 0;  // a literal, or 256 + slot * 8 + length header
  uint16_t lengthSymbol = kNoLength;
  uint8_t footerBits = 0;
  uint32_t footer = 0;  // formatted offset - slot base
};

struct Histogram {
  std::array<uint32_t, kMaxMainSymbols> main{};
  std::array<uint32_t, kNumLengthSymbols> length{};
  std::array<uint32_t, kNumAlignedSymbols> aligned{};
  uint64_t footerBits = 0;      // verbatim footer bits in all
  uint64_t alignedFooters = 0;  // footers of three bits or more
  void Count(const Token& t) {
    ++main[t.mainSymbol];
    if (t.lengthSymbol != kNoLength) ++length[t.lengthSymbol];
    footerBits += t.footerBits;
    if (t.footerBits >= 3) {
      ++aligned[t.footer & 7];
      ++alignedFooters;
    }
  }
  void Add(const Histogram& o) {
    for (size_t i = 0; i < main.size(); ++i) main[i] += o.main[i];
    for (size_t i = 0; i < length.size(); ++i) length[i] += o.length[i];
    for (size_t i = 0; i < aligned.size(); ++i) aligned[i] += o.aligned[i];
    footerBits += o.footerBits;
    alignedFooters += o.alignedFooters;
  }
};

struct Frame {
  size_t start = 0;
  uint32_t size = 0;
  size_t tokenBegin = 0, tokenEnd = 0;
  std::array<uint32_t, 3> repeatsAfter{};  // R0-R2 once the frame's tokens are decoded
  Histogram histogram;
};

// --- The x86 call translation -------------------------------------------

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

void TranslateCalls(std::vector<uint8_t>& data, int64_t translationSize) {
  for (size_t frameStart = 0, frame = 0; frameStart < data.size() && frame < kTranslatedFrames;
       frameStart += kFrameSize, ++frame) {
    const size_t frameSize = std::min<size_t>(kFrameSize, data.size() - frameStart);
    if (frameSize <= 10) break;
    const size_t end = frameStart + frameSize - 10;
    for (size_t i = frameStart; i < end;) {
      if (data[i] != 0xE8) {
        ++i;
        continue;
      }
      const int64_t position = static_cast<int64_t>(i);
      const int64_t relative = static_cast<int32_t>(Le32(&data[i + 1]));
      if (relative >= -position && relative < translationSize) {
        const int64_t absolute =
            relative < translationSize - position ? relative + position : relative - translationSize;
        const uint32_t value = static_cast<uint32_t>(absolute);
        for (int b = 0; b < 4; ++b) data[i + 1 + b] = static_cast<uint8_t>(value >> (8 * b));
      }
      i += 5;
    }
  }
}

// --- Match finding: binary trees over three-byte hashes ------------------
//
// Every position is a node in the tree of its three bytes' hash, ordered by
// the bytes that follow. Walking from the root down to where the position
// belongs passes the candidates that share the longest prefixes with it;
// the walk re-links the tree so that the new position becomes its root.
// Nodes live in a ring as long as the window.

struct Match {
  uint32_t length;
  uint32_t distance;
};

class MatchFinder {
 public:
  MatchFinder(const std::vector<uint8_t>& data, uint32_t maxDistance, int depth)
      : data_(data), maxDistance_(maxDistance), depth_(depth) {
    int hashBits = 10;
    while (hashBits < 16 && (size_t{1} << hashBits) < data.size()) ++hashBits;
    hashShift_ = 32 - hashBits;
    head_.assign(size_t{1} << hashBits, kNone);
    size_t ring = 1;
    while (ring < data.size() && ring <= maxDistance) ring <<= 1;
    tree_.resize(2 * ring);
    pairs_.assign(65536, kNone);
    ringMask_ = ring - 1;
  }

  // The matches at `pos`, at most `limit` long, each longer than the one
  // before (and farther away): two bytes only from the last place of the
  // same two bytes when it is near, longer ones from the tree. Positions before `pos`
  // are entered into the trees first.
  void FindAll(size_t pos, uint32_t limit, std::vector<Match>* found) {
    while (inserted_ < pos) Walk(inserted_++, 0, nullptr);
    if (inserted_ == pos) Walk(inserted_++, limit, found);
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  size_t Hash(size_t pos) const {
    const uint32_t v = data_[pos] | (data_[pos + 1] << 8) | (data_[pos + 2] << 16);
    return (v * 2654435761u) >> hashShift_;
  }

  // Enters `pos` into its tree; with `found`, reports the matches on the
  // way (truncated to `limit`).
  void Walk(size_t pos, uint32_t limit, std::vector<Match>* found) {
    if (pos + 2 <= data_.size()) {
      const size_t pair = data_[pos] | (data_[pos + 1] << 8);
      const uint32_t last = pairs_[pair];
      pairs_[pair] = static_cast<uint32_t>(pos);
      if (found && limit >= kMinMatch && last != kNone && pos - last <= kPairReach) {
        found->push_back({kMinMatch, static_cast<uint32_t>(pos - last)});
      }
    }
    if (pos + 3 > data_.size()) return;
    // The tree orders by up to kMaxMatch bytes, however short `limit` is.
    const uint32_t lenLimit = static_cast<uint32_t>(std::min<size_t>(kMaxMatch, data_.size() - pos));
    const size_t h = Hash(pos);
    uint32_t candidate = head_[h];
    head_[h] = static_cast<uint32_t>(pos);
    uint32_t* smaller = &tree_[2 * (pos & ringMask_)];     // where the next smaller node goes
    uint32_t* larger = &tree_[2 * (pos & ringMask_) + 1];  // where the next larger node goes
    uint32_t smallerLength = 0, largerLength = 0;
    uint32_t best = 2;
    const uint8_t* here = &data_[pos];
    for (int depth = depth_;; --depth) {
      if (candidate == kNone || pos - candidate > maxDistance_ || depth == 0) {
        *smaller = *larger = kNone;
        return;
      }
      uint32_t* pair = &tree_[2 * (candidate & ringMask_)];
      const uint8_t* there = &data_[candidate];
      uint32_t length = std::min(smallerLength, largerLength);
      while (length < lenLimit && there[length] == here[length]) ++length;
      if (found && length > best && std::min(length, limit) > best) {
        best = std::min(length, limit);
        found->push_back({best, static_cast<uint32_t>(pos - candidate)});
      }
      if (length == lenLimit) {
        // The same bytes as far as the tree looks: `pos` takes the node's place.
        *smaller = pair[0];
        *larger = pair[1];
        return;
      }
      if (there[length] < here[length]) {
        *smaller = candidate;
        smaller = &pair[1];
        candidate = *smaller;
        smallerLength = length;
      } else {
        *larger = candidate;
        larger = &pair[0];
        candidate = *larger;
        largerLength = length;
      }
    }
  }

  const std::vector<uint8_t>& data_;
  uint32_t maxDistance_;
  int depth_;
  int hashShift_ = 16;
  std::vector<uint32_t> head_;
  std::vector<uint32_t> pairs_;  // the last position of every two bytes
  std::vector<uint32_t> tree_;  // per ring slot: the smaller and the larger child
  size_t ringMask_ = 0;
  size_t inserted_ = 0;
};

// --- Parsing: the cheapest path through each frame -------------------------
//
// Every position's matches are collected first (the repeated offsets of the
// path that reaches it, and what the hash chains find); then a forward pass
// finds the cheapest way to each position of the frame, priced with code
// lengths from the statistics of a first pass over the same frame (for the
// first frame, from a fixed estimate). The repeated offsets depend on the
// path, so each position keeps those of the cheapest path to it.

// Bit prices of the main and length symbols.
struct Prices {
  std::vector<uint32_t> main;
  std::vector<uint32_t> length;
  // In an aligned-offset block the low three bits of a footer of three
  // bits or more are coded with the aligned tree.
  bool aligned = false;
  std::array<uint32_t, kNumAlignedSymbols> alignedBits{};
};

Prices EstimatedPrices(int mainSymbols) {
  Prices p;
  p.main.assign(static_cast<size_t>(mainSymbols), 0);
  for (int s = 0; s < mainSymbols; ++s) p.main[static_cast<size_t>(s)] = s < kNumChars ? 8 : 9 + (s - kNumChars) / 64;
  p.length.assign(kNumLengthSymbols, 6);
  return p;
}

Prices PricesFrom(const Histogram& h, int mainSymbols) {
  // Every symbol counts once more, so that an unseen one is dear, not free.
  std::vector<uint32_t> main(h.main.begin(), h.main.begin() + mainSymbols);
  std::vector<uint32_t> length(h.length.begin(), h.length.end());
  for (uint32_t& f : main) f = 2 * f + 1;
  for (uint32_t& f : length) f = 2 * f + 1;
  Prices p;
  for (uint8_t l : CodeLengths(main, kMaxCodeLength)) p.main.push_back(l);
  for (uint8_t l : CodeLengths(length, kMaxCodeLength)) p.length.push_back(l);
  return p;
}

class Parser {
 public:
  Parser(const std::vector<uint8_t>& data, uint32_t maxDistance, int chainDepth, int mainSymbols)
      : data_(data), finder_(data, maxDistance, chainDepth), prices_(EstimatedPrices(mainSymbols)),
        mainSymbols_(mainSymbols) {}

  // Finds the matches of frames [first, last), which follow those found
  // before; the parses below read them.
  void CollectMatches(const std::vector<Frame>& frames, size_t first, size_t last) {
    chunkStart_ = frames[first].start;
    const size_t bytes = frames[last - 1].start + frames[last - 1].size - chunkStart_;
    matchStart_.assign(bytes + 1, 0);
    matches_.clear();
    for (size_t f = first; f < last; ++f) {
      const Frame& frame = frames[f];
      size_t skipTo = 0;
      for (uint32_t i = 0; i < frame.size; ++i) {
        const size_t pos = frame.start + i;
        matchStart_[pos - chunkStart_] = static_cast<uint32_t>(matches_.size());
        if (pos < skipTo) continue;
        const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(kMaxMatch, frame.size - i));
        const size_t before = matches_.size();
        finder_.FindAll(pos, limit, &matches_);
        // Inside a long match nothing better starts: skip the search there.
        if (matches_.size() > before && matches_.back().length >= kNiceLength) skipTo = pos + matches_.back().length;
      }
    }
    matchStart_[bytes] = static_cast<uint32_t>(matches_.size());
  }

  // The repeated offsets the next frame starts with.
  const std::array<uint32_t, 3>& Repeats() const { return repeats_; }
  void SetRepeats(const std::array<uint32_t, 3>& repeats) { repeats_ = repeats; }

  // The first parse of frames [first, last): each frame priced by a pass
  // over itself with the prices of the frame before. Appends to `tokens`.
  void Parse(std::vector<Frame>& frames, size_t first, size_t last, std::vector<Token>& tokens) {
    for (size_t f = first; f < last; ++f) {
      Frame& frame = frames[f];
      const std::array<uint32_t, 3> repeatsBefore = repeats_;
      // A first pass prices the second.
      Histogram estimate;
      for (const Token& t : Path(frame, prices_)) estimate.Count(t);
      repeats_ = repeatsBefore;
      Keep(frame, Path(frame, PricesFrom(estimate, mainSymbols_)), tokens);
      prices_ = PricesFrom(frame.histogram, mainSymbols_);
    }
  }

  // A parse of frames [first, last) with frame f priced by
  // framePrices[f - first] (the codes of the blocks of an earlier parse).
  void Reparse(std::vector<Frame>& frames, size_t first, size_t last, const std::vector<Prices>& framePrices,
               std::vector<Token>& tokens) {
    for (size_t f = first; f < last; ++f) Keep(frames[f], Path(frames[f], framePrices[f - first]), tokens);
  }

 private:
  void Keep(Frame& frame, const std::vector<Token>& path, std::vector<Token>& tokens) {
    frame.histogram = Histogram();
    frame.tokenBegin = tokens.size();
    for (const Token& t : path) {
      tokens.push_back(t);
      frame.histogram.Count(t);
    }
    frame.tokenEnd = tokens.size();
    frame.repeatsAfter = repeats_;
  }

  static uint32_t FooterPrice(const Prices& p, int slot, uint32_t footer) {
    const uint32_t bits = SlotTable().bits[slot];
    if (p.aligned && bits >= 3) return bits - 3 + p.alignedBits[footer & 7];
    return bits;
  }

  static uint32_t MatchPrice(const Prices& p, int slot, uint32_t length) {
    const uint32_t header = std::min<uint32_t>(length - kMinMatch, kNumPrimaryLengths);
    uint32_t price = p.main[static_cast<size_t>(kNumChars + slot * 8) + header];
    if (header == kNumPrimaryLengths) price += p.length[length - kMinMatch - kNumPrimaryLengths];
    return price;
  }

  // A step of the path: a literal, a match, or either followed by a
  // literal and a match at the repeated offset the step leaves first.
  struct Node {
    uint32_t cost = UINT32_MAX;
    uint32_t length = 0;  // of the step that reaches this position
    uint32_t first = 0;   // of its match; 0 when it starts with a literal
    uint32_t tail = 0;    // of the match after its literal; 0 for none
    uint32_t distance = 0;
    std::array<uint32_t, 3> repeats{};
  };

  // The bytes at `pos` that match those `distance` back, at most `limit`.
  uint32_t MatchLength(size_t pos, uint32_t distance, uint32_t limit) const {
    if (distance > pos) return 0;
    const uint8_t* here = &data_[pos];
    const uint8_t* there = here - distance;
    uint32_t length = 0;
    while (length < limit && there[length] == here[length]) ++length;
    return length;
  }

  // The cheapest tokens for the frame; repeats_ follows them.
  std::vector<Token> Path(const Frame& frame, const Prices& p) {
    const Slots& slots = SlotTable();
    const uint32_t n = frame.size;
    std::vector<Node> nodes(n + 1);
    nodes[0].cost = 0;
    nodes[0].repeats = repeats_;
    auto relax = [&](uint32_t from, uint32_t first, uint32_t tail, uint32_t distance, uint32_t cost) {
      const uint32_t length = tail ? first + 1 + tail : std::max<uint32_t>(first, 1);
      Node& to = nodes[from + length];
      if (cost >= to.cost) return;
      to.cost = cost;
      to.length = length;
      to.first = first;
      to.tail = tail;
      to.distance = distance;
      to.repeats = nodes[from].repeats;
      if (first || tail) Step(to.repeats, distance);
    };
    // After a match of `length` at `distance` from i: a literal, then the
    // same distance again.
    auto relaxTail = [&](uint32_t i, uint32_t length, uint32_t distance, uint32_t cost) {
      const uint32_t next = i + length + 1;
      if (length >= kNiceLength || next + kMinMatch > n) return;
      const uint32_t tail = MatchLength(frame.start + next, distance, std::min<uint32_t>(kMaxMatch, n - next));
      if (tail < kMinMatch) return;
      relax(i, length, tail, distance, cost + p.main[data_[frame.start + i + length]] + MatchPrice(p, 0, tail));
    };
    for (uint32_t i = 0; i < n; ++i) {
      const Node& node = nodes[i];
      if (node.cost == UINT32_MAX) continue;
      const size_t pos = frame.start + i;
      const uint32_t literal = node.cost + p.main[data_[pos]];
      relax(i, 0, 0, 0, literal);
      if (i + 1 + kMinMatch <= n) {
        const uint32_t tail = MatchLength(pos + 1, node.repeats[0], std::min<uint32_t>(kMaxMatch, n - i - 1));
        if (tail >= kMinMatch) relax(i, 0, tail, node.repeats[0], literal + MatchPrice(p, 0, tail));
      }
      const uint32_t limit = std::min<uint32_t>(kMaxMatch, n - i);
      if (limit < kMinMatch) continue;
      // The repeated offsets of the path to here.
      uint32_t longestRepeat = 0;
      for (int r = 0; r < 3; ++r) {
        const uint32_t distance = node.repeats[r];
        if (r > 0 && (distance == node.repeats[0] || (r == 2 && distance == node.repeats[1]))) continue;
        const uint32_t length = MatchLength(pos, distance, limit);
        if (length < kMinMatch) continue;
        longestRepeat = std::max(longestRepeat, length);
        for (uint32_t l = kMinMatch; l <= length; l = l < 32 || l == length ? l + 1 : length) {
          relax(i, l, 0, distance, node.cost + MatchPrice(p, r, l));
        }
        relaxTail(i, length, distance, node.cost + MatchPrice(p, r, length));
      }
      // The chains' matches: for each length the nearest that reaches it.
      uint32_t shorter = kMinMatch - 1;
      for (uint32_t m = matchStart_[pos - chunkStart_]; m < matchStart_[pos - chunkStart_ + 1]; ++m) {
        const Match& match = matches_[m];
        if (match.length <= longestRepeat) continue;
        const int slot = slots.SlotOf(match.distance + 2);
        const uint32_t base = node.cost + FooterPrice(p, slot, match.distance + 2 - slots.base[slot]);
        for (uint32_t l = std::max(shorter + 1, longestRepeat + 1); l <= match.length;
             l = l < 32 || l == match.length ? l + 1 : match.length) {
          relax(i, l, 0, match.distance, base + MatchPrice(p, slot, l));
        }
        relaxTail(i, match.length, match.distance, base + MatchPrice(p, slot, match.length));
        shorter = match.length;
      }
    }
    // Back from the end, then forward as tokens.
    std::vector<const Node*> steps;
    for (uint32_t at = n; at > 0; at -= nodes[at].length) steps.push_back(&nodes[at]);
    std::vector<Token> tokens;
    tokens.reserve(steps.size() * 2);
    size_t pos = frame.start;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
      const Node& step = **it;
      if (step.first) tokens.push_back(MatchToken(step.first, step.distance));
      if (!step.first || step.tail) {
        Token t;
        t.mainSymbol = data_[pos + step.first];
        tokens.push_back(t);
      }
      if (step.tail) tokens.push_back(MatchToken(step.tail, step.distance));
      pos += step.length;
    }
    return tokens;
  }

  // The repeated offsets after a match at `distance`.
  static void Step(std::array<uint32_t, 3>& r, uint32_t distance) {
    if (distance == r[0]) return;
    if (distance == r[1]) {
      std::swap(r[0], r[1]);
    } else if (distance == r[2]) {
      std::swap(r[0], r[2]);
    } else {
      r[2] = r[1];
      r[1] = r[0];
      r[0] = distance;
    }
  }

  Token MatchToken(uint32_t length, uint32_t distance) {
    const Slots& slots = SlotTable();
    Token t;
    int slot = distance == repeats_[0] ? 0 : distance == repeats_[1] ? 1 : distance == repeats_[2] ? 2 : -1;
    if (slot < 0) {
      const uint32_t formatted = distance + 2;
      slot = slots.SlotOf(formatted);
      t.footerBits = slots.bits[slot];
      t.footer = formatted - slots.base[slot];
    }
    Step(repeats_, distance);
    const uint32_t lengthHeader = std::min<uint32_t>(length - kMinMatch, kNumPrimaryLengths);
    if (lengthHeader == kNumPrimaryLengths) {
      t.lengthSymbol = static_cast<uint16_t>(length - kMinMatch - kNumPrimaryLengths);
    }
    t.mainSymbol = static_cast<uint16_t>(kNumChars + slot * 8 + lengthHeader);
    return t;
  }

  const std::vector<uint8_t>& data_;
  MatchFinder finder_;
  Prices prices_;  // of the frame parsed last
  int mainSymbols_;
  std::array<uint32_t, 3> repeats_{1, 1, 1};
  size_t chunkStart_ = 0;
  std::vector<uint32_t> matchStart_;  // by position from chunkStart_
  std::vector<Match> matches_;
};

// --- Code lengths, sent as differences through a pretree ------------------

struct PretreeItem {
  uint8_t symbol;
  uint8_t extraBits;
  uint8_t extra;
  bool withSymbol;  // code 19: a difference symbol follows
  uint8_t symbol2;
};

uint8_t Difference(uint8_t previous, uint8_t length) { return static_cast<uint8_t>((previous + 17 - length) % 17); }

std::vector<PretreeItem> PretreeItems(const uint8_t* previous, const uint8_t* lengths, size_t count) {
  std::vector<PretreeItem> items;
  size_t i = 0;
  while (i < count) {
    size_t run = 1;
    while (i + run < count && lengths[i + run] == lengths[i]) ++run;
    if (lengths[i] == 0 && run >= 4) {
      while (run >= 20) {
        const size_t n = std::min<size_t>(run, 51);
        items.push_back({18, 5, static_cast<uint8_t>(n - 20), false, 0});
        i += n;
        run -= n;
      }
      if (run >= 4) {
        items.push_back({17, 4, static_cast<uint8_t>(run - 4), false, 0});
        i += run;
        run = 0;
      }
    } else if (run >= 4) {
      while (run >= 4) {
        const size_t n = std::min<size_t>(run, 5);
        items.push_back({19, 1, static_cast<uint8_t>(n - 4), true, Difference(previous[i], lengths[i])});
        i += n;
        run -= n;
      }
    }
    for (; run > 0; --run, ++i) items.push_back({Difference(previous[i], lengths[i]), 0, 0, false, 0});
  }
  return items;
}

struct Pretree {
  std::vector<PretreeItem> items;
  std::vector<uint8_t> lengths;
  uint64_t Bits() const {
    uint64_t bits = 4 * kNumPretreeSymbols;
    for (const PretreeItem& item : items) {
      bits += lengths[item.symbol] + item.extraBits + (item.withSymbol ? lengths[item.symbol2] : 0);
    }
    return bits;
  }
};

// The cheapest items for `lengths` when the pretree symbols cost `bits`:
// each length on its own, runs of zeros (17, 18) or runs of four or five
// equal lengths (19) wherever they are shorter.
std::vector<PretreeItem> CheapestItems(const uint8_t* previous, const uint8_t* lengths, size_t count,
                                       const std::array<uint32_t, kNumPretreeSymbols>& bits) {
  std::vector<uint32_t> cost(count + 1, UINT32_MAX);
  std::vector<PretreeItem> step(count + 1);
  std::vector<uint8_t> stepLength(count + 1, 0);
  cost[0] = 0;
  for (size_t i = 0; i < count; ++i) {
    if (cost[i] == UINT32_MAX) continue;
    auto relax = [&](size_t n, uint32_t price, const PretreeItem& item) {
      if (cost[i] + price < cost[i + n]) {
        cost[i + n] = cost[i] + price;
        step[i + n] = item;
        stepLength[i + n] = static_cast<uint8_t>(n);
      }
    };
    const uint8_t single = Difference(previous[i], lengths[i]);
    relax(1, bits[single], {single, 0, 0, false, 0});
    size_t run = 1;
    while (i + run < count && run < 51 && lengths[i + run] == lengths[i]) ++run;
    if (lengths[i] == 0) {
      for (size_t n = 4; n <= std::min<size_t>(run, 19); ++n) relax(n, bits[17] + 4, {17, 4, uint8_t(n - 4), false, 0});
      for (size_t n = 20; n <= run; ++n) relax(n, bits[18] + 5, {18, 5, uint8_t(n - 20), false, 0});
    }
    for (size_t n = 4; n <= std::min<size_t>(run, 5); ++n) {
      relax(n, bits[19] + 1 + bits[single], {19, 1, uint8_t(n - 4), true, single});
    }
  }
  std::vector<PretreeItem> items;
  for (size_t at = count; at > 0; at -= stepLength[at]) items.push_back(step[at]);
  std::reverse(items.begin(), items.end());
  return items;
}

Pretree PretreeOf(std::vector<PretreeItem> items) {
  Pretree p;
  p.items = std::move(items);
  std::vector<uint32_t> freq(kNumPretreeSymbols, 0);
  for (const PretreeItem& item : p.items) {
    ++freq[item.symbol];
    if (item.withSymbol) ++freq[item.symbol2];
  }
  p.lengths = CodeLengths(freq, kMaxPretreeLength);
  return p;
}

// The items chosen for the pretree's code, then again for the code of
// those items, while that gets shorter.
Pretree MakePretree(const uint8_t* previous, const uint8_t* lengths, size_t count) {
  Pretree best = PretreeOf(PretreeItems(previous, lengths, count));
  uint64_t bestBits = best.Bits();
  for (int round = 0; round < 2; ++round) {
    std::array<uint32_t, kNumPretreeSymbols> bits{};
    for (int s = 0; s < kNumPretreeSymbols; ++s) bits[s] = best.lengths[s] ? best.lengths[s] : kUnusedPretreePrice;
    Pretree next = PretreeOf(CheapestItems(previous, lengths, count, bits));
    const uint64_t nextBits = next.Bits();
    if (nextBits >= bestBits) break;
    best = std::move(next);
    bestBits = nextBits;
  }
  return best;
}

void WritePretree(BitWriter& w, const Pretree& p) {
  const std::vector<uint16_t> codes = CanonicalCodes(p.lengths);
  for (uint8_t length : p.lengths) w.Put(length, 4);
  for (const PretreeItem& item : p.items) {
    w.Put(codes[item.symbol], p.lengths[item.symbol]);
    w.Put(item.extra, item.extraBits);
    if (item.withSymbol) w.Put(codes[item.symbol2], p.lengths[item.symbol2]);
  }
}

// --- Blocks ----------------------------------------------------------------

// The code lengths the decoder holds from the last compressed block.
struct TreeState {
  std::array<uint8_t, kMaxMainSymbols> main{};
  std::array<uint8_t, kNumLengthSymbols> length{};
};

struct BlockPlan {
  int type = kBlockVerbatim;
  uint64_t bits = 0;
  std::vector<uint8_t> mainLengths, lengthLengths, alignedLengths;
};

uint64_t Weighted(const uint32_t* freq, const std::vector<uint8_t>& lengths) {
  uint64_t bits = 0;
  for (size_t i = 0; i < lengths.size(); ++i) bits += uint64_t{freq[i]} * lengths[i];
  return bits;
}

// The cheapest block type for `h`; an uncompressed block only when `bytes`
// (the block's length) is given.
BlockPlan PlanBlock(const Histogram& h, const TreeState& previous, int mainSymbols, uint64_t bytes) {
  BlockPlan plan;
  plan.mainLengths = CodeLengths(std::vector<uint32_t>(h.main.begin(), h.main.begin() + mainSymbols), kMaxCodeLength);
  plan.lengthLengths = CodeLengths(std::vector<uint32_t>(h.length.begin(), h.length.end()), kMaxCodeLength);
  plan.alignedLengths = CodeLengths(std::vector<uint32_t>(h.aligned.begin(), h.aligned.end()), kMaxAlignedLength);
  const uint64_t trees = MakePretree(previous.main.data(), plan.mainLengths.data(), kNumChars).Bits() +
                         MakePretree(previous.main.data() + kNumChars, plan.mainLengths.data() + kNumChars,
                                     static_cast<size_t>(mainSymbols - kNumChars))
                             .Bits() +
                         MakePretree(previous.length.data(), plan.lengthLengths.data(), kNumLengthSymbols).Bits();
  const uint64_t verbatim = 27 + trees + Weighted(h.main.data(), plan.mainLengths) +
                            Weighted(h.length.data(), plan.lengthLengths) + h.footerBits;
  const uint64_t aligned =
      verbatim + 3 * kNumAlignedSymbols - 3 * h.alignedFooters + Weighted(h.aligned.data(), plan.alignedLengths);
  plan.type = aligned < verbatim ? kBlockAligned : kBlockVerbatim;
  plan.bits = std::min(aligned, verbatim);
  if (bytes != 0) {
    const uint64_t stored = 27 + 16 + 96 + 8 * (bytes + (bytes & 1));
    if (stored <= plan.bits) {
      plan.type = kBlockUncompressed;
      plan.bits = stored;
    }
  }
  return plan;
}

using Blocks = std::vector<std::pair<size_t, size_t>>;  // [first, last) frames each

// The cheapest cut of frames [first, last) into blocks of up to
// kMaxFramesPerBlock frames, each block priced without the trees of the
// block before; appended to `blocks`. Returns the bits in all.
uint64_t PlanBlocks(const std::vector<Frame>& frames, size_t first, size_t last, int mainSymbols, Blocks* blocks) {
  const size_t n = last - first;
  const TreeState empty;
  std::vector<uint64_t> best(n + 1, UINT64_MAX);
  std::vector<size_t> from(n + 1, 0);
  best[0] = 0;
  for (size_t end = 1; end <= n; ++end) {
    Histogram h;
    for (size_t begin = end; begin-- > 0 && end - begin <= kMaxFramesPerBlock;) {
      h.Add(frames[first + begin].histogram);
      const uint64_t stored = end - begin == 1 ? frames[first + begin].size : 0;
      const uint64_t bits = best[begin] + PlanBlock(h, empty, mainSymbols, stored).bits;
      if (bits < best[end]) {
        best[end] = bits;
        from[end] = begin;
      }
    }
  }
  const size_t before = blocks->size();
  for (size_t end = n; end > 0; end = from[end]) blocks->emplace_back(first + from[end], first + end);
  std::reverse(blocks->begin() + static_cast<std::ptrdiff_t>(before), blocks->end());
  return best[n];
}

// The prices of frames [first, ...) from the codes of their blocks.
std::vector<Prices> BlockPrices(const std::vector<Frame>& frames, const Blocks& blocks, size_t first, int mainSymbols) {
  std::vector<Prices> prices;
  const TreeState empty;
  for (const auto& [begin, end] : blocks) {
    Histogram h;
    for (size_t f = begin; f < end; ++f) h.Add(frames[f].histogram);
    const BlockPlan plan = PlanBlock(h, empty, mainSymbols, 0);
    Prices p;
    for (uint8_t l : plan.mainLengths) p.main.push_back(l ? l : kUnusedPrice);
    for (uint8_t l : plan.lengthLengths) p.length.push_back(l ? l : kUnusedPrice);
    p.aligned = plan.type == kBlockAligned;
    for (int a = 0; a < kNumAlignedSymbols; ++a) {
      p.alignedBits[a] = plan.alignedLengths[a] ? plan.alignedLengths[a] : kUnusedPrice;
    }
    prices.resize(end - first, p);
  }
  return prices;
}

class StreamWriter {
 public:
  StreamWriter(const std::vector<uint8_t>& data, const std::vector<Token>& tokens, const std::vector<Frame>& frames,
               int mainSymbols, int64_t translationSize)
      : data_(data), tokens_(tokens), frames_(frames), mainSymbols_(mainSymbols), translationSize_(translationSize) {}

  std::vector<CompressedFrame> Write(const Blocks& blocks) {
    std::vector<CompressedFrame> out(frames_.size());
    for (const auto& [first, last] : blocks) WriteBlocks(first, last, out);
    for (size_t f = 0; f < frames_.size(); ++f) out[f].size = frames_[f].size;
    return out;
  }

 private:
  Histogram Sum(size_t first, size_t last) const {
    Histogram h;
    for (size_t f = first; f < last; ++f) h.Add(frames_[f].histogram);
    return h;
  }
  uint64_t Bytes(size_t first, size_t last) const {
    uint64_t n = 0;
    for (size_t f = first; f < last; ++f) n += frames_[f].size;
    return n;
  }
  // The cost of frames [first, last) as one block (compared without the
  // trees of the block before), or as the best split into halves.
  uint64_t Split(size_t first, size_t last, std::vector<std::pair<size_t, size_t>>* blocks) const {
    const TreeState empty;
    const uint64_t whole =
        PlanBlock(Sum(first, last), empty, mainSymbols_, last - first == 1 ? Bytes(first, last) : 0).bits;
    if (last - first == 1) {
      blocks->emplace_back(first, last);
      return whole;
    }
    const size_t middle = first + (last - first) / 2;
    std::vector<std::pair<size_t, size_t>> halves;
    const uint64_t split = Split(first, middle, &halves) + Split(middle, last, &halves);
    if (split < whole) {
      blocks->insert(blocks->end(), halves.begin(), halves.end());
      return split;
    }
    blocks->emplace_back(first, last);
    return whole;
  }

  // Frames [first, last) as one block, or, when one of its frames would not
  // fit a data block, as one block per frame.
  void WriteBlocks(size_t first, size_t last, std::vector<CompressedFrame>& out) {
    const bool single = last - first == 1;
    BlockPlan plan = PlanBlock(Sum(first, last), trees_, mainSymbols_, single ? Bytes(first, last) : 0);
    std::vector<std::vector<uint8_t>> bytes = Encode(first, last, plan);
    const bool fits = std::all_of(bytes.begin(), bytes.end(),
                                  [](const std::vector<uint8_t>& b) { return b.size() <= kMaxCompressedFrame; });
    if (!fits && !single) {
      for (size_t f = first; f < last; ++f) WriteBlocks(f, f + 1, out);
      return;
    }
    if (plan.type != kBlockUncompressed) {
      std::copy(plan.mainLengths.begin(), plan.mainLengths.end(), trees_.main.begin());
      std::copy(plan.lengthLengths.begin(), plan.lengthLengths.end(), trees_.length.begin());
    }
    for (size_t f = first; f < last; ++f) out[f].bytes = std::move(bytes[f - first]);
    headerWritten_ = true;
  }

  std::vector<std::vector<uint8_t>> Encode(size_t first, size_t last, const BlockPlan& plan) const {
    std::vector<std::vector<uint8_t>> bytes(last - first);
    BitWriter w(bytes[0]);
    if (!headerWritten_) {
      const bool translate = translationSize_ != 0;
      w.Put(translate ? 1 : 0, 1);
      if (translate) {
        w.Put(static_cast<uint32_t>(translationSize_) >> 16, 16);
        w.Put(static_cast<uint32_t>(translationSize_) & 0xFFFF, 16);
      }
    }
    const uint64_t length = Bytes(first, last);
    w.Put(static_cast<uint32_t>(plan.type), 3);
    w.Put(static_cast<uint32_t>(length >> 8), 16);
    w.Put(static_cast<uint32_t>(length & 0xFF), 8);

    if (plan.type == kBlockUncompressed) {
      // One to sixteen zero bits to the next word, then R0-R2 and the bytes.
      if (w.Aligned()) w.Put(0, 16);
      w.Align();
      const std::array<uint32_t, 3>& repeats = frames_[last - 1].repeatsAfter;
      for (uint32_t r : repeats) {
        const uint8_t le[4] = {uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16), uint8_t(r >> 24)};
        w.PutBytes(le, 4);
      }
      for (size_t f = first; f < last; ++f) {
        std::vector<uint8_t>& target = bytes[f - first];
        target.insert(target.end(), data_.begin() + static_cast<std::ptrdiff_t>(frames_[f].start),
                      data_.begin() + static_cast<std::ptrdiff_t>(frames_[f].start + frames_[f].size));
      }
      if (length & 1) bytes.back().push_back(0);
      return bytes;
    }

    const std::vector<uint16_t> mainCodes = CanonicalCodes(plan.mainLengths);
    const std::vector<uint16_t> lengthCodes = CanonicalCodes(plan.lengthLengths);
    const std::vector<uint16_t> alignedCodes = CanonicalCodes(plan.alignedLengths);
    const bool aligned = plan.type == kBlockAligned;
    if (aligned) {
      for (uint8_t l : plan.alignedLengths) w.Put(l, 3);
    }
    WritePretree(w, MakePretree(trees_.main.data(), plan.mainLengths.data(), kNumChars));
    WritePretree(w, MakePretree(trees_.main.data() + kNumChars, plan.mainLengths.data() + kNumChars,
                                static_cast<size_t>(mainSymbols_ - kNumChars)));
    WritePretree(w, MakePretree(trees_.length.data(), plan.lengthLengths.data(), kNumLengthSymbols));

    for (size_t f = first; f < last; ++f) {
      BitWriter fw(bytes[f - first]);
      BitWriter& out = f == first ? w : fw;
      for (size_t i = frames_[f].tokenBegin; i < frames_[f].tokenEnd; ++i) {
        const Token& t = tokens_[i];
        out.Put(mainCodes[t.mainSymbol], plan.mainLengths[t.mainSymbol]);
        if (t.lengthSymbol != kNoLength) out.Put(lengthCodes[t.lengthSymbol], plan.lengthLengths[t.lengthSymbol]);
        if (aligned && t.footerBits >= 3) {
          out.PutLong(t.footer >> 3, t.footerBits - 3);
          out.Put(alignedCodes[t.footer & 7], plan.alignedLengths[t.footer & 7]);
        } else {
          out.PutLong(t.footer, t.footerBits);
        }
      }
      out.Align();
    }
    return bytes;
  }

  const std::vector<uint8_t>& data_;
  const std::vector<Token>& tokens_;
  const std::vector<Frame>& frames_;
  int mainSymbols_;
  int64_t translationSize_;
  TreeState trees_;
  bool headerWritten_ = false;
};

}  // namespace

std::vector<CompressedFrame> Compress(const uint8_t* data, size_t size, const EncoderOptions& options) {
  if (size == 0) return {};
  const int windowBits = std::clamp(options.windowBits, kMinWindowBits, kMaxWindowBits);
  std::vector<uint8_t> work(data, data + size);
  int64_t translationSize = 0;
  if (options.callTranslation) {
    translationSize = std::clamp<int64_t>(static_cast<int64_t>(size), kMinTranslationSize, INT32_MAX);
    TranslateCalls(work, translationSize);
  }

  std::vector<Frame> frames;
  for (size_t start = 0; start < size; start += kFrameSize) {
    Frame frame;
    frame.start = start;
    frame.size = static_cast<uint32_t>(std::min<size_t>(kFrameSize, size - start));
    frames.push_back(frame);
  }
  const uint32_t maxDistance = (1u << windowBits) - 3;
  const int mainSymbols = kNumChars + NumSlots(windowBits) * 8;
  Parser parser(work, maxDistance, std::max(1, options.chainDepth), mainSymbols);
  std::vector<Token> tokens;
  tokens.reserve(size / 3 + 16);
  Blocks blocks;
  // The matches of a few MB at a time: each piece is parsed, then parsed
  // again with the prices of its blocks' codes while that pays.
  for (size_t first = 0; first < frames.size(); first += kFramesPerParse) {
    const size_t last = std::min(frames.size(), first + kFramesPerParse);
    parser.CollectMatches(frames, first, last);
    const std::array<uint32_t, 3> repeats = parser.Repeats();
    const size_t mark = tokens.size();
    parser.Parse(frames, first, last, tokens);
    Blocks chosen;
    uint64_t bits = PlanBlocks(frames, first, last, mainSymbols, &chosen);
    for (int pass = 0; pass < options.passes; ++pass) {
      const std::vector<Prices> prices = BlockPrices(frames, chosen, first, mainSymbols);
      const std::vector<Frame> keptFrames(frames.begin() + static_cast<std::ptrdiff_t>(first),
                                          frames.begin() + static_cast<std::ptrdiff_t>(last));
      std::vector<Token> keptTokens(tokens.begin() + static_cast<std::ptrdiff_t>(mark), tokens.end());
      tokens.resize(mark);
      parser.SetRepeats(repeats);
      parser.Reparse(frames, first, last, prices, tokens);
      Blocks next;
      const uint64_t nextBits = PlanBlocks(frames, first, last, mainSymbols, &next);
      if (nextBits >= bits) {
        std::copy(keptFrames.begin(), keptFrames.end(), frames.begin() + static_cast<std::ptrdiff_t>(first));
        tokens.resize(mark);
        tokens.insert(tokens.end(), keptTokens.begin(), keptTokens.end());
        parser.SetRepeats(frames[last - 1].repeatsAfter);
        break;
      }
      bits = nextBits;
      chosen = std::move(next);
    }
    blocks.insert(blocks.end(), chosen.begin(), chosen.end());
  }
  StreamWriter writer(work, tokens, frames, mainSymbols, translationSize);
  return writer.Write(blocks);
}

}  // namespace kw::pack::lzx
