// The package_pack command.
#include "src/main/package_pack.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/base/fd.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/zip/zip_writer.hpp"
#include "src/zip_utils/entry_packer.hpp"
#include "src/zip_utils/zip_dir.hpp"

namespace vellumark {
namespace {

constexpr int DEFLATE_LEVEL = 6;
// More threads than this only add switching for the writer to wait on.
constexpr std::size_t MAX_COMPRESSION_THREADS = 16;

UniqueFd open_output(const std::string& path) {
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  auto opened = open_fd(path.c_str(), O_WRONLY | O_TRUNC | (exists ? 0 : O_CREAT), 0644);
  if (!opened) {
    std::fputs(exists ? "Error opening existing zip file\n" : "Error creating zip file\n", stderr);
    return UniqueFd();
  }
  return std::move(*opened);
}

// One thread per usable processor; none on a single processor, where the calling thread does it all.
unsigned compression_threads() {
  const std::size_t usable = runtime::usable_processor_count();
  return usable <= 1 ? 0 : static_cast<unsigned>(std::min(usable, MAX_COMPRESSION_THREADS));
}

void report_failure(const std::string& output, const Error& error) {
  std::fprintf(stderr, "Error writing zip file %s: %s\n", output.c_str(), error.message.c_str());
}

}  // namespace

bool package_pack(const PackagePackArgs& args) { return package_pack(args, compression_threads()); }

bool package_pack(const PackagePackArgs& args, unsigned workers) {
  UniqueFd fd = open_output(args.final_file_path);
  if (!fd.valid()) return false;
  std::optional<FileIdentity> output;
  if (struct stat info {}; ::fstat(fd.get(), &info) == 0) output = identity_of(info);

  ZipWriteOptions options;
  options.stamp = dos_stamp(std::chrono::system_clock::now());
  ZipWriter writer(fd.release(), options);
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
