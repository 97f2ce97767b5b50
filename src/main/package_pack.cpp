// The package_pack command.
#include "src/main/package_pack.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/zip/zip_writer.hpp"
#include "src/zip_utils/entry_packer.hpp"
#include "src/zip_utils/worker_pool.hpp"
#include "src/zip_utils/zip_dir.hpp"

namespace vellumark {
namespace {

constexpr int DEFLATE_LEVEL = 6;

int open_output(const std::string& path) {
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  const int flags = O_WRONLY | O_TRUNC | O_CLOEXEC | (exists ? 0 : O_CREAT);
  int fd = ::open(path.c_str(), flags, 0644);
  while (fd < 0 && errno == EINTR) fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) std::fputs(exists ? "Error opening existing zip file\n" : "Error creating zip file\n", stderr);
  return fd;
}

void report_failure(const std::string& output, const Error& error) {
  std::fprintf(stderr, "Error writing zip file %s: %s\n", output.c_str(), error.message.c_str());
}

}  // namespace

bool package_pack(const PackagePackArgs& args) { return package_pack(args, compression_threads()); }

bool package_pack(const PackagePackArgs& args, unsigned workers) {
  const int fd = open_output(args.final_file_path);
  if (fd < 0) return false;
  std::optional<FileIdentity> output;
  if (struct stat info {}; ::fstat(fd, &info) == 0) output = FileIdentity{info.st_dev, info.st_ino};

  ZipWriteOptions options;
  options.stamp = dos_stamp(std::chrono::system_clock::now());
  ZipWriter writer(fd, options);
  Status packed = ok_status();
  {
    EntryPacker packer(writer, workers, DEFLATE_LEVEL);
    packed = zip_dir(args.path, packer, "", args.excluded_folders, args.excluded_files, output);
    // The entries added before a failure of the walk still belong in the archive.
    Status drained = packer.drain();
    if (packed) packed = drained;
  }
  if (!packed) report_failure(args.final_file_path, packed.error());
  Status finished = writer.finish();
  if (!finished) report_failure(args.final_file_path, finished.error());
  return packed.ok() && finished.ok();
}

}  // namespace vellumark
