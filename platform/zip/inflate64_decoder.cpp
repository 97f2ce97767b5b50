// Deflate64: deflate with a 64 KiB window, length code 285 carrying 16 extra bits (length
// 3 + 0..65535) and distance codes 30 and 31. No packaged library decodes it, hence our own.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/zip/codec_decoder.hpp"

namespace vellumark::zip_detail {
namespace {

// Turns compressed pieces from an entry source into output bytes, as many per call as the caller's
// buffer has room for. The read loop moves between block headers, stored bytes and Huffman-coded
// symbols; a coded block's header comes first because it fills the two code tables its symbols
// need. Input passes through a 64-bit buffer, lowest bit first, while output goes both to the
// caller and to a ring window that later matches copy from. The first error message is kept and
// also ends later reads.
constexpr std::size_t WINDOW = 1u << 16;
constexpr int MAX_BITS = 15;
constexpr int LITERAL_CODES = 288;
constexpr int DISTANCE_CODES = 32;

// Indexed by symbol - 257, with the extra bits added to the base. Symbol 270 is index 13: base 23
// and 2 extra bits cover lengths 23 to 26, and index 14 goes on from 27.
constexpr std::array<std::uint16_t, 29> LENGTH_BASE{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> LENGTH_EXTRA{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// The last entry with its 14 extra bits reaches 49153 + 16383 = 65536, exactly WINDOW, so a match
// can still name the oldest byte kept.
constexpr std::array<std::uint16_t, 32> DISTANCE_BASE{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> DISTANCE_EXTRA{0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                      7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Which symbol each 3-bit length in a dynamic header belongs to; a header may stop early, and the
// lengths it does not send stay 0.
constexpr std::array<std::uint8_t, 19> CODE_LENGTH_ORDER{16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                         11, 4,  12, 3, 13, 2, 14, 1, 15};

// A larger value spares more slow decodes but makes every build fill a larger table; the length
// must also fit the low 4 bits of an entry.
constexpr int FAST_BITS = 10;

// A canonical Huffman code as counts per length and symbols in code order, plus a table that
// decodes every code of up to FAST_BITS bits in one look (entry: symbol << 4 | length, 0 for
// a longer code).
struct Huffman {
  std::array<std::uint16_t, MAX_BITS + 1> count{};
  // Sorted by code length and then by symbol value; symbols of length 0 are left out.
  std::array<std::uint16_t, LITERAL_CODES> symbol{};
  std::array<std::uint16_t, 1u << FAST_BITS> fast{};
};

// Codes arrive top bit first but the buffer is indexed from its low bit, so each code is stored
// reversed. Code 110 for symbol 2 becomes 011 = 3, with entry 2 << 4 | 3 = 35, repeated at 3, 11,
// 19 and so on (128 slots) because the 7 bits after it can be anything. The counts must not be
// over-subscribed, or a value would outgrow its length.
void build_fast(Huffman& code) {
  code.fast.fill(0);
  int first = 0;
  int index = 0;
  for (int len = 1; len <= FAST_BITS; ++len) {
    for (int i = 0; i < code.count[len]; ++i) {
      const int value = first + i;
      int reversed = 0;
      for (int bit = 0; bit < len; ++bit) reversed |= ((value >> bit) & 1) << (len - 1 - bit);
      const auto entry = static_cast<std::uint16_t>((code.symbol[index + i] << 4) | len);
      for (int fill = reversed; fill < (1 << FAST_BITS); fill += 1 << len) code.fast[fill] = entry;
    }
    index += code.count[len];
    first = (first + code.count[len]) << 1;
  }
}

// Fails on an over-subscribed set of lengths; an incomplete one is accepted, and decoding an
// unused code is then the error.
bool build(Huffman& code, const std::uint8_t* lengths, int n) {
  code.count.fill(0);
  for (int i = 0; i < n; ++i) ++code.count[lengths[i]];
  // No symbol has a code, as for the distances of a block made of literals alone. Decoding with
  // such a table finds no match at any length and fails.
  if (code.count[0] == n) {
    code.fast.fill(0);
    return true;
  }
  // Codes still free at each length: lengths 1, 2, 2 leave 1 and then 0, while 1, 1, 1 leaves -1
  // and is refused.
  int left = 1;
  for (int len = 1; len <= MAX_BITS; ++len) {
    left <<= 1;
    left -= code.count[len];
    if (left < 0) return false;
  }
  std::array<std::uint16_t, MAX_BITS + 1> offsets{};
  // Lengths 2, 1, 3, 3 for symbols 0 to 3 give offsets 0, 1, 2 for lengths 1 to 3, so the sorted
  // symbols are 1, 0, 2, 3 with codes 0, 10, 110, 111.
  for (int len = 1; len < MAX_BITS; ++len) offsets[len + 1] = offsets[len] + code.count[len];
  for (int i = 0; i < n; ++i) {
    if (lengths[i] != 0) code.symbol[offsets[lengths[i]]++] = static_cast<std::uint16_t>(i);
  }
  build_fast(code);
  return true;
}

// Everything needed to resume is in the fields, so a read can stop at any output byte, even inside
// a match or a stored block, and the next one carries on there.
class Inflate64Decoder final : public Decoder {
 public:
  explicit Inflate64Decoder(EntrySource source) : source_(std::move(source)), window_(WINDOW) {}

  // Answers fewer bytes than `capacity` only once the last block has ended. An error takes the
  // place of the count, even when some bytes were already put in `out`.
  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    std::size_t produced = 0;
    while (produced < capacity) {
      if (failure_) return make_error(failure_);
      // A pending match comes before any new input, since the symbols after it follow its bytes in
      // the output.
      if (copy_left_ > 0) {
        const std::size_t take = std::min<std::size_t>(copy_left_, capacity - produced);
        // One byte at a time because a match may overlap its own output: distance 1 with length 5
        // repeats the last byte five times.
        for (std::size_t i = 0; i < take; ++i) {
          const std::uint8_t byte = window_[(total_ - copy_distance_) & (WINDOW - 1)];
          put(out, produced, byte);
        }
        copy_left_ -= static_cast<std::uint32_t>(take);
        continue;
      }
      if (state_ == State::done) break;
      if (state_ == State::header) {
        start_block();
      } else if (state_ == State::stored) {
        // A stored block of length 0 also comes through here and ends without touching the input.
        if (stored_left_ == 0) {
          end_block();
          continue;
        }
        copy_stored(out, produced, capacity);
      } else {
        decode_symbol(out, produced);
      }
      // A source error has already set its own message, which fail keeps, so this one covers only
      // input that ran out.
      if (exhausted_) fail("the compressed data ends too early");
    }
    if (failure_) return make_error(failure_);
    return produced;
  }

 private:
  enum class State { header, stored, coded, done };

  void fail(const char* why) {
    if (!failure_) failure_ = why;
  }

  void put(std::uint8_t* out, std::size_t& produced, std::uint8_t byte) {
    window_[total_ & (WINDOW - 1)] = byte;
    ++total_;
    out[produced++] = byte;
  }

  // Input bits past the end of the data read as zeros and mark the stream as cut short.
  std::uint32_t bits(int need) {
    while (bit_count_ < need) {
      if (piece_at_ == piece_.size()) {
        auto next = source_.next();
        if (!next) {
          fail("cannot read the archive");
          exhausted_ = true;
          return 0;
        }
        piece_ = *next;
        piece_at_ = 0;
        if (piece_.empty()) {
          exhausted_ = true;
          return 0;
        }
      }
      bit_buffer_ |= std::uint64_t{piece_[piece_at_++]} << bit_count_;
      bit_count_ += 8;
    }
    // The low bits come first: from 10110, a need of 3 takes 110 = 6 and leaves 10.
    const auto value = static_cast<std::uint32_t>(bit_buffer_ & ((std::uint64_t{1} << need) - 1));
    bit_buffer_ >>= need;
    bit_count_ -= need;
    return value;
  }

  // Tops the bit buffer up from the input without marking the end: near the end of the stream
  // fewer bits than a long code are a normal state.
  void fill() {
    // At 56 bits or fewer another whole byte still fits in the 64-bit buffer.
    while (bit_count_ <= 56) {
      if (piece_at_ == piece_.size()) {
        if (source_.remaining() == 0) return;
        auto next = source_.next();
        if (!next) return;
        piece_ = *next;
        piece_at_ = 0;
        if (piece_.empty()) return;
      }
      bit_buffer_ |= std::uint64_t{piece_[piece_at_++]} << bit_count_;
      bit_count_ += 8;
    }
  }

  void copy_stored(std::uint8_t* out, std::size_t& produced, std::size_t capacity) {
    // Filling the bit buffer may have read ahead into the stored data, so those bytes must go out
    // before copying straight from the piece.
    while (stored_left_ > 0 && bit_count_ >= 8 && produced < capacity) {
      put(out, produced, static_cast<std::uint8_t>(bits(8)));
      --stored_left_;
    }
    if (stored_left_ == 0 || produced == capacity) return;
    if (piece_at_ == piece_.size()) {
      auto next = source_.next();
      if (!next) return fail("cannot read the archive");
      piece_ = *next;
      piece_at_ = 0;
      if (piece_.empty()) {
        exhausted_ = true;
        return;
      }
    }
    const std::size_t take =
        std::min<std::size_t>({stored_left_, capacity - produced, piece_.size() - piece_at_});
    const std::uint8_t* from = piece_.data() + piece_at_;
    std::memcpy(out + produced, from, take);
    // The window is a ring, so a copy may have to be split: 1000 bytes at position 65000 go as 536
    // up to the end and 464 from the start.
    for (std::size_t done = 0; done < take;) {
      const std::size_t at = (total_ + done) & (WINDOW - 1);
      const std::size_t run = std::min(take - done, WINDOW - at);
      std::memcpy(window_.data() + at, from + done, run);
      done += run;
    }
    piece_at_ += take;
    produced += take;
    total_ += take;
    stored_left_ -= static_cast<std::uint32_t>(take);
  }

  int decode(const Huffman& code) {
    if (bit_count_ < MAX_BITS) fill();
    // Bits above bit_count_ are zero, so near the end of input the entry may rest on bits that do
    // not exist; it counts only if its length is covered by real ones.
    const std::uint16_t entry = code.fast[bit_buffer_ & ((1u << FAST_BITS) - 1)];
    const int length = entry & 15;
    if (length != 0 && length <= bit_count_) {
      bit_buffer_ >>= length;
      bit_count_ -= length;
      return entry >> 4;
    }
    return decode_slowly(code);
  }

  // Walks the canonical code a bit at a time, with `first` the lowest code of the current length
  // and `index` its place in the sorted symbols. With the lengths 2, 1, 3, 3, the bits 110 reach
  // length 3 with value 6, first 6 and index 2, which gives symbol 2.
  int decode_slowly(const Huffman& code) {
    int value = 0;
    int first = 0;
    int index = 0;
    for (int len = 1; len <= MAX_BITS; ++len) {
      value |= static_cast<int>(bits(1));
      if (exhausted_) return -1;
      const int count = code.count[len];
      if (value - count < first) return code.symbol[index + (value - first)];
      index += count;
      first += count;
      first <<= 1;
      value <<= 1;
    }
    fail("the compressed data has an unused Huffman code");
    return -1;
  }

  void end_block() { state_ = last_block_ ? State::done : State::header; }

  void start_block() {
    last_block_ = bits(1) != 0;
    const std::uint32_t type = bits(2);
    if (exhausted_) return;
    if (type == 0) {
      // Stored data starts on a byte boundary, so the rest of the current byte is dropped: 37
      // buffered bits become 32.
      bit_buffer_ >>= bit_count_ % 8;
      bit_count_ -= bit_count_ % 8;
      const std::uint32_t length = bits(16);
      const std::uint32_t complement = bits(16);
      if (exhausted_) return;
      if ((length ^ 0xffffu) != complement) return fail("a stored block has a damaged length");
      stored_left_ = length;
      state_ = State::stored;
    } else if (type == 1) {
      std::array<std::uint8_t, LITERAL_CODES + DISTANCE_CODES> lengths{};
      for (int i = 0; i < LITERAL_CODES; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
      for (int i = 0; i < DISTANCE_CODES; ++i) lengths[LITERAL_CODES + i] = 5;
      // The fixed lengths form complete codes, so these builds cannot fail. Symbols 286 and 287
      // have codes too, and decode_symbol refuses them.
      build(literals_, lengths.data(), LITERAL_CODES);
      build(distances_, lengths.data() + LITERAL_CODES, DISTANCE_CODES);
      state_ = State::coded;
    } else if (type == 2) {
      read_dynamic_codes();
    } else {
      fail("the compressed data has an invalid block type");
    }
  }

  void read_dynamic_codes() {
    const int literal_count = static_cast<int>(bits(5)) + 257;
    const int distance_count = static_cast<int>(bits(5)) + 1;
    const int length_count = static_cast<int>(bits(4)) + 4;
    if (exhausted_) return;
    if (literal_count > 286) return fail("the compressed data has too many length codes");
    std::array<std::uint8_t, 19> code_lengths{};
    for (int i = 0; i < length_count; ++i) code_lengths[CODE_LENGTH_ORDER[i]] = static_cast<std::uint8_t>(bits(3));
    Huffman length_code;
    if (!build(length_code, code_lengths.data(), 19)) return fail("the compressed data has a damaged code");
    // Literal and distance lengths are one run, and a repeat may cross from the first into the
    // second; they are split only when the tables are built.
    std::array<std::uint8_t, LITERAL_CODES + DISTANCE_CODES> lengths{};
    int filled = 0;
    while (filled < literal_count + distance_count) {
      const int symbol = decode(length_code);
      if (symbol < 0) return;
      if (symbol < 16) {
        lengths[filled++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t repeated = 0;
      int times = 0;
      if (symbol == 16) {
        if (filled == 0) return fail("the compressed data repeats a length before the first");
        repeated = lengths[filled - 1];
        times = 3 + static_cast<int>(bits(2));
      } else if (symbol == 17) {
        times = 3 + static_cast<int>(bits(3));
      } else {
        times = 11 + static_cast<int>(bits(7));
      }
      if (exhausted_) return;
      if (filled + times > literal_count + distance_count) return fail("the compressed data has too many lengths");
      while (times-- > 0) lengths[filled++] = repeated;
    }
    // Without a code for symbol 256 the block could never end.
    if (lengths[256] == 0) return fail("the compressed data has no end-of-block code");
    if (!build(literals_, lengths.data(), literal_count) ||
        !build(distances_, lengths.data() + literal_count, distance_count)) {
      return fail("the compressed data has a damaged code");
    }
    state_ = State::coded;
  }

  void decode_symbol(std::uint8_t* out, std::size_t& produced) {
    const int symbol = decode(literals_);
    if (symbol < 0) return;
    if (symbol < 256) {
      put(out, produced, static_cast<std::uint8_t>(symbol));
      return;
    }
    if (symbol == 256) {
      end_block();
      return;
    }
    const int length_index = symbol - 257;
    if (length_index >= static_cast<int>(LENGTH_BASE.size())) return fail("the compressed data has an invalid length");
    // The order of reads is the stream's: length code, its extra bits, distance code, its extra
    // bits.
    const std::uint32_t length = LENGTH_BASE[length_index] + bits(LENGTH_EXTRA[length_index]);
    const int distance_index = decode(distances_);
    if (distance_index < 0) return;
    const std::uint32_t distance = DISTANCE_BASE[distance_index] + bits(DISTANCE_EXTRA[distance_index]);
    // Checked before the distance, which may have been built from missing bits and would give a
    // misleading error.
    if (exhausted_) return;
    // total_ counts output across blocks, so a match may reach into earlier blocks but not before
    // the first byte.
    if (distance > total_ || distance > WINDOW) return fail("the compressed data reaches back too far");
    copy_left_ = length;
    copy_distance_ = distance;
  }

  EntrySource source_;
  std::vector<std::uint8_t> window_;
  std::span<const std::uint8_t> piece_;
  std::size_t piece_at_ = 0;
  // The next input bit is the lowest one; the bits above bit_count_ stay zero, as new bytes are
  // ORed in there.
  std::uint64_t bit_buffer_ = 0;
  int bit_count_ = 0;
  bool exhausted_ = false;
  const char* failure_ = nullptr;
  State state_ = State::header;
  bool last_block_ = false;
  std::uint32_t stored_left_ = 0;
  std::uint32_t copy_left_ = 0;
  std::uint32_t copy_distance_ = 0;
  // Masked with WINDOW - 1, it is also the window position of the next byte.
  std::uint64_t total_ = 0;
  Huffman literals_;
  Huffman distances_;
};

}  // namespace

std::unique_ptr<Decoder> make_deflate64_decoder(EntrySource source) {
  return std::make_unique<Inflate64Decoder>(std::move(source));
}

}  // namespace vellumark::zip_detail
