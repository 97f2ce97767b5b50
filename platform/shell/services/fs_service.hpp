// The file-system service for pages: every path checked against the scopes before it is used.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/shell/access_policy.hpp"
#include "platform/shell/command_call.hpp"

namespace vellumark::shell {

// The most bytes one ranged read_file answers. Pages read archives piece by piece; the bound
// keeps a wrong length from making the process allocate without limit.
inline constexpr std::uint64_t READ_RANGE_LIMIT = 16 * 1024 * 1024;

// A whole-file read (read_file without a range, read_text_file) or atomic write
// (write_file_atomically), whose time grows with the file, or a tree move (move_tree) or removal
// (remove with `recursive`), whose time grows with the tree: the caller runs it away from the
// window's thread. The pages write each such file one write at a time, so no two of its writes race.
bool is_long_fs_command(std::string_view command, const Json& args);

// What a test build adds to the service: a call after each change a tree move makes.
struct FsServiceHooks {
  std::function<void(std::uint64_t changes)> after_tree_move_change;
};

// Runs one file-system command ("read_file", "write_file", ...). File contents travel as bytes:
// `body` carries what write_file writes, and read_file answers bytes. read_file given `offset`
// and `length` answers only that range, shorter where the file ends first; given `entry`, the
// file is a zip archive and the answer that entry's decoded data (at most ARCHIVE_ENTRY_LIMIT).
// Given `paths` in place of `path`, it answers many whole files at once, in the order asked: per
// file a little-endian u32 kind (0: the file's bytes, 1: why it could not be read, as text), a
// u32 length and that many bytes, stopping before the file that would take the answer past
// READ_RANGE_LIMIT (always at least one file), so that the page asks again for the rest.
// write_file_atomically puts `body` in place whole or not at all: written to a hidden temporary
// file beside `path` (".<name>.<random>.tmp"), then renamed over it; on any failure the
// temporary file is removed and the old file is left as it was.
// move_tree {from, to, displaced?} moves everything below the folder `from` into the folder `to`
// by renames (tree_move.hpp says how files and folders meet), as one call however many files it
// holds; what it replaces goes into the new folder `displaced` when given, for the caller to
// remove later. The paths are checked for writing, their last components not followed, and all
// must lie in one folder of the move scope (a project's folder); it answers {placed, whole,
// displaced}.
CommandAnswer call_fs_service(const FsScope& scope, std::string_view command, const Json& args,
                              std::span<const std::uint8_t> body, const FsServiceHooks& hooks = {});

}  // namespace vellumark::shell
