// Unpacking: names turned into safe target paths, entries written serially or, when no two
// entries touch the same path, by several threads with the same outcome.
#include "src/commands/decompress_commands.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "platform/base/fd.hpp"
#include "platform/base/processors.hpp"
#include "platform/zip/zip_reader.hpp"
#include "src/copy_utils/pack_routing.hpp"
#include "src/commands/decompress_target.hpp"
#include "src/commands/failure_cause.hpp"
#include "src/commands/unpack_workers.hpp"

namespace vellumark {
namespace {

constexpr std::size_t COPY_BUFFER = 256 * 1024;

struct UnpackOptions {
  std::optional<std::string> path_to_replace;
  bool addon = false;
  PackFolderNames pack_folders;
  bool only_path_to_replace = false;
  std::vector<std::string> excluded_paths;
};

struct Job {
  std::size_t index = 0;
  bool folder = false;
  std::vector<std::string> components;
};

struct Outcome {
  std::string messages;
  bool failed = false;
};

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_marker(std::string_view name) {
  return std::any_of(SKIP_MARKERS.begin(), SKIP_MARKERS.end(),
                     [&](std::string_view marker) { return name.find(marker) != std::string_view::npos; });
}

// The components of a name that stays inside the target, or nothing for a name that is
// absolute (a leading separator or a drive), climbs with "..", or holds a NUL byte.
std::optional<std::vector<std::string>> safe_components(std::string_view name) {
  if (!name.empty() && is_separator(name.front())) return std::nullopt;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return std::nullopt;
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") components.emplace_back(part);
    start = end + 1;
  }
  return components;
}

std::string with_slashes(std::string_view text) {
  std::string turned(text);
  std::replace(turned.begin(), turned.end(), '\\', '/');
  return turned;
}

bool is_excluded(std::string_view name, const std::vector<std::string>& excluded_paths) {
  if (excluded_paths.empty()) return false;
  const std::string plain = with_slashes(name);
  return std::any_of(excluded_paths.begin(), excluded_paths.end(), [&](const std::string& excluded) {
    return !excluded.empty() && plain.starts_with(with_slashes(excluded));
  });
}

// Messages stay one line each whatever bytes a stored name holds.
std::string printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

std::vector<Job> plan_jobs(const ZipReader& reader, const UnpackOptions& options) {
  std::vector<Job> jobs;
  for (std::size_t i = 0; i < reader.entry_count(); ++i) {
    const ZipEntryInfo& info = reader.entry(i);
    if (has_marker(info.name)) continue;
    if (options.only_path_to_replace &&
        !(options.path_to_replace && std::string_view(info.name).starts_with(*options.path_to_replace))) {
      continue;
    }
    std::string name = strip_leading_text(info.name, options.path_to_replace);
    if (is_excluded(name, options.excluded_paths)) continue;
    if (options.addon) name = route_pack_name(name, options.pack_folders);
    auto components = safe_components(name);
    if (!components) continue;
    jobs.push_back(Job{i, info.is_folder(), std::move(*components)});
  }
  return jobs;
}

void add_message(Outcome& outcome, std::string line) {
  outcome.messages += printable(std::move(line));
  outcome.messages += '\n';
  outcome.failed = true;
}

void copy_entry(ZipEntryReader& entry, int fd, const std::string& target, std::vector<std::uint8_t>& buffer,
                Outcome& outcome) {
  for (;;) {
    auto got = entry.read(buffer.data(), buffer.size());
    if (!got) return add_message(outcome, fmt::format("Error copying file {}: {}", target, got.error().message));
    if (*got == 0) return;
    if (auto wrote = write_all(fd, std::span<const std::uint8_t>(buffer.data(), *got)); !wrote) {
      return add_message(outcome, fmt::format("Error copying file {}: {}", target, wrote.error().message));
    }
  }
}

Outcome run_job(const ZipReader& reader, const Job& job, UnpackTarget& target, std::vector<std::uint8_t>& buffer) {
  Outcome outcome;
  const std::string target_path = target.display_path(job.components);
  if (job.folder) {
    if (auto made = target.folder(job.components, true); !made) {
      add_message(outcome, fmt::format("Error creating directory {}: {}", target_path, made.error().message));
    }
    return outcome;
  }
  auto entry = reader.open_entry(job.index);
  if (!entry) {
    add_message(outcome,
                fmt::format("Error opening entry {}: {}", reader.entry(job.index).name, entry.error().message));
    return outcome;
  }
  if (job.components.empty()) {
    add_message(outcome, fmt::format("Error creating file {}: {}", target_path, "Is a directory"));
    return outcome;
  }
  const std::span<const std::string> parent(job.components.data(), job.components.size() - 1);
  auto folder = target.folder(parent, true);
  if (!folder) {
    add_message(outcome, fmt::format("Error creating parent directory {}: {}", target.display_path(parent),
                                     folder.error().message));
    folder = target.folder(parent, false);
    if (!folder) {
      add_message(outcome, fmt::format("Error creating file {}: {}", target_path, folder.error().message));
      return outcome;
    }
  }
  auto file = target.create_file(*folder, job.components.back());
  if (!file) {
    add_message(outcome, fmt::format("Error creating file {}: {}", target_path, file.error().message));
    return outcome;
  }
  copy_entry(*entry, file->fd.get(), target_path, buffer, outcome);
  if (auto finished = target.finish_file(*file); !finished) {
    add_message(outcome, fmt::format("Error creating file {}: {}", target_path, finished.error().message));
  }
  return outcome;
}

std::string joined(const std::vector<std::string>& components) {
  std::string path;
  for (const std::string& component : components) {
    path += component;
    path += '/';
  }
  return path;
}

// Entries may be written in any order when no target path is written twice and no file stands
// where another entry needs a folder; only then is the result the same as in archive order.
bool order_free(const std::vector<Job>& jobs) {
  std::unordered_set<std::string> targets;
  std::unordered_set<std::string> folders;
  for (const Job& job : jobs) {
    std::string path;
    for (std::size_t i = 0; i + 1 < job.components.size(); ++i) {
      path += job.components[i];
      path += '/';
      folders.insert(path);
    }
    const std::string whole = joined(job.components);
    if (job.folder) folders.insert(whole);
    if (!targets.insert(whole).second) return false;
  }
  for (const Job& job : jobs) {
    if (!job.folder && folders.count(joined(job.components)) != 0) return false;
  }
  return true;
}

struct WorkerState {
  UnpackTarget target;
  std::vector<std::uint8_t> buffer;
};

// Every job ends with an outcome: one that throws (an allocation that fails, say) fails its
// entry with a message instead of ending the process.
std::vector<Outcome> run_jobs(const ZipReader& reader, const std::vector<Job>& jobs, const std::string& root,
                              std::vector<std::string>& failure_lines) {
  const FileIdentity archive = reader.identity();
  // Failed until a job's own outcome replaces it: an entry that no thread wrote is not written.
  std::vector<Outcome> outcomes(jobs.size(), Outcome{{}, true});
  const auto make_state = [&] { return WorkerState{UnpackTarget(root, archive), std::vector<std::uint8_t>(COPY_BUFFER)}; };
  const auto failed = [&](std::size_t at, const Job& job, const std::string& reason) noexcept {
    Outcome& outcome = outcomes[at];
    outcome = Outcome{{}, true};
    try {
      add_message(outcome, fmt::format("Error unpacking entry {}: {}", reader.entry(job.index).name, reason));
    } catch (...) {
      // No room even for the message; the entry still counts as failed.
    }
  };
  const std::size_t files = static_cast<std::size_t>(
      std::count_if(jobs.begin(), jobs.end(), [](const Job& job) { return !job.folder; }));
  const std::size_t threads =
      std::min<std::size_t>({usable_processors(), files, std::size_t{16}});
  if (threads < 2 || !order_free(jobs)) {
    const auto print = [&](std::size_t at) {
      std::fputs(outcomes[at].messages.c_str(), stderr);
      if (!outcomes[at].messages.empty()) failure_lines.push_back(outcomes[at].messages);
      outcomes[at].messages.clear();
    };
    run_on_threads(
        jobs.size(), 1, make_state,
        [&](WorkerState& state, std::size_t at) {
          outcomes[at] = run_job(reader, jobs[at], state.target, state.buffer);
          print(at);
        },
        [&](std::size_t at, const std::string& reason) noexcept {
          failed(at, jobs[at], reason);
          print(at);
        });
    return outcomes;
  }
  // Largest first, so the long entries do not end up last on one thread.
  std::vector<std::size_t> order(jobs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return reader.entry(jobs[a].index).compressed_size > reader.entry(jobs[b].index).compressed_size;
  });
  run_on_threads(
      order.size(), threads, make_state,
      [&](WorkerState& state, std::size_t at) {
        outcomes[order[at]] = run_job(reader, jobs[order[at]], state.target, state.buffer);
      },
      [&](std::size_t at, const std::string& reason) noexcept { failed(order[at], jobs[order[at]], reason); });
  for (Outcome& outcome : outcomes) {
    std::fputs(outcome.messages.c_str(), stderr);
    if (!outcome.messages.empty()) failure_lines.push_back(outcome.messages);
  }
  return outcomes;
}

// Refuses, before anything is written, an archive whose files would not fit: a bomb that
// declares more than the disk holds never gets to fill it.
bool fits_on_disk(const ZipReader& reader, const std::vector<Job>& jobs, const std::string& file_path,
                  const std::string& target, std::string& failure) {
  std::uint64_t needed = 0;
  for (const Job& job : jobs) {
    if (job.folder) continue;
    const std::uint64_t size = reader.entry(job.index).uncompressed_size;
    needed = size > UINT64_MAX - needed ? UINT64_MAX : needed + size;
  }
  if (needed == 0) return true;
  // When the free space cannot be learnt the writes themselves report a full disk.
  auto available = available_bytes(target);
  if (!available || needed <= *available) return true;
  const std::string line = fmt::format("Error unpacking {}: its files need {} bytes but {} has only {} bytes free",
                                       file_path, needed, target, *available);
  std::fputs(printable(line).append("\n").c_str(), stderr);
  failure = with_failure_cause(printable(line));
  return false;
}

// The first line of the outcomes that names a cause.
std::string first_caused_failure(const std::vector<std::string>& messages) {
  for (const std::string& message : messages) {
    std::string_view rest = message;
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      const std::string_view line = rest.substr(0, end);
      if (failure_cause(line)) return with_failure_cause(std::string(line));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  return {};
}

UnpackAnswer unpack(const std::string& file_path, const std::string& target, bool delete_file,
                    const UnpackOptions& options) {
  UnpackAnswer answer;
  auto reader = ZipReader::open(file_path);
  if (!reader) return answer;
  const std::vector<Job> jobs = plan_jobs(*reader, options);
  if (!fits_on_disk(*reader, jobs, file_path, target, answer.failure)) return answer;
  std::vector<std::string> failure_lines;
  const std::vector<Outcome> outcomes = run_jobs(*reader, jobs, target, failure_lines);
  const bool all_written =
      std::none_of(outcomes.begin(), outcomes.end(), [](const Outcome& outcome) { return outcome.failed; });
  // An archive whose entries did not all arrive is kept: it is the only copy of what is missing.
  if (delete_file && all_written) {
    std::error_code failure;
    if (!std::filesystem::remove(file_path, failure) || failure) {
      const std::string why = failure ? failure.message() : "No such file or directory";
      std::fputs(printable(fmt::format("Error deleting file {}: {}", file_path, why)).append("\n").c_str(), stderr);
    }
  }
  answer.written = all_written;
  if (!all_written) answer.failure = first_caused_failure(failure_lines);
  return answer;
}

}  // namespace

UnpackAnswer decompress_zip_file_answer(const DecompressZipArgs& args) {
  return unpack(args.file_path, args.file_target_path, args.delete_file,
                UnpackOptions{args.path_to_replace, false, {}, args.only_path_to_replace,
                              args.excluded_paths});
}

UnpackAnswer decompress_addon_zip_file_answer(const DecompressAddonZipArgs& args) {
  return unpack(args.file_path, args.file_target_path, args.delete_file,
                UnpackOptions{args.path_to_replace, true,
                              pack_folder_names(args.bp_folder_name, args.rp_folder_name, args.bp_folder_names,
                                                args.rp_folder_names),
                              false, {}});
}

bool decompress_zip_file(const DecompressZipArgs& args) { return decompress_zip_file_answer(args).written; }

bool decompress_addon_zip_file(const DecompressAddonZipArgs& args) {
  return decompress_addon_zip_file_answer(args).written;
}

}  // namespace vellumark
