// The owner of a text GLib hands over to be released with g_free. Header-only: only code that
// already builds against GLib includes it.
#pragma once

#include <glib.h>

#include <memory>

namespace vellumark {

struct GFreer {
  void operator()(gchar* text) const noexcept { g_free(text); }
};
using GlibString = std::unique_ptr<gchar, GFreer>;

}  // namespace vellumark
