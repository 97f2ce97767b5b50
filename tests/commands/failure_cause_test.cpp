// The causes named in failed commands' texts, which the page turns into what its toast says.
#include "src/commands/failure_cause.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/base/fd.hpp"

namespace vellumark {
namespace {

// These tests feed finished message texts to failure_cause() and with_failure_cause(), which find
// the cause from the wording alone. System errors are spelled through system_error_text(), so the
// expected matches follow whatever text that helper gives for an errno. The second test then
// checks how the cause is attached to a message.
TEST(FailureCause, IsNamedForTheFailuresACreatorCanActOn) {
  struct Case {
    std::string message;
    std::optional<std::string_view> cause;
  };
  // ENOENT by itself has no cause, as in "cannot read /t/x"; the words about the folder being gone
  // are what make it folder-gone. ENOSPC, EDQUOT and the unpacker's own "bytes free" message all
  // share disk-full.
  const Case cases[] = {
      {"cannot write the archive: " + system_error_text(ENOSPC), "disk-full"},
      {"cannot write the archive: " + system_error_text(EDQUOT), "disk-full"},
      {"Error unpacking a.zip: its files need 9 bytes but /t has only 2 bytes free", "disk-full"},
      {"cannot write the archive in /media/usb: " + system_error_text(EROFS), "read-only"},
      {"cannot list /x: " + system_error_text(EACCES), "permission-denied"},
      {"huge.bin holds 4294967296 bytes, more than the 4294967295 bytes that a zip entry without large-file "
       "records can hold",
       "too-large"},
      {"Error creating file /t/aaa: " + system_error_text(ENAMETOOLONG), "name-too-long"},
      {"/t/a leads back to a folder that holds it (a symbolic-link cycle)", "too-deep"},
      {"the archive /t/out/x.zip would lie inside the folder it packs, /t/out", "inside-tree"},
      {"cannot write the archive /t/pipe.zip: it is a named pipe, not a regular file", "not-a-file"},
      {"Error unpacking a.zip: the entries \"a\" and \"b\" would be written to one place (/t/a)", "same-target"},
      {"cannot write the archive /t/gone/x.zip: the folder it goes into is gone (" + system_error_text(ENOENT) + ")",
       "folder-gone"},
      {"cannot read /t/x: " + system_error_text(ENOENT), std::nullopt},
      {"cannot read /t/x: " + system_error_text(EIO), std::nullopt},
      {"the archive lacks Content/a.json", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_cause(c.message), c.cause) << c.message;
}

// The suffix goes after the unchanged message, and a message without a known cause comes back
// exactly as it was.
TEST(FailureCause, IsAppendedOnlyWhenThereIsOne) {
  const std::string full = "cannot write the archive: " + system_error_text(ENOSPC);
  EXPECT_EQ(with_failure_cause(full), full + " (cause: disk-full)");
  EXPECT_EQ(with_failure_cause("the archive lacks a"), "the archive lacks a");
}

}  // namespace
}  // namespace vellumark
