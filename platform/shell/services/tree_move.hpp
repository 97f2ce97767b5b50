// Moving a staged tree into a folder that may already hold part of it, by renames alone: at every
// moment each file is at its place (the old one or the new one) or still staged, so a move killed
// anywhere loses no file, and the same move started again finishes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/result.hpp"

namespace vellumark::shell {

struct TreeMoveOptions {
  // Where the entries the move replaces go, when given: a folder the move makes when it first
  // replaces one (it must not exist yet), on the same file system. A replaced file keeps its data
  // there under a second name, so that taking its place costs a rename, not the freeing of its
  // blocks, which comes when the folder is removed, off the way of whoever waits for the move.
  // Without it, replaced entries are removed as the move goes.
  std::string displaced;
  // Called after each change on disk (a rename, an exchange, a removal) with the count of changes
  // so far; the end-to-end checks pause a move there, the tests end the process there.
  std::function<void(std::uint64_t changes)> after_each_change;
};

struct TreeMoved {
  // Entries put in place; a folder renamed or exchanged whole counts once.
  std::uint64_t placed = 0;
  // `to` did not exist, and `from` itself became it.
  bool whole = false;
  // Entries put into the displaced folder; none when it was not made.
  std::uint64_t displaced = 0;
};

// Moves everything below the folder `from` into the folder `to`:
// - `to` missing: `from` is renamed to it (the folder holding `to` must exist), or met by a new
//   folder there when it holds what never goes in whole;
// - a staged file meets a file, or anything else that is not a folder: renamed over it;
// - a folder meets a folder: their contents meet, by the same rules; but when the staged folder
//   holds an entry of the same kind for each one there (its folders doing the same, and nothing
//   below it but files and folders), the two are exchanged whole in one step, and the old one is
//   displaced. A mark inside the new folder says, until the old one is out of the way, which of
//   the two is the new one, for a move started again after a kill;
// - a folder meets a file, or a file a folder: the two are exchanged in one step (the old one
//   stays in place until the new one takes it), and the old one, now staged, is displaced. Until
//   the exchange the staged entry waits under a name that says its kind, so that a move started
//   again after a kill tells the new entry from the old one it displaced;
// - a symbolic link or special file among the staged entries is never moved (it goes with
//   `from`), and a folder holding one never goes in whole; a link in `to` is replaced as a name
//   and never followed.
// `from` and `to` are absolute; the folders holding them are taken as given (the caller checks
// them against its scopes), and neither may itself be a link or lie inside the other. When the
// move has ended, `from` is gone. A failure stops the move where it is: what was moved is in
// place, the rest still below `from`. One move runs at a time in the process; a second waits.
Result<TreeMoved> move_tree(const std::string& from, const std::string& to, const TreeMoveOptions& options = {});

}  // namespace vellumark::shell
