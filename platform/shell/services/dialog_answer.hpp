// How a dialog's choice becomes the page's answer and what it grants the page: one rule for the
// GTK dialogs and for an answer given without showing a dialog (the tests' dialog hook).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/shell/access_policy.hpp"

namespace vellumark::shell {

// A dialog call's settings: its arguments, with those that came wrapped in "options" lifted out.
Json dialog_options(const Json& args);

// The button texts of a message, confirm or ask dialog, as the page names them in
// "okButtonLabel" and "cancelButtonLabel"; a label not given keeps the dialog's own ("Ok" and
// "Cancel", "Yes" and "No" for ask). A message dialog has no cancel button: `cancel` is empty.
struct DialogButtons {
  std::string ok;
  std::string cancel;
};
DialogButtons dialog_buttons(std::string_view command, const Json& options);

// The answer of an open or save dialog in which the user chose `picks` (none when cancelled):
// a path, or a list of paths for an open dialog with "multiple", or null. Each pick becomes
// usable by the page: writable for save; readable for open, with everything below it when the
// call asked for "recursive".
Json answer_picks(FsScope& scope, std::string_view command, const Json& options, const std::vector<std::string>& picks);

// The answer the dialog `command` gives when the user's choice is `choice`: for open a path, a
// list of paths (only with "multiple") or null; for save a path or null; for confirm and ask
// true or false; for message null (or true, its one button). Picks are granted as answer_picks
// grants them. A choice that this dialog could not have produced is refused, so a test that
// expects another dialog fails rather than passes by accident.
Result<Json> answer_without_showing(FsScope& scope, std::string_view command, const Json& options,
                                    const Json& choice);

}  // namespace vellumark::shell
