// Decoding one named entry of an archive for a page.
#include "platform/shell/services/archive_entry.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/base/fd.hpp"
#include "platform/base/json.hpp"
#include "platform/zip/inner_archive.hpp"
#include "platform/zip/zip_reader.hpp"

namespace vellumark::shell {
namespace {

std::string with_forward_slashes(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// What tells a file on disk from the one a directory was read from: a file written again in
// place changes its size or time, one put in its place has another inode.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

Result<FileStamp> stamp_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return make_error(fmt::format("cannot open {}: {}", path, system_error_text(errno)));
  auto nanos = [](const struct timespec& time) { return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
  return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                   static_cast<std::uint64_t>(info.st_size), nanos(info.st_mtim), nanos(info.st_ctim)};
}

// Each name in "/" form, to the index of its last entry.
using NameIndex = std::unordered_map<std::string, std::size_t>;

NameIndex index_names(const ZipReader& reader) {
  NameIndex by_name;
  by_name.reserve(reader.entry_count());
  for (std::size_t index = 0; index < reader.entry_count(); ++index) {
    by_name.insert_or_assign(with_forward_slashes(reader.entry(index).name), index);
  }
  return by_name;
}

struct OpenedArchive {
  std::string path;
  FileStamp stamp;
  ZipReader reader;
  NameIndex by_name;
};

// An inner archive of the archive read last, kept while that one is: a page reads the
// manifest, texts and skin list of one inner pack one after another.
struct OpenedInner {
  std::shared_ptr<const OpenedArchive> outer;
  std::string name;
  ZipReader reader;
  NameIndex by_name;
};

// An import reads dozens of entries of one archive of thousands: its directory is read once and
// kept while the file stays the same, rather than parsed again for every entry. One archive is
// kept, the one read last; the readers share it (entries open from several threads at once).
std::mutex opened_mutex;
std::shared_ptr<const OpenedArchive> opened_last;

Result<std::shared_ptr<const OpenedArchive>> open_archive(const std::string& path) {
  auto stamp = stamp_of(path);
  if (!stamp) return stamp.error();
  std::lock_guard lock(opened_mutex);
  if (opened_last && opened_last->path == path && opened_last->stamp == *stamp) return opened_last;
  auto reader = ZipReader::open(path);
  if (!reader) return reader.error();
  NameIndex by_name = index_names(*reader);
  auto opened = std::make_shared<OpenedArchive>(OpenedArchive{path, *stamp, std::move(*reader), std::move(by_name)});
  opened_last = opened;
  return std::shared_ptr<const OpenedArchive>(std::move(opened));
}

Result<std::size_t> entry_index(const NameIndex& by_name, std::string_view entry_name) {
  auto named = by_name.find(with_forward_slashes(entry_name));
  if (named == by_name.end()) return make_error(fmt::format("{} is not in the archive", entry_name));
  return named->second;
}

std::mutex inner_mutex;
std::shared_ptr<const OpenedInner> inner_last;

Result<std::shared_ptr<const OpenedInner>> open_inner(const std::string& path, std::string_view inner_name) {
  auto archive = open_archive(path);
  if (!archive) return archive.error();
  const std::string plain = with_forward_slashes(inner_name);
  std::lock_guard lock(inner_mutex);
  if (inner_last && inner_last->outer == *archive && inner_last->name == plain) return inner_last;
  auto found = entry_index((*archive)->by_name, inner_name);
  if (!found) return found.error();
  if ((*archive)->reader.entry(*found).is_folder()) return make_error(fmt::format("{} is a folder", inner_name));
  auto reader = open_inner_archive((*archive)->reader, *found);
  if (!reader) return make_error(fmt::format("cannot read {}: {}", inner_name, reader.error().message));
  NameIndex by_name = index_names(*reader);
  auto opened = std::make_shared<OpenedInner>(OpenedInner{*archive, plain, std::move(*reader), std::move(by_name)});
  inner_last = opened;
  return std::shared_ptr<const OpenedInner>(std::move(opened));
}

Result<std::vector<std::uint8_t>> read_entry_of(const ZipReader& reader, const NameIndex& by_name,
                                                std::string_view entry_name, std::uint64_t limit) {
  auto index = entry_index(by_name, entry_name);
  if (!index) return index.error();
  const std::size_t found = *index;
  const ZipEntryInfo& info = reader.entry(found);
  if (info.is_folder()) return make_error(fmt::format("{} is a folder", entry_name));
  if (info.uncompressed_size > limit) {
    return make_error(fmt::format("cannot read {}: {} bytes is more than {}", entry_name, info.uncompressed_size, limit));
  }
  auto entry = reader.open_entry(found);
  if (!entry) return make_error(fmt::format("cannot read {}: {}", entry_name, entry.error().message));
  // The reader hands out exactly the declared size, so the buffer never grows past the limit.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.uncompressed_size));
  std::size_t filled = 0;
  for (;;) {
    std::uint8_t probe = 0;
    const bool full = filled == bytes.size();
    auto got = full ? entry->read(&probe, 1) : entry->read(bytes.data() + filled, bytes.size() - filled);
    if (!got) return make_error(fmt::format("cannot read {}: {}", entry_name, got.error().message));
    if (*got == 0) break;
    if (full) return make_error(fmt::format("cannot read {}: it holds more than its declared size", entry_name));
    filled += *got;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_archive_entry(const std::string& archive_path, std::string_view entry_name,
                                                     std::uint64_t limit) {
  auto archive = open_archive(archive_path);
  if (!archive) return archive.error();
  return read_entry_of((*archive)->reader, (*archive)->by_name, entry_name, limit);
}

Result<std::vector<std::uint8_t>> read_inner_archive_entry(const std::string& archive_path, std::string_view inner_name,
                                                           std::string_view entry_name, std::uint64_t limit) {
  auto inner = open_inner(archive_path, inner_name);
  if (!inner) return inner.error();
  return read_entry_of((*inner)->reader, (*inner)->by_name, entry_name, limit);
}

Result<std::vector<std::uint8_t>> list_inner_archive(const std::string& archive_path, std::string_view inner_name) {
  auto inner = open_inner(archive_path, inner_name);
  if (!inner) return inner.error();
  const ZipReader& reader = (*inner)->reader;
  Json listed = Json::array();
  for (std::size_t index = 0; index < reader.entry_count(); ++index) {
    const ZipEntryInfo& info = reader.entry(index);
    listed.push_back(
        Json{{"name", with_forward_slashes(info.name)}, {"size", info.uncompressed_size}, {"folder", info.is_folder()}});
  }
  // A name that is not UTF-8 (stored bytes no field explains) is shown with replacement marks.
  const std::string text = listed.dump(-1, ' ', false, Json::error_handler_t::replace);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> lines_containing(std::span<const std::uint8_t> text, std::span<const std::string> keys) {
  std::vector<std::uint8_t> kept;
  const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(start, end - start);
    if (std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return line.find(key) != std::string_view::npos; })) {
      kept.insert(kept.end(), line.begin(), line.end());
      kept.push_back('\n');
    }
    start = end + 1;
  }
  return kept;
}

}  // namespace vellumark::shell
