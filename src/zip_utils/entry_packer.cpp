// Ordered, bounded pipeline from opened files to written entries.
#include "src/zip_utils/entry_packer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/zip/deflate_chunk.hpp"

namespace vellumark {

struct EntryPacker::OpenFile {
  OpenFile(std::string name_, std::string path_, int fd_) : name(std::move(name_)), path(std::move(path_)), fd(fd_) {}
  ~OpenFile() noexcept { ::close(fd); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  std::string name;
  std::string path;
  int fd;
  std::uint64_t size = 0;
};

namespace {

std::size_t window_for(unsigned workers) {
  if (workers == 0) return 1;
  // Enough pieces ahead to keep every worker busy while the head one is written.
  return std::min<std::size_t>(2 * static_cast<std::size_t>(workers) + 2, 40);
}

}  // namespace

EntryPacker::EntryPacker(ZipWriter& writer, unsigned workers, int level)
    : writer_(writer), level_(level), window_(window_for(workers)) {
  if (workers > 0) pool_.emplace(workers);
}

Status EntryPacker::fail(Error error) {
  failure_ = error;
  pending_.clear();
  return error;
}

Status EntryPacker::add_folder(std::string name) {
  if (failure_) return *failure_;
  if (Status room = make_room(); !room) return room;
  Pending folder;
  folder.folder_name = std::move(name);
  pending_.push_back(std::move(folder));
  return ok_status();
}

Status EntryPacker::add_file(std::string name, const std::string& path) {
  if (failure_) return *failure_;
  // Non-blocking, so that a FIFO without a writer opens instead of hanging the run; its size
  // is 0, so it is never read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return make_error(fmt::format("cannot open {}: {}", path, std::strerror(errno)));
  auto file = std::make_shared<OpenFile>(std::move(name), path, fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return make_error(fmt::format("cannot read {}: {}", path, std::strerror(errno)));
  file->size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (file->size > writer_.limits().max_entry_size) {
    return make_error(fmt::format("{} holds {} bytes, more than the {} bytes that a zip entry without large-file "
                                  "records can hold",
                                  path, file->size, writer_.limits().max_entry_size));
  }
  const std::uint64_t pieces = std::max<std::uint64_t>(1, (file->size + PACK_CHUNK_SIZE - 1) / PACK_CHUNK_SIZE);
  for (std::uint64_t i = 0; i < pieces; ++i) {
    if (Status room = make_room(); !room) return room;
    const std::uint64_t offset = i * PACK_CHUNK_SIZE;
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(PACK_CHUNK_SIZE, file->size - offset));
    const bool last = i + 1 == pieces;
    auto slot = std::make_shared<Slot>();
    auto job = [file, offset, length, last, level = level_, slot]() noexcept {
      try {
        slot->put(compress_piece(*file, offset, length, last, level));
      } catch (const std::exception& failure) {
        slot->put(make_error(fmt::format("cannot compress {}: {}", file->path, failure.what())));
      }
    };
    Pending piece;
    piece.file = file;
    piece.first = i == 0;
    piece.last = last;
    piece.piece = slot;
    if (pool_) {
      pool_->submit(job);
    } else {
      job();
    }
    pending_.push_back(std::move(piece));
  }
  return ok_status();
}

Status EntryPacker::drain() {
  if (failure_) return *failure_;
  while (!pending_.empty()) {
    if (Status written = write_head(); !written) return written;
  }
  return ok_status();
}

Status EntryPacker::make_room() {
  while (pending_.size() >= window_) {
    if (Status written = write_head(); !written) return written;
  }
  return ok_status();
}

void EntryPacker::Slot::put(Result<Compressed> value) {
  {
    std::lock_guard lock(mutex);
    result.emplace(std::move(value));
  }
  filled.notify_one();
}

Result<EntryPacker::Compressed> EntryPacker::Slot::take() {
  std::unique_lock lock(mutex);
  filled.wait(lock, [this] { return result.has_value(); });
  return std::move(*result);
}

Status EntryPacker::write_head() {
  Pending head = std::move(pending_.front());
  pending_.pop_front();
  if (!head.file) {
    if (Status added = writer_.add_folder(head.folder_name); !added) return fail(added.error());
    return ok_status();
  }
  if (head.first) {
    file_crc_ = 0;
    if (Status begun = writer_.begin_file(head.file->name); !begun) {
      writer_.abandon_file();
      return fail(begun.error());
    }
  }
  Result<Compressed> piece = head.piece->take();
  if (!piece) {
    writer_.abandon_file();
    return fail(piece.error());
  }
  Status written = writer_.write_file_data(piece->bytes);
  file_crc_ = crc32_join(file_crc_, piece->crc, piece->length);
  if (written && head.last) written = writer_.end_file(file_crc_, head.file->size);
  if (!written) {
    writer_.abandon_file();
    return fail(written.error());
  }
  return ok_status();
}

Result<EntryPacker::Compressed> EntryPacker::compress_piece(const OpenFile& file, std::uint64_t offset,
                                                            std::size_t length, bool last, int level) {
  // Each piece rereads the window before it as its dictionary, so no piece waits for another.
  const std::uint64_t start = offset >= DEFLATE_WINDOW ? offset - DEFLATE_WINDOW : 0;
  const std::size_t dictionary = static_cast<std::size_t>(offset - start);
  // One input buffer per thread: fresh megabyte buffers for every piece cost a page fault per page.
  thread_local std::vector<std::uint8_t> buffer;
  if (buffer.size() < dictionary + length) buffer.resize(dictionary + length);
  const std::span<std::uint8_t> input(buffer.data(), dictionary + length);
  std::size_t done = 0;
  while (done < input.size()) {
    const ssize_t n = ::pread(file.fd, input.data() + done, input.size() - done, static_cast<off_t>(start + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(fmt::format("cannot read {}: {}", file.path, std::strerror(errno)));
    if (n == 0) return make_error(fmt::format("cannot read {}: it became shorter while it was packed", file.path));
    done += static_cast<std::size_t>(n);
  }
  const std::span<const std::uint8_t> all(input.data(), input.size());
  const std::span<const std::uint8_t> data = all.subspan(dictionary);
  auto bytes = deflate_chunk(all.first(dictionary), data, last, level);
  if (!bytes) return make_error(fmt::format("cannot compress {}: {}", file.path, bytes.error().message));
  return Compressed{std::move(*bytes), crc32_of(data), length};
}

}  // namespace vellumark
