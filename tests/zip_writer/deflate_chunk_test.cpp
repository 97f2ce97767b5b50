// Pieces compressed apart must join into one deflate stream that loses nothing.
#include "platform/zip/deflate_chunk.hpp"

#include <random>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

namespace vellumark {
namespace {

// Compresses input piece by piece with deflate_chunk and checks the result by inflating the joined
// bytes with zlib as one raw stream. compress_in_pieces hands each piece the input just before it
// as a dictionary and joins the piece checksums alongside; inflate_raw turns the joined bytes back
// into data for comparison. The random generators have fixed seeds, so the inputs are the same on
// every run.
std::vector<std::uint8_t> sample_input(std::size_t size) {
  // Text-like runs with random bytes between them, so matches cross piece borders.
  std::mt19937 random(7);
  const std::string words[] = {"manifest", "skin_pack", "texture", "\"format_version\": 2,", "geometry"};
  std::vector<std::uint8_t> out;
  while (out.size() < size) {
    const std::string& word = words[random() % 5];
    out.insert(out.end(), word.begin(), word.end());
    if (random() % 4 == 0) out.push_back(static_cast<std::uint8_t>(random()));
  }
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> inflate_raw(const std::vector<std::uint8_t>& compressed, std::size_t expected) {
  z_stream stream{};
  // Negative window bits select raw deflate with a 32 KiB window, so zlib expects no header or
  // trailer around the data.
  EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
  // The spare byte keeps the buffer non-empty when expected is 0 and lets one byte too many show
  // up as a size difference.
  std::vector<std::uint8_t> out(expected + 1);
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the end of the stream";
  // erase, not resize: only shrinks, so the compiler sees no growth path to warn about.
  out.erase(out.end() - static_cast<std::ptrdiff_t>(stream.avail_out), out.end());
  inflateEnd(&stream);
  return out;
}

struct Split {
  std::vector<std::uint8_t> joined;
  std::uint32_t crc = 0;
};

Split compress_in_pieces(const std::vector<std::uint8_t>& input, std::size_t piece, std::size_t dictionary) {
  Split split;
  const std::span<const std::uint8_t> all(input);
  // The offset == 0 test lets empty input through once, so it still gets a final piece that ends
  // the stream.
  for (std::size_t offset = 0; offset < input.size() || offset == 0; offset += piece) {
    const std::size_t length = std::min(piece, input.size() - offset);
    // Near the beginning the dictionary is whatever precedes the piece; with dictionary 0, start
    // equals offset and the span is empty.
    const std::size_t start = offset >= dictionary ? offset - dictionary : 0;
    const bool last = offset + length == input.size();
    auto bytes = deflate_chunk(all.subspan(start, offset - start), all.subspan(offset, length), last, 6);
    EXPECT_TRUE(bytes.ok());
    split.joined.insert(split.joined.end(), bytes->begin(), bytes->end());
    // Joining needs the length of the right-hand part as well as both checksums. The running value
    // starts at 0, the CRC-32 of no bytes.
    split.crc = crc32_join(split.crc, crc32_of(all.subspan(offset, length)), length);
    if (last) break;
  }
  return split;
}

TEST(DeflateChunk, PiecesJoinIntoOneStreamOfTheWholeInput) {
  const auto input = sample_input(3 * 1000 * 1000 + 17);
  const Split split = compress_in_pieces(input, 1 << 20, DEFLATE_WINDOW);
  EXPECT_EQ(inflate_raw(split.joined, input.size()), input);
  EXPECT_EQ(split.crc, crc32_of(input));
}

TEST(DeflateChunk, TheDictionaryLetsAPieceReachBackIntoTheOneBefore) {
  // A random block repeated: every piece after the first only repeats what came before it.
  std::mt19937 random(11);
  std::vector<std::uint8_t> block(16 * 1024);
  for (auto& byte : block) byte = static_cast<std::uint8_t>(random());
  std::vector<std::uint8_t> input;
  for (int i = 0; i < 4; ++i) input.insert(input.end(), block.begin(), block.end());

  const std::size_t with_dictionary = compress_in_pieces(input, block.size(), DEFLATE_WINDOW).joined.size();
  const std::size_t without = compress_in_pieces(input, block.size(), 0).joined.size();
  // Random bytes do not compress, so the first piece costs about 16 KiB; the three repeats must
  // fit in the 1024 bytes left.
  EXPECT_LT(with_dictionary, block.size() + 1024);
  // With no dictionary no piece can see the repeat, so each costs its full 16384 bytes plus block
  // overhead, more than 65536 together.
  EXPECT_GT(without, 4 * block.size());
}

TEST(DeflateChunk, EmptyInputIsAnEmptyFinishedStream) {
  auto bytes = deflate_chunk({}, {}, true, 6);
  ASSERT_TRUE(bytes.ok());
  EXPECT_TRUE(inflate_raw(*bytes, 0).empty());
  EXPECT_EQ(crc32_join(crc32_of({}), crc32_of({}), 0), 0u);
}

}  // namespace
}  // namespace vellumark
