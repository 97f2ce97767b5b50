// Feeds arbitrary text to the error-report endpoint parser; an address it accepts must come
// back unchanged when written out from its parts and read again.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "platform/reporting/dsn.hpp"

// Parses the input and drops what the parser refuses. An accepted address is rebuilt from its
// envelope address, keys and project id, then parsed again and compared part by part. A mismatch
// traps, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vellumark::reporting::parse_dsn;
  auto dsn = parse_dsn(vellumark::fuzzing::as_text(data, size));
  if (!dsn) return 0;
  const std::string envelope = dsn->envelope_url();
  const std::string suffix = "/api/" + dsn->project_id + "/envelope/";
  if (envelope.size() < suffix.size() || envelope.compare(envelope.size() - suffix.size(), suffix.size(), suffix) != 0) {
    __builtin_trap();
  }
  // For project id 7 the suffix is "/api/7/envelope/"; cutting it leaves the start of the address,
  // to which the keys and the id are added back.
  const std::string base = envelope.substr(0, envelope.size() - suffix.size());
  const std::string scheme = dsn->scheme + "://";
  if (base.rfind(scheme, 0) != 0) __builtin_trap();
  std::string user = dsn->public_key;
  // An empty secret adds no colon.
  if (!dsn->secret_key.empty()) user += ":" + dsn->secret_key;
  auto again = parse_dsn(scheme + user + "@" + base.substr(scheme.size()) + "/" + dsn->project_id);
  if (!again) __builtin_trap();
  if (again->host != dsn->host || again->port != dsn->port || again->path != dsn->path ||
      again->project_id != dsn->project_id || again->public_key != dsn->public_key ||
      again->secret_key != dsn->secret_key || again->store_url() != dsn->store_url()) {
    __builtin_trap();
  }
  (void)dsn->auth_header("vellumark-fuzz/1");
  return 0;
}
