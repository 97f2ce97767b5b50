// RELEASE_NAME: the release that every error report and release-health session carries.
#pragma once

#include <string>

namespace vellumark {

// "app@1.0.8": the package name and the version joined by an at sign. Computed once, on first
// use, under a once-guard; safe from any thread.
const std::string& RELEASE_NAME();

// The once-initialiser behind RELEASE_NAME.
std::string init_release_name();

}  // namespace vellumark
