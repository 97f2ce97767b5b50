// The tree move: one pass over the staged folders, every change a single rename or exchange.
#include "platform/shell/services/tree_move.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "platform/base/c_handles.hpp"
#include "platform/base/fd.hpp"

namespace vellumark::shell {
namespace {

// A staged entry about to be exchanged with an entry of the other kind waits under one of these
// names first. After the exchange the same name holds the displaced entry, whose kind is then the
// other one: the name and the kind together say which of the two is there.
constexpr std::string_view FOLDER_TAG = ".incoming-folder~";
constexpr std::string_view FILE_TAG = ".incoming-file~";
// A staged folder that holds every entry of the folder in its place (and more, perhaps) takes
// that place whole, in one exchange, instead of entry by entry. The mark, a file inside it, says
// which of the two is the new one: in the staged folder until the exchange, in the tree after it,
// until the old folder, now staged, has been renamed under the displaced tag.
constexpr std::string_view MARK = ".incoming-folder-mark~";
constexpr std::string_view DISPLACED_TAG = ".displaced~";

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

// Held by every move while it runs: a page reloaded while its last move still runs may ask for
// the same move again, which must wait and then find nothing left to move. Taken by the threads
// that run file-system commands.
std::mutex& moves_lock() {
  static std::mutex lock;
  return lock;
}

Error system_failure(std::string_view what, std::string_view path, int error) {
  return make_error(fmt::format("{} {}: {}", what, path, system_error_text(error)));
}

std::string joined(std::string_view folder, std::string_view name) {
  return folder.empty() ? std::string(name) : fmt::format("{}/{}", folder, name);
}

struct Entry {
  std::string name;
  // A dirent type, DT_DIR, DT_REG, DT_LNK and so on; looked up when the folder does not say it.
  unsigned char type;
};

// The entries of a folder, read whole before anything in it changes.
Result<std::vector<Entry>> entries_in(int folder_fd, std::string_view shown) {
  UniqueFd listing_fd(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
  if (!listing_fd.valid()) return system_failure("cannot list", shown, errno);
  DirHandle dir(::fdopendir(listing_fd.get()));
  if (!dir) return system_failure("cannot list", shown, errno);
  listing_fd.release();
  ::rewinddir(dir.get());
  std::vector<Entry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return system_failure("cannot list", shown, errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back(Entry{std::string(name), entry->d_type});
  }
  for (Entry& entry : entries) {
    if (entry.type != DT_UNKNOWN) continue;
    struct stat info {};
    if (::fstatat(folder_fd, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return system_failure("cannot look at", joined(shown, entry.name), errno);
    }
    entry.type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
  }
  return entries;
}

// Removes the entry `name` of `folder_fd` and everything below it, following no link.
Status remove_entry(int folder_fd, const std::string& name, std::string_view shown) {
  if (::unlinkat(folder_fd, name.c_str(), 0) == 0 || errno == ENOENT) return ok_status();
  if (errno != EISDIR && errno != EPERM) return system_failure("cannot remove", shown, errno);
  auto inner = openat_fd(folder_fd, name.c_str(), FOLDER_FLAGS);
  if (!inner) return make_error(fmt::format("cannot remove {}: {}", shown, inner.error().message));
  auto entries = entries_in(inner->get(), shown);
  if (!entries) return entries.error();
  for (const Entry& child : *entries) {
    if (Status removed = remove_entry(inner->get(), child.name, joined(shown, child.name)); !removed) return removed;
  }
  if (::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return system_failure("cannot remove", shown, errno);
  }
  return ok_status();
}

enum class Kind { missing, folder, other };

Result<Kind> kind_at(int folder_fd, const std::string& name, std::string_view shown) {
  struct stat info {};
  if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Kind::missing;
    return system_failure("cannot look at", shown, errno);
  }
  return S_ISDIR(info.st_mode) ? Kind::folder : Kind::other;
}

bool is_tagged(std::string_view name) {
  for (std::string_view tag : {FOLDER_TAG, FILE_TAG, DISPLACED_TAG}) {
    if (name.size() > tag.size() && name.starts_with(tag)) return true;
  }
  return name == MARK;
}

// Whether everything below the staged folder is files and folders, none of them waiting under a
// tag: such a folder may go into the tree whole.
Result<bool> is_plain(int from_fd, const std::string& shown) {
  auto entries = entries_in(from_fd, shown);
  if (!entries) return entries.error();
  for (const Entry& entry : *entries) {
    if (is_tagged(entry.name)) return false;
    if (entry.type == DT_REG) continue;
    if (entry.type != DT_DIR) return false;
    auto inner = openat_fd(from_fd, entry.name.c_str(), FOLDER_FLAGS);
    if (!inner) return false;
    auto plain = is_plain(inner->get(), joined(shown, entry.name));
    if (!plain || !*plain) return plain;
  }
  return true;
}

// Whether the staged folder may take the place of the folder there whole: it is plain (its own
// mark aside), and it holds an entry of the same kind for each entry there, a folder one that
// does the same. A mark there says an exchange below has not ended: that folder waits for it.
Result<bool> covers(int from_fd, int to_fd, const std::string& shown, bool top) {
  auto staged = entries_in(from_fd, shown);
  if (!staged) return staged.error();
  auto in_place = entries_in(to_fd, shown);
  if (!in_place) return in_place.error();
  std::unordered_map<std::string_view, unsigned char> staged_types;
  for (const Entry& entry : *staged) {
    if (top && entry.name == MARK) continue;
    if (is_tagged(entry.name) || (entry.type != DT_REG && entry.type != DT_DIR)) return false;
    staged_types.emplace(entry.name, entry.type);
  }
  std::unordered_map<std::string_view, bool> met;
  for (const Entry& entry : *in_place) {
    auto found = staged_types.find(entry.name);
    if (found == staged_types.end() || (found->second == DT_DIR) != (entry.type == DT_DIR)) return false;
    if (entry.type != DT_DIR) continue;
    met.emplace(entry.name, true);
    auto inner_from = openat_fd(from_fd, entry.name.c_str(), FOLDER_FLAGS);
    auto inner_to = openat_fd(to_fd, entry.name.c_str(), FOLDER_FLAGS);
    if (!inner_from || !inner_to) return false;
    auto covered = covers(inner_from->get(), inner_to->get(), joined(shown, entry.name), false);
    if (!covered || !*covered) return covered;
  }
  for (const auto& [name, type] : staged_types) {
    if (type != DT_DIR || met.contains(name)) continue;
    auto inner = openat_fd(from_fd, std::string(name).c_str(), FOLDER_FLAGS);
    if (!inner) return false;
    auto plain = is_plain(inner->get(), joined(shown, name));
    if (!plain || !*plain) return plain;
  }
  return true;
}

struct NamedFolder {
  UniqueFd parent;
  std::string leaf;
};

// The folder holding `path`, opened as given, and the last component of `path`.
Result<NamedFolder> parent_of(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  if (!trimmed.starts_with('/') || slash == std::string::npos || slash + 1 == trimmed.size()) {
    return make_error(fmt::format("not a folder's absolute path: {}", path));
  }
  const std::string parent = slash == 0 ? "/" : trimmed.substr(0, slash);
  auto fd = open_fd(parent.c_str(), O_RDONLY | O_DIRECTORY);
  if (!fd) return make_error(fmt::format("cannot open {}: {}", parent, fd.error().message));
  return NamedFolder{std::move(*fd), trimmed.substr(slash + 1)};
}

struct Mover {
  const TreeMoveOptions& options;
  std::uint64_t changes = 0;
  std::uint64_t placed = 0;
  std::uint64_t displaced = 0;
  // The displaced folder, once made.
  UniqueFd displaced_fd;

  void changed() {
    ++changes;
    if (options.after_each_change) options.after_each_change(changes);
  }

  Result<int> displaced_folder() {
    if (displaced_fd.valid()) return displaced_fd.get();
    auto folder = parent_of(options.displaced);
    if (!folder) return folder.error();
    if (::mkdirat(folder->parent.get(), folder->leaf.c_str(), 0755) != 0) {
      return system_failure("cannot make", options.displaced, errno);
    }
    auto fd = openat_fd(folder->parent.get(), folder->leaf.c_str(), FOLDER_FLAGS);
    if (!fd) return make_error(fmt::format("cannot open {}: {}", options.displaced, fd.error().message));
    displaced_fd = std::move(*fd);
    return displaced_fd.get();
  }

  // Gives the file `name` of `folder_fd` a second name in the displaced folder, so that the
  // rename over it drops a name only. False when it cannot: the rename then frees its data.
  bool keep_displaced_link(int folder_fd, const std::string& name) {
    if (options.displaced.empty()) return false;
    auto displaced_at = displaced_folder();
    if (!displaced_at) return false;
    const std::string kept = std::to_string(displaced);
    if (::linkat(folder_fd, name.c_str(), *displaced_at, kept.c_str(), 0) != 0) return false;
    ++displaced;
    return true;
  }

  // Takes the entry an exchange put into the staged folder out of it: into the displaced folder,
  // else (none asked for, or none to be made on a full disk) removed.
  Status put_aside(int from_fd, const std::string& name, const std::string& shown) {
    if (!options.displaced.empty()) {
      auto displaced_at = displaced_folder();
      const std::string kept = std::to_string(displaced);
      if (displaced_at && ::renameat(from_fd, name.c_str(), *displaced_at, kept.c_str()) == 0) {
        ++displaced;
        return ok_status();
      }
    }
    return remove_entry(from_fd, name, shown);
  }

  // Moves the entries of `from_fd` into `to_fd`; `shown` is the folder below both roots, for messages.
  Status move_entries(int from_fd, int to_fd, const std::string& shown) {
    auto entries = entries_in(from_fd, shown.empty() ? "the staged folder" : shown);
    if (!entries) return entries.error();
    for (const Entry& entry : *entries) {
      if (Status moved = move_entry(from_fd, to_fd, entry.name, shown); !moved) return moved;
    }
    return ok_status();
  }

  Status move_entry(int from_fd, int to_fd, const std::string& name, const std::string& shown) {
    struct stat staged {};
    if (::fstatat(from_fd, name.c_str(), &staged, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return ok_status();
      return system_failure("cannot look at", joined(shown, name), errno);
    }
    const bool staged_folder = S_ISDIR(staged.st_mode);
    // A mark left by a whole exchange that fell back to meeting entry by entry is no content.
    if (name == MARK) {
      if (Status removed = remove_entry(from_fd, name, joined(shown, name)); !removed) return removed;
      changed();
      return ok_status();
    }
    // The old folder of a whole exchange, out of the tree already.
    if (name.size() > DISPLACED_TAG.size() && name.starts_with(DISPLACED_TAG)) {
      return end_exchange(from_fd, to_fd, name, name.substr(DISPLACED_TAG.size()), joined(shown, name));
    }
    std::string target = name;
    bool waiting = false;
    for (const auto& [tag, folder] : {std::pair{FOLDER_TAG, true}, std::pair{FILE_TAG, false}}) {
      if (name.size() > tag.size() && name.starts_with(tag)) {
        target = name.substr(tag.size());
        waiting = true;
        // The kind is not the one its name says: it is the entry an exchange displaced.
        if (staged_folder != folder) {
          if (Status removed = remove_entry(from_fd, name, joined(shown, name)); !removed) return removed;
          changed();
          return ok_status();
        }
      }
    }
    // Nothing but files and folders is put into the tree; a link staged there is never followed.
    if (!staged_folder && !S_ISREG(staged.st_mode)) return ok_status();
    const std::string place = joined(shown, target);
    auto in_place = kind_at(to_fd, target, place);
    if (!in_place) return in_place.error();

    if (staged_folder && *in_place == Kind::missing) {
      auto inner_from = openat_fd(from_fd, name.c_str(), FOLDER_FLAGS);
      if (!inner_from) return make_error(fmt::format("cannot open {}: {}", place, inner_from.error().message));
      auto plain = is_plain(inner_from->get(), place);
      if (!plain) return plain.error();
      // A folder holding what must not go into the tree meets a new folder there instead.
      if (!*plain) {
        if (::mkdirat(to_fd, target.c_str(), 0755) != 0) return system_failure("cannot make", place, errno);
        changed();
        return meet_folders(from_fd, to_fd, name, target, place);
      }
    }
    if (*in_place == Kind::missing || (!staged_folder && *in_place == Kind::other)) {
      if (*in_place == Kind::other && keep_displaced_link(to_fd, target)) changed();
      if (::renameat(from_fd, name.c_str(), to_fd, target.c_str()) != 0) {
        return system_failure("cannot move", place, errno);
      }
      ++placed;
      changed();
      return ok_status();
    }
    if (staged_folder && *in_place == Kind::folder) return meet_folders(from_fd, to_fd, name, target, place);

    // A folder where a file is, or a file where a folder is.
    std::string tagged = name;
    if (!waiting) {
      tagged = fmt::format("{}{}", staged_folder ? FOLDER_TAG : FILE_TAG, target);
      if (::renameat(from_fd, name.c_str(), from_fd, tagged.c_str()) != 0) {
        return system_failure("cannot make ready", place, errno);
      }
      changed();
    }
    if (::renameat2(from_fd, tagged.c_str(), to_fd, target.c_str(), RENAME_EXCHANGE) != 0) {
      const int error = errno;
      // The staged entry gets its own name back, so that nothing of this attempt is left.
      if (!waiting) ::renameat(from_fd, tagged.c_str(), from_fd, name.c_str());
      return make_error(fmt::format("cannot put the {} {} in place of the {} there: {}",
                                    staged_folder ? "folder" : "file", place, staged_folder ? "file" : "folder",
                                    system_error_text(error)));
    }
    ++placed;
    changed();
    if (Status aside = put_aside(from_fd, tagged, place); !aside) return aside;
    changed();
    return ok_status();
  }

  // A staged folder meets a folder in the tree: exchanged whole when it covers it, else their
  // entries meet one by one.
  Status meet_folders(int from_fd, int to_fd, const std::string& name, const std::string& target,
                      const std::string& place) {
    auto inner_from = openat_fd(from_fd, name.c_str(), FOLDER_FLAGS);
    if (!inner_from) return make_error(fmt::format("cannot open {}: {}", place, inner_from.error().message));
    auto inner_to = openat_fd(to_fd, target.c_str(), FOLDER_FLAGS);
    if (!inner_to) return make_error(fmt::format("cannot open {}: {}", place, inner_to.error().message));
    auto staged_mark = kind_at(inner_from->get(), std::string(MARK), place);
    if (!staged_mark) return staged_mark.error();
    auto placed_mark = kind_at(inner_to->get(), std::string(MARK), place);
    if (!placed_mark) return placed_mark.error();
    // Exchanged already: the staged folder is the old one.
    if (*placed_mark != Kind::missing && *staged_mark == Kind::missing) {
      return finish_exchange(from_fd, to_fd, name, target, place);
    }
    auto covered = covers(inner_from->get(), inner_to->get(), place, true);
    if (!covered) return covered.error();
    if (*covered) {
      if (*staged_mark == Kind::missing) {
        UniqueFd mark(::openat(inner_from->get(), MARK.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!mark.valid()) return system_failure("cannot mark", place, errno);
        changed();
      }
      if (::renameat2(from_fd, name.c_str(), to_fd, target.c_str(), RENAME_EXCHANGE) == 0) {
        ++placed;
        changed();
        return finish_exchange(from_fd, to_fd, name, target, place);
      }
      // A file system that cannot exchange: the entries meet one by one, the mark going first.
      if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return system_failure("cannot put in place", place, errno);
      }
    }
    if (Status moved = move_entries(inner_from->get(), inner_to->get(), place); !moved) return moved;
    // Empty now, but for what is never moved (links, special files).
    if (Status removed = remove_entry(from_fd, name, place); !removed) return removed;
    changed();
    return ok_status();
  }

  // After a whole exchange: the old folder, staged now, goes under the displaced tag, the mark
  // from the new one in the tree, and the old folder aside.
  Status finish_exchange(int from_fd, int to_fd, const std::string& name, const std::string& target,
                         const std::string& place) {
    const std::string tagged = fmt::format("{}{}", DISPLACED_TAG, target);
    if (::renameat(from_fd, name.c_str(), from_fd, tagged.c_str()) != 0) {
      return system_failure("cannot put aside", place, errno);
    }
    changed();
    return end_exchange(from_fd, to_fd, tagged, target, place);
  }

  Status end_exchange(int from_fd, int to_fd, const std::string& tagged, const std::string& target,
                      const std::string& place) {
    if (auto in_place = openat_fd(to_fd, target.c_str(), FOLDER_FLAGS)) {
      if (::unlinkat(in_place->get(), MARK.data(), 0) == 0) {
        changed();
      } else if (errno != ENOENT) {
        return system_failure("cannot unmark", place, errno);
      }
    }
    if (Status aside = put_aside(from_fd, tagged, place); !aside) return aside;
    changed();
    return ok_status();
  }
};

// Whether the named entry is a folder; a link, even to a folder, is refused.
Result<bool> is_real_folder(const NamedFolder& named, const std::string& path) {
  struct stat info {};
  if (::fstatat(named.parent.get(), named.leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return system_failure("cannot look at", path, errno);
  }
  if (S_ISLNK(info.st_mode)) return make_error(fmt::format("{} is a symbolic link", path));
  if (!S_ISDIR(info.st_mode)) return system_failure("cannot move into or out of", path, ENOTDIR);
  return true;
}

bool is_inside(std::string_view path, std::string_view folder) {
  return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

}  // namespace

Result<TreeMoved> move_tree(const std::string& from, const std::string& to, const TreeMoveOptions& options) {
  std::lock_guard lock(moves_lock());
  auto source = parent_of(from);
  if (!source) return source.error();
  auto target = parent_of(to);
  if (!target) return target.error();
  auto source_exists = is_real_folder(*source, from);
  if (!source_exists) return source_exists.error();
  if (!*source_exists) return system_failure("cannot move", from, ENOENT);
  auto target_exists = is_real_folder(*target, to);
  if (!target_exists) return target_exists.error();
  std::string_view from_path = from, to_path = to;
  while (from_path.size() > 1 && from_path.back() == '/') from_path.remove_suffix(1);
  while (to_path.size() > 1 && to_path.back() == '/') to_path.remove_suffix(1);
  if (is_inside(from_path, to_path) || is_inside(to_path, from_path)) {
    return make_error(fmt::format("cannot move {} into {}: one lies inside the other", from, to));
  }
  if (!options.displaced.empty()) {
    std::string_view displaced = options.displaced;
    while (displaced.size() > 1 && displaced.back() == '/') displaced.remove_suffix(1);
    for (std::string_view other : {from_path, to_path}) {
      if (is_inside(displaced, other) || is_inside(other, displaced)) {
        return make_error(fmt::format("cannot put what {} replaces into {}: it lies inside {} or holds it", from,
                                      options.displaced, other));
      }
    }
  }

  Mover mover{options, 0, 0, 0, UniqueFd()};
  auto from_fd = openat_fd(source->parent.get(), source->leaf.c_str(), FOLDER_FLAGS);
  if (!from_fd) return make_error(fmt::format("cannot open {}: {}", from, from_fd.error().message));
  if (!*target_exists) {
    auto plain = is_plain(from_fd->get(), from);
    if (!plain) return plain.error();
    if (*plain) {
      if (::renameat(source->parent.get(), source->leaf.c_str(), target->parent.get(), target->leaf.c_str()) != 0) {
        return system_failure("cannot move", from, errno);
      }
      mover.changed();
      return TreeMoved{1, true, 0};
    }
    // Links or entries waiting under a tag never go in whole: they meet a new, empty folder.
    if (::mkdirat(target->parent.get(), target->leaf.c_str(), 0755) != 0) return system_failure("cannot make", to, errno);
    mover.changed();
  }
  auto to_fd = openat_fd(target->parent.get(), target->leaf.c_str(), FOLDER_FLAGS);
  if (!to_fd) return make_error(fmt::format("cannot open {}: {}", to, to_fd.error().message));
  if (Status moved = mover.move_entries(from_fd->get(), to_fd->get(), ""); !moved) return moved.error();
  if (Status removed = remove_entry(source->parent.get(), source->leaf, from); !removed) return removed.error();
  mover.changed();
  return TreeMoved{mover.placed, false, mover.displaced};
}

}  // namespace vellumark::shell
