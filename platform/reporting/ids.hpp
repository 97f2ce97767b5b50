// Random identifiers and timestamps in the forms the reporting protocol uses.
#pragma once

#include <chrono>
#include <string>

namespace vellumark::reporting {

// A random version-4 UUID as 32 lower-case hexadecimal digits.
std::string new_uuid_hex();
// The same, in its hyphenated 8-4-4-4-12 form.
std::string new_uuid_hyphenated();
// UTC as "2024-05-01T12:34:56.789Z".
std::string format_timestamp(std::chrono::system_clock::time_point when);

}  // namespace vellumark::reporting
