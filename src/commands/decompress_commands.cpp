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
#include "platform/zip/inner_archive.hpp"
#include "platform/zip/zip_reader.hpp"
#include "src/copy_utils/pack_routing.hpp"
#include "src/commands/decompress_target.hpp"
#include "src/commands/failure_cause.hpp"
#include "src/commands/same_place.hpp"
#include "src/commands/unpack_workers.hpp"

namespace vellumark {
namespace {

constexpr std::size_t COPY_BUFFER = 256 * 1024;
// Neighbouring entries one thread takes at a time: enough to stay in one folder, few enough that
// the threads still share the work evenly.
constexpr std::size_t RUN_ENTRIES = 32;

struct UnpackOptions {
  std::optional<std::string> path_to_replace;
  bool addon = false;
  PackFolderNames pack_folders;
  bool only_path_to_replace = false;
  std::vector<std::string> excluded_paths;
  std::vector<PackFolderRoute> pack_folder_routes;
  std::vector<std::string> inner_archives;
};

// The archive being unpacked, and the archives inside it whose entries are unpacked in their place.
struct Sources {
  const ZipReader& outer;
  std::vector<ZipReader> inner;
  std::vector<std::string> inner_names;  // "/" form, as the page names them

  const ZipReader& reader(std::size_t source) const { return source == 0 ? outer : inner[source - 1]; }
};

struct Job {
  std::size_t source = 0;  // 0 for the archive itself, else 1 + the inner archive's place
  std::size_t index = 0;
  bool folder = false;
  std::vector<std::string> components;
};

struct Outcome {
  std::string messages;
  bool failed = false;
  // The failure came from an inner archive: the page is told which, whatever the cause.
  bool inner = false;
};

// What the failures of one run said: every message, and the first line of the first failure
// of an inner archive.
struct FailureLines {
  std::vector<std::string> messages;
  std::string inner;

  void add(const Outcome& outcome) {
    if (outcome.messages.empty()) return;
    messages.push_back(outcome.messages);
    if (outcome.inner && inner.empty()) inner = outcome.messages.substr(0, outcome.messages.find('\n'));
  }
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

// `name` and the exclusions are in "/" form.
bool is_excluded(std::string_view name, const std::vector<std::string>& excluded_paths) {
  return std::any_of(excluded_paths.begin(), excluded_paths.end(), [&](const std::string& excluded) {
    return !excluded.empty() && name.starts_with(excluded);
  });
}

// Messages stay one line each whatever bytes a stored name holds.
std::string printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

void add_message(Outcome& outcome, std::string line) {
  outcome.messages += printable(std::move(line));
  outcome.messages += '\n';
  outcome.failed = true;
}

// Every name is compared in "/" form, as the page lists it: an archive written with "\\" is
// selected and routed the same as one written with "/".
struct NameRules {
  std::optional<std::string> prefix;
  bool only_prefix = false;
  std::vector<std::string> excluded;
  bool addon = false;
  const PackFolderNames& pack_folders;
  const std::vector<PackFolderRoute>& routes;
};

NameRules name_rules_of(const UnpackOptions& options) {
  NameRules rules{std::nullopt, options.only_path_to_replace, {}, options.addon, options.pack_folders,
                  options.pack_folder_routes};
  if (options.path_to_replace) rules.prefix = with_forward_slashes(*options.path_to_replace);
  for (const std::string& excluded : options.excluded_paths) rules.excluded.push_back(with_forward_slashes(excluded));
  return rules;
}

// The components an entry of name `plain` ("/" form) is written to, or nothing for one left out.
std::optional<std::vector<std::string>> target_of(const std::string& plain, bool folder, const NameRules& rules) {
  if (has_marker(plain)) return std::nullopt;
  if (rules.only_prefix && !(rules.prefix && plain.starts_with(*rules.prefix))) return std::nullopt;
  std::string name = strip_leading_text(plain, rules.prefix);
  if (is_excluded(name, rules.excluded)) return std::nullopt;
  if (!rules.routes.empty()) {
    std::string routed = route_by_pack_folders(name, rules.routes);
    // A folder that only holds pack folders would stay behind empty where it stands.
    if (folder && routed == name && leads_to_pack_folder(name, rules.routes)) return std::nullopt;
    name = std::move(routed);
  } else if (rules.addon) {
    name = route_pack_name(name, rules.pack_folders);
  }
  return safe_components(name);
}

// The inner archives are opened here, before anything is written, so that their entries count
// in the free-space check; one that cannot be read is a failure of its own.
std::vector<Job> plan_jobs(Sources& sources, const UnpackOptions& options, std::vector<Outcome>& inner_failures) {
  const NameRules rules = name_rules_of(options);
  std::unordered_set<std::string> inner_wanted;
  for (const std::string& name : options.inner_archives) inner_wanted.insert(with_forward_slashes(name));
  std::vector<Job> jobs;
  const ZipReader& outer = sources.outer;
  for (std::size_t i = 0; i < outer.entry_count(); ++i) {
    const ZipEntryInfo& info = outer.entry(i);
    std::string plain = with_forward_slashes(info.name);
    if (!info.is_folder() && inner_wanted.count(plain) != 0 && !has_marker(plain)) {
      auto inner = open_inner_archive(outer, i);
      if (!inner) {
        Outcome failed;
        add_message(failed, fmt::format("Error reading inner archive {}: {}", plain, inner.error().message));
        inner_failures.push_back(std::move(failed));
        continue;
      }
      sources.inner.push_back(std::move(*inner));
      sources.inner_names.push_back(plain);
      const std::size_t source = sources.inner.size();
      const ZipReader& reader = sources.inner.back();
      for (std::size_t j = 0; j < reader.entry_count(); ++j) {
        const ZipEntryInfo& inner_info = reader.entry(j);
        // An absolute inner name is refused as it would be in the outer archive, not re-rooted.
        if (!safe_components(inner_info.name)) continue;
        auto components = target_of(plain + "/" + with_forward_slashes(inner_info.name), inner_info.is_folder(), rules);
        if (components) jobs.push_back(Job{source, j, inner_info.is_folder(), std::move(*components)});
      }
      continue;
    }
    auto components = target_of(plain, info.is_folder(), rules);
    if (components) jobs.push_back(Job{0, i, info.is_folder(), std::move(*components)});
  }
  return jobs;
}

// An entry's name in messages: an inner archive's entry under the inner archive's name.
std::string entry_name_of(const Sources& sources, const Job& job) {
  const std::string& name = sources.reader(job.source).entry(job.index).name;
  return job.source == 0 ? name : sources.inner_names[job.source - 1] + "/" + name;
}

void copy_entry(ZipEntryReader& entry, int fd, const std::string& target, std::string_view origin,
                std::vector<std::uint8_t>& buffer, Outcome& outcome) {
  for (;;) {
    auto got = entry.read(buffer.data(), buffer.size());
    if (!got) {
      return add_message(outcome, fmt::format("Error copying file {}{}: {}", target, origin, got.error().message));
    }
    if (*got == 0) return;
    if (auto wrote = write_all(fd, std::span<const std::uint8_t>(buffer.data(), *got)); !wrote) {
      return add_message(outcome, fmt::format("Error copying file {}: {}", target, wrote.error().message));
    }
  }
}

Outcome run_job(const Sources& sources, const Job& job, UnpackTarget& target, std::vector<std::uint8_t>& buffer) {
  Outcome outcome;
  outcome.inner = job.source != 0;
  const ZipReader& reader = sources.reader(job.source);
  const std::string origin = job.source == 0 ? "" : " from inner archive " + sources.inner_names[job.source - 1];
  const std::string target_path = target.display_path(job.components);
  if (job.folder) {
    if (auto made = target.folder(job.components, true); !made) {
      add_message(outcome, fmt::format("Error creating directory {}: {}", target_path, made.error().message));
    }
    return outcome;
  }
  auto entry = reader.open_entry(job.index);
  if (!entry) {
    add_message(outcome, fmt::format("Error opening entry {}: {}", entry_name_of(sources, job), entry.error().message));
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
  copy_entry(*entry, file->fd.get(), target_path, origin, buffer, outcome);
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
std::vector<Outcome> run_jobs(const Sources& sources, const std::vector<Job>& jobs, const std::string& root,
                              FailureLines& failure_lines) {
  const FileIdentity archive = sources.outer.identity();
  // Failed until a job's own outcome replaces it: an entry that no thread wrote is not written.
  std::vector<Outcome> outcomes(jobs.size(), Outcome{{}, true, false});
  const auto make_state = [&] { return WorkerState{UnpackTarget(root, archive), std::vector<std::uint8_t>(COPY_BUFFER)}; };
  const auto failed = [&](std::size_t at, const Job& job, const std::string& reason) noexcept {
    Outcome& outcome = outcomes[at];
    outcome = Outcome{{}, true, job.source != 0};
    try {
      add_message(outcome, fmt::format("Error unpacking entry {}: {}", entry_name_of(sources, job), reason));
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
      failure_lines.add(outcomes[at]);
      outcomes[at].messages.clear();
    };
    run_on_threads(
        jobs.size(), 1, make_state,
        [&](WorkerState& state, std::size_t at) {
          outcomes[at] = run_job(sources, jobs[at], state.target, state.buffer);
          print(at);
        },
        [&](std::size_t at, const std::string& reason) noexcept {
          failed(at, jobs[at], reason);
          print(at);
        });
    return outcomes;
  }
  // The few entries large enough to end last on one thread go first, one by one, largest first.
  // The rest go out in runs of neighbours in archive order, which lists a folder's files
  // together: each thread then keeps writing into the folder it has open.
  const auto size_of = [&](std::size_t at) {
    return sources.reader(jobs[at].source).entry(jobs[at].index).compressed_size;
  };
  std::uint64_t total = 0;
  for (std::size_t at = 0; at < jobs.size(); ++at) total += size_of(at);
  const std::uint64_t large = std::max<std::uint64_t>(1, total / (threads * 8));
  std::vector<std::size_t> order;
  order.reserve(jobs.size());
  for (std::size_t at = 0; at < jobs.size(); ++at) {
    if (size_of(at) >= large) order.push_back(at);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return size_of(a) > size_of(b); });
  struct Run {
    std::size_t begin;
    std::size_t end;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < order.size(); ++i) runs.push_back(Run{i, i + 1});
  const std::uint64_t run_bytes = std::max<std::uint64_t>(1, total / (threads * 32));
  std::size_t begin = order.size();
  std::uint64_t bytes = 0;
  for (std::size_t at = 0; at < jobs.size(); ++at) {
    if (size_of(at) >= large) continue;
    order.push_back(at);
    bytes += size_of(at);
    if (order.size() - begin == RUN_ENTRIES || bytes >= run_bytes) {
      runs.push_back(Run{begin, order.size()});
      begin = order.size();
      bytes = 0;
    }
  }
  if (begin < order.size()) runs.push_back(Run{begin, order.size()});
  run_on_threads(
      runs.size(), threads, make_state,
      [&](WorkerState& state, std::size_t at) {
        for (std::size_t i = runs[at].begin; i < runs[at].end; ++i) {
          try {
            outcomes[order[i]] = run_job(sources, jobs[order[i]], state.target, state.buffer);
          } catch (...) {
            failed(order[i], jobs[order[i]], thrown_text(std::current_exception()));
          }
        }
      },
      [&](std::size_t at, const std::string& reason) noexcept {
        for (std::size_t i = runs[at].begin; i < runs[at].end; ++i) failed(order[i], jobs[order[i]], reason);
      });
  for (Outcome& outcome : outcomes) {
    std::fputs(outcome.messages.c_str(), stderr);
    failure_lines.add(outcome);
  }
  return outcomes;
}

// Refuses, before anything is written, an archive whose files would not fit: a bomb that
// declares more than the disk holds never gets to fill it.
bool fits_on_disk(const Sources& sources, const std::vector<Job>& jobs, const std::string& file_path,
                  const std::string& target, std::string& failure) {
  const auto add = [](std::uint64_t sum, std::uint64_t size) { return size > UINT64_MAX - sum ? UINT64_MAX : sum + size; };
  std::vector<std::uint64_t> needed_by_source(1 + sources.inner.size(), 0);
  std::uint64_t needed = 0;
  for (const Job& job : jobs) {
    if (job.folder) continue;
    const std::uint64_t size = sources.reader(job.source).entry(job.index).uncompressed_size;
    needed = add(needed, size);
    needed_by_source[job.source] = add(needed_by_source[job.source], size);
  }
  if (needed == 0) return true;
  // When the free space cannot be learnt the writes themselves report a full disk.
  auto available = available_bytes(target);
  if (!available || needed <= *available) return true;
  // A bomb inside an inner archive is named by that archive: the outer one may look harmless.
  std::string what = file_path;
  for (std::size_t source = 1; source < needed_by_source.size(); ++source) {
    if (needed_by_source[source] > *available) {
      what = fmt::format("inner archive {} of {}", sources.inner_names[source - 1], file_path);
      needed = needed_by_source[source];
      break;
    }
  }
  const std::string line = fmt::format("Error unpacking {}: its files need {} bytes but {} has only {} bytes free",
                                       what, needed, target, *available);
  std::fputs(printable(line).append("\n").c_str(), stderr);
  failure = with_failure_cause(printable(line));
  return false;
}

// An entry's name for the line that refuses two entries meeting; equal names also say which
// entries they are (a name given by a Unicode Path field may repeat another entry's name).
std::string entry_label(const Sources& sources, const Job& job, const std::string& other) {
  const std::string name = entry_name_of(sources, job);
  return name == other ? fmt::format("\"{}\" (entry {})", name, job.index + 1) : fmt::format("\"{}\"", name);
}

// Two entries that would be written to one place, refused before anything is written: one over
// the other the last would win. An inner archive beside a folder of its own name is refused the
// same way: both would be unpacked into that one folder.
std::optional<std::string> same_place_line(const Sources& sources, const std::vector<Job>& jobs,
                                           const std::string& file_path, std::string target) {
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  const auto line = [&](const Job& earlier, const Job& later, const std::string& place) {
    const std::string first = entry_name_of(sources, earlier);
    const std::string second = entry_name_of(sources, later);
    return printable(fmt::format("Error unpacking {}: the entries {} and {} would be written to one place ({}/{})",
                                 file_path, entry_label(sources, earlier, second), entry_label(sources, later, first),
                                 target, place));
  };
  for (const std::string& inner : sources.inner_names) {
    const auto beside = std::find_if(jobs.begin(), jobs.end(), [&](const Job& job) {
      return job.source == 0 && with_forward_slashes(sources.outer.entry(job.index).name).starts_with(inner + "/");
    });
    if (beside == jobs.end()) continue;
    std::string folder = joined(std::vector<std::string>(
        beside->components.begin(), beside->components.end() - (beside->folder || beside->components.empty() ? 0 : 1)));
    if (!folder.empty()) folder.pop_back();
    return printable(fmt::format("Error unpacking {}: the entries \"{}\" and \"{}\" would be written to one place ({}/{})",
                                 file_path, inner, entry_name_of(sources, *beside), target, folder));
  }
  PlaceTracker tracker;
  for (std::size_t at = 0; at < jobs.size(); ++at) {
    if (auto met = tracker.add(at, jobs[at].components, jobs[at].folder)) return line(jobs[met->earlier], jobs[at], met->place);
  }
  return std::nullopt;
}

// The first line of the outcomes that names a cause; else the first failure of an inner archive,
// which the page could not tell from what is missing on disk.
std::string failure_to_answer(const FailureLines& lines) {
  for (const std::string& message : lines.messages) {
    std::string_view rest = message;
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      const std::string_view line = rest.substr(0, end);
      if (failure_cause(line)) return with_failure_cause(std::string(line));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  return lines.inner;
}

UnpackAnswer unpack(const std::string& file_path, const std::string& target, bool delete_file,
                    const UnpackOptions& options) {
  UnpackAnswer answer;
  auto reader = ZipReader::open(file_path);
  if (!reader) return answer;
  Sources sources{*reader, {}, {}};
  std::vector<Outcome> inner_failures;
  const std::vector<Job> jobs = plan_jobs(sources, options, inner_failures);
  if (auto met = same_place_line(sources, jobs, file_path, target)) {
    std::fputs((*met + "\n").c_str(), stderr);
    answer.failure = with_failure_cause(std::move(*met));
    return answer;
  }
  if (!fits_on_disk(sources, jobs, file_path, target, answer.failure)) return answer;
  FailureLines failure_lines;
  for (Outcome& failed : inner_failures) {
    failed.inner = true;
    std::fputs(failed.messages.c_str(), stderr);
    failure_lines.add(failed);
  }
  std::vector<Outcome> outcomes = run_jobs(sources, jobs, target, failure_lines);
  outcomes.insert(outcomes.end(), inner_failures.begin(), inner_failures.end());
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
  if (!all_written) answer.failure = failure_to_answer(failure_lines);
  return answer;
}

}  // namespace

UnpackAnswer decompress_zip_file_answer(const DecompressZipArgs& args) {
  return unpack(args.file_path, args.file_target_path, args.delete_file,
                UnpackOptions{args.path_to_replace, false, {}, args.only_path_to_replace, args.excluded_paths,
                              args.pack_folders, args.inner_archives});
}

UnpackAnswer decompress_addon_zip_file_answer(const DecompressAddonZipArgs& args) {
  return unpack(args.file_path, args.file_target_path, args.delete_file,
                UnpackOptions{args.path_to_replace, true,
                              pack_folder_names(args.bp_folder_name, args.rp_folder_name, args.bp_folder_names,
                                                args.rp_folder_names),
                              false, {}, args.pack_folders, args.inner_archives});
}

bool decompress_zip_file(const DecompressZipArgs& args) { return decompress_zip_file_answer(args).written; }

bool decompress_addon_zip_file(const DecompressAddonZipArgs& args) {
  return decompress_addon_zip_file_answer(args).written;
}

}  // namespace vellumark
