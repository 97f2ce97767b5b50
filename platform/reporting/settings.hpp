// Build settings of error reporting.
#pragma once

#include <string_view>

namespace vellumark::reporting {

// The endpoint the build was configured with (VELLUMARK_ERROR_REPORT_DSN); "" turns reporting off.
std::string_view built_in_error_report_dsn();

}  // namespace vellumark::reporting
