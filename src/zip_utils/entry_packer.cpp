// Ordered, bounded pipeline from read files to written entries.
#include "src/zip_utils/entry_packer.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "platform/base/fd.hpp"
#include "platform/zip/deflate_chunk.hpp"

namespace vellumark {
namespace {

// Whole files up to this many go into one batch; enough that 100-byte files cost one hand-off
// per thousand of them.
constexpr std::size_t BATCH_FILES = 1024;
constexpr std::size_t INPUT_CAPACITY = DEFLATE_WINDOW + PACK_CHUNK_SIZE;
constexpr std::size_t OUTPUT_CAPACITY = deflate_chunk_bound(PACK_CHUNK_SIZE) + BATCH_FILES * deflate_chunk_bound(0);
// Entries waiting to be written; far more than a batch holds, so batches never wait on the count.
constexpr std::size_t MAX_QUEUED_ENTRIES = 64 * 1024;

std::size_t job_slots(unsigned workers) {
  // Enough jobs ahead to keep every worker busy while the oldest one is written.
  return 4 * static_cast<std::size_t>(workers) + 4;
}

}  // namespace

struct EntryPacker::Job {
  // One deflate call: a whole small file, or one piece of a large one.
  struct Part {
    std::size_t input_offset;
    std::size_t input_length;
    std::size_t dictionary;  // bytes just before the input that the piece may refer back to
    bool finish;             // ends its deflate stream
    std::size_t output_offset = 0;
    std::size_t output_length = 0;
    std::uint32_t crc = 0;
  };

  void reset() {
    input_used = 0;
    parts.clear();
    failure.reset();
    done.store(false, std::memory_order_relaxed);
  }

  // Runs on a worker: everything but `done` is the walking thread's until `done` is set.
  void run() noexcept {
    try {
      std::size_t output_used = 0;
      for (Part& part : parts) {
        const std::span<const std::uint8_t> data(input.get() + part.input_offset, part.input_length);
        const std::span<const std::uint8_t> dictionary(input.get() + part.input_offset - part.dictionary,
                                                       part.dictionary);
        auto written = deflate_chunk_into(dictionary, data, part.finish, level,
                                          std::span(output.get() + output_used, OUTPUT_CAPACITY - output_used));
        if (!written) {
          failure = written.error();
          break;
        }
        part.output_offset = output_used;
        part.output_length = *written;
        part.crc = crc32_of(data);
        output_used += *written;
      }
    } catch (const std::exception& error) {
      failure = make_error(error.what());
    } catch (...) {
      failure = make_error("unknown failure");
    }
    done.store(true, std::memory_order_release);
    done.notify_one();
  }

  std::unique_ptr<std::uint8_t[]> input = std::make_unique_for_overwrite<std::uint8_t[]>(INPUT_CAPACITY);
  std::unique_ptr<std::uint8_t[]> output = std::make_unique_for_overwrite<std::uint8_t[]>(OUTPUT_CAPACITY);
  std::size_t input_used = 0;
  std::vector<Part> parts;
  int level = 6;
  std::optional<Error> failure;
  std::atomic<bool> done{false};
};

EntryPacker::EntryPacker(ZipWriter& writer, unsigned workers, int level)
    : writer_(writer), level_(level) {
  if (workers > 0) {
    auto pool = runtime::Runtime::create(workers);
    // Without threads the run is slower, not wrong: every job is compressed here.
    if (pool) pool_ = std::move(*pool);
  }
  jobs_.resize(job_slots(pool_ ? workers : 0));
}

EntryPacker::~EntryPacker() noexcept {
  // The workers finish the jobs already handed to them before the jobs go away.
  pool_.reset();
}

EntryPacker::Job& EntryPacker::job_at(std::uint64_t sequence) { return *jobs_[sequence % jobs_.size()]; }

Status EntryPacker::fail(Error error) {
  failure_ = error;
  entries_.clear();
  return error;
}

Result<EntryPacker::Job*> EntryPacker::new_job() {
  while (next_job_ - first_job_ >= jobs_.size()) {
    if (Status written = write_head(true); !written) return written.error();
  }
  std::unique_ptr<Job>& slot = jobs_[next_job_ % jobs_.size()];
  if (!slot) {
    slot = std::make_unique<Job>();
    slot->parts.reserve(BATCH_FILES);
    slot->level = level_;
  }
  slot->reset();
  ++next_job_;
  return slot.get();
}

void EntryPacker::submit(Job& job) {
  if (pool_) {
    pool_->spawn([&job] { job.run(); });
  } else {
    job.run();
  }
}

void EntryPacker::submit_open_batch() {
  if (!open_batch_) return;
  submit(job_at(*open_batch_));
  open_batch_.reset();
}

Status EntryPacker::make_room_for_entry() {
  while (entries_.size() >= MAX_QUEUED_ENTRIES) {
    if (Status written = write_head(true); !written) return written;
  }
  // Whatever is ready goes out now, so the queue stays short when compression keeps up.
  while (!entries_.empty()) {
    const Entry& head = entries_.front();
    if (head.kind == Entry::Kind::file &&
        (open_batch_ == head.job || !job_at(head.job).done.load(std::memory_order_acquire))) {
      break;
    }
    if (Status written = write_head(false); !written) return written;
  }
  return ok_status();
}

Status EntryPacker::add_folder(std::string name) {
  if (failure_) return *failure_;
  if (Status room = make_room_for_entry(); !room) return room;
  entries_.push_back(Entry{Entry::Kind::folder, false, false, 0, 0, 0, std::move(name)});
  return ok_status();
}

Status EntryPacker::read_into(int fd, const std::string& path, std::uint8_t* to, std::size_t length) {
  auto got = read_full(fd, std::span(to, length));
  if (!got) return make_error(fmt::format("cannot read {}: {}", path, got.error().message));
  if (*got < length) return make_error(fmt::format("cannot read {}: it became shorter while it was packed", path));
  return ok_status();
}

Status EntryPacker::add_file(std::string name, int folder_fd, const char* leaf, const std::string& path) {
  if (failure_) return *failure_;
  // Non-blocking, so that a FIFO without a writer opens instead of hanging the run; its size
  // is 0, so it is never read.
  auto opened = openat_fd(folder_fd, leaf, O_RDONLY | O_NONBLOCK);
  if (!opened) return make_error(fmt::format("cannot open {}: {}", path, opened.error().message));
  const int fd = opened->get();
  struct stat info {};
  if (::fstat(fd, &info) != 0) return make_error(fmt::format("cannot read {}: {}", path, system_error_text(errno)));
  const std::uint64_t size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (size > writer_.limits().max_entry_size) {
    return make_error(fmt::format("{} holds {} bytes, more than the {} bytes that a zip entry without large-file "
                                  "records can hold",
                                  path, size, writer_.limits().max_entry_size));
  }
  if (Status room = make_room_for_entry(); !room) return room;

  if (size <= PACK_CHUNK_SIZE) {
    const auto length = static_cast<std::size_t>(size);
    Job* batch = open_batch_ ? &job_at(*open_batch_) : nullptr;
    if (batch != nullptr && (batch->input_used + length > PACK_CHUNK_SIZE || batch->parts.size() == BATCH_FILES)) {
      submit_open_batch();
      batch = nullptr;
    }
    if (batch == nullptr) {
      auto made = new_job();
      if (!made) return made.error();
      batch = *made;
      open_batch_ = next_job_ - 1;
    }
    if (Status read = read_into(fd, path, batch->input.get() + batch->input_used, length); !read) {
      // A batch that holds nothing has no entry to hand its slot back: drop it now.
      if (batch->parts.empty()) open_batch_.reset();
      return read;
    }
    batch->parts.push_back(Job::Part{batch->input_used, length, 0, true});
    batch->input_used += length;
    entries_.push_back(Entry{Entry::Kind::file, true, true, static_cast<std::uint32_t>(batch->parts.size() - 1),
                             *open_batch_, size, std::move(name)});
    if (batch->input_used == PACK_CHUNK_SIZE || batch->parts.size() == BATCH_FILES) submit_open_batch();
    return ok_status();
  }

  // A large file: pieces of one job each, every piece rereading the window before it as its
  // dictionary, so no piece waits for another.
  submit_open_batch();
  for (std::uint64_t offset = 0; offset < size; offset += PACK_CHUNK_SIZE) {
    const bool first = offset == 0;
    if (!first) {
      if (Status room = make_room_for_entry(); !room) return room;
    }
    auto made = new_job();
    if (!made) return made.error();
    Job& job = **made;
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(PACK_CHUNK_SIZE, size - offset));
    const auto dictionary = static_cast<std::size_t>(std::min<std::uint64_t>(offset, DEFLATE_WINDOW));
    auto got = pread_full(fd, std::span(job.input.get(), dictionary + length), offset - dictionary);
    Status read = ok_status();
    if (!got) {
      read = make_error(fmt::format("cannot read {}: {}", path, got.error().message));
    } else if (*got < dictionary + length) {
      read = make_error(fmt::format("cannot read {}: it became shorter while it was packed", path));
    }
    if (!read) {
      // The pieces already queued are written, then taken back out with the entry.
      if (!first) entries_.push_back(Entry{Entry::Kind::abandon, false, false, 0, 0, 0, {}});
      return read;
    }
    const bool last = offset + length == size;
    job.parts.push_back(Job::Part{dictionary, length, dictionary, last});
    // Only the first piece carries the name: it begins the entry.
    entries_.push_back(Entry{Entry::Kind::file, first, last, 0, next_job_ - 1, size, first ? std::move(name) : std::string()});
    submit(job);
  }
  return ok_status();
}

Status EntryPacker::drain() {
  if (failure_) return *failure_;
  while (!entries_.empty()) {
    if (Status written = write_head(true); !written) return written;
  }
  return ok_status();
}

Status EntryPacker::write_head(bool wait) {
  Entry head = std::move(entries_.front());
  entries_.pop_front();
  const auto release_jobs = [this] {
    if (entries_.empty()) first_job_ = next_job_;
  };
  if (head.kind == Entry::Kind::folder) {
    if (Status added = writer_.add_folder(head.name); !added) return fail(added.error());
    release_jobs();
    return ok_status();
  }
  if (head.kind == Entry::Kind::abandon) {
    writer_.abandon_file();
    release_jobs();
    return ok_status();
  }
  // Every job before this one has had all its entries written.
  first_job_ = std::max(first_job_, head.job);
  if (open_batch_ == head.job) submit_open_batch();
  Job& job = job_at(head.job);
  if (wait) job.done.wait(false, std::memory_order_acquire);
  if (head.first) file_name_ = std::move(head.name);
  if (job.failure) {
    writer_.abandon_file();
    return fail(make_error(fmt::format("cannot compress {}: {}", file_name_, job.failure->message)));
  }
  const Job::Part& part = job.parts[head.part];
  if (head.first) {
    file_crc_ = 0;
    if (Status begun = writer_.begin_file(file_name_); !begun) {
      writer_.abandon_file();
      return fail(begun.error());
    }
  }
  Status written = writer_.write_file_data(std::span(job.output.get() + part.output_offset, part.output_length));
  file_crc_ = crc32_join(file_crc_, part.crc, part.input_length);
  if (written && head.last) written = writer_.end_file(file_crc_, head.size);
  if (!written) {
    writer_.abandon_file();
    return fail(written.error());
  }
  release_jobs();
  return ok_status();
}

}  // namespace vellumark
