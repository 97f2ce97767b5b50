// The built-in permission set.
#include "config/permission_set.hpp"

#include <cstdio>
#include <cstdlib>

namespace vellumark::embedded {
std::string_view permission_set_json();
}

namespace vellumark {

// Of the write scope's patterns "file:///**" is left out of permissions.json on purpose: it would
// open writing to the whole disk, while writes are meant to stay inside the application's and the
// download folders.
Result<shell::AccessPolicy> load_main_capability_policy() {
  return shell::parse_access_policy(embedded::permission_set_json());
}

const shell::AccessPolicy& main_capability_policy() {
  static const shell::AccessPolicy policy = [] {
    Result<shell::AccessPolicy> loaded = load_main_capability_policy();
    if (!loaded) {
      std::fprintf(stderr, "the built-in permission set is malformed: %s\n", loaded.error().message.c_str());
      std::abort();
    }
    return std::move(*loaded);
  }();
  return policy;
}

}  // namespace vellumark
