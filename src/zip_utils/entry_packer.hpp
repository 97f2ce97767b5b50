// Turns the walk's folders and files into archive entries. The walking thread reads the files;
// small ones are gathered into one compression job, large ones are cut into pieces of one job
// each; the jobs run on worker threads (when there are any) and the entries are written strictly
// in the order they were added.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/zip/zip_writer.hpp"

namespace vellumark {

// Input bytes of one compression job: a piece of a large file, or a batch of whole small files.
// Memory in use is about twice this times the jobs in flight, whatever the size of the largest file.
inline constexpr std::size_t PACK_CHUNK_SIZE = 256 * 1024;

class EntryPacker {
 public:
  // `workers` 0: every job is compressed on the calling thread.
  EntryPacker(ZipWriter& writer, unsigned workers, int level = 6);
  ~EntryPacker() noexcept;
  EntryPacker(const EntryPacker&) = delete;
  EntryPacker& operator=(const EntryPacker&) = delete;

  // `name` ends with "/".
  Status add_folder(std::string name);
  // Reads the file `leaf` of the open folder `folder_fd`, following a symbolic link; `path` names
  // it in messages. A file that cannot be opened or read fails here, in walk order, and nothing
  // of it reaches the archive.
  Status add_file(std::string name, int folder_fd, const char* leaf, const std::string& path);
  // Writes every entry still pending. After the first failure nothing more is written and the
  // failure is answered again; the entry that failed is taken back out of the archive.
  Status drain();

 private:
  struct Job;
  struct Entry {
    enum class Kind : std::uint8_t { folder, file, abandon } kind;
    bool first = false;  // the piece that begins its file
    bool last = false;   // the piece that ends it
    std::uint32_t part = 0;      // which of the job's parts holds this entry's data
    std::uint64_t job = 0;       // sequence number of the job
    std::uint64_t size = 0;      // the whole file's size, on its last piece
    std::string name;
  };

  Job& job_at(std::uint64_t sequence);
  Result<Job*> new_job();
  void submit(Job& job);
  void submit_open_batch();
  Status make_room_for_entry();
  Status write_head(bool wait);
  Status fail(Error error);
  Status read_into(int fd, const std::string& path, std::uint8_t* to, std::size_t length);

  ZipWriter& writer_;
  int level_;
  std::vector<std::unique_ptr<Job>> jobs_;  // a ring, reused: no allocation per job
  std::uint64_t first_job_ = 0;              // oldest job not yet written
  std::uint64_t next_job_ = 0;               // the next job to be made
  std::optional<std::uint64_t> open_batch_;  // the batch still taking files
  std::deque<Entry> entries_;
  std::optional<Error> failure_;
  std::uint32_t file_crc_ = 0;
  std::string file_name_;  // of the file entry being written
  std::unique_ptr<runtime::Runtime> pool_;  // last: its threads end before the jobs go away
};

}  // namespace vellumark
