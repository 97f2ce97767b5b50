// Turns the walk's folders and files into archive entries: file data is read and deflated in
// pieces (on worker threads when there are any) and written strictly in the order it was added.
#pragma once

#include <cstdint>
#include <deque>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/zip/zip_writer.hpp"
#include "src/zip_utils/worker_pool.hpp"

namespace vellumark {

// Input bytes per compression piece. Memory in use is about this times the pieces in flight,
// whatever the size of the largest file.
inline constexpr std::size_t PACK_CHUNK_SIZE = 1 << 20;

class EntryPacker {
 public:
  // `workers` 0: every piece is compressed on the calling thread, before it is written.
  EntryPacker(ZipWriter& writer, unsigned workers, int level = 6);
  EntryPacker(const EntryPacker&) = delete;
  EntryPacker& operator=(const EntryPacker&) = delete;

  // `name` ends with "/".
  Status add_folder(std::string name);
  // Opens the file at once (a file that cannot be opened fails here, in walk order); its data
  // is read later.
  Status add_file(std::string name, const std::string& path);
  // Writes every entry still pending. After the first failure nothing more is written and the
  // failure is answered again; the entry that failed is taken back out of the archive.
  Status drain();

 private:
  struct OpenFile;
  struct Compressed {
    std::vector<std::uint8_t> bytes;
    std::uint32_t crc;
    std::uint64_t length;
  };
  // Where a worker leaves one compressed piece for the writing thread.
  struct Slot {
    void put(Result<Compressed> result);
    Result<Compressed> take();

    std::mutex mutex;
    std::condition_variable filled;
    std::optional<Result<Compressed>> result;
  };
  struct Pending {
    std::string folder_name;         // set for a folder entry
    std::shared_ptr<OpenFile> file;  // set for a piece of a file entry
    bool first = false;
    bool last = false;
    std::shared_ptr<Slot> piece;
  };

  static Result<Compressed> compress_piece(const OpenFile& file, std::uint64_t offset, std::size_t length,
                                           bool last, int level);
  Status make_room();
  Status write_head();
  Status fail(Error error);

  ZipWriter& writer_;
  int level_;
  std::size_t window_;
  std::deque<Pending> pending_;
  std::optional<Error> failure_;
  std::uint32_t file_crc_ = 0;
  std::optional<WorkerPool> pool_;  // last: its threads end before the rest goes away
};

}  // namespace vellumark
