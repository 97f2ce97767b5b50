// The Windows part of the public Bedrock version list: reading the file and downloading it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"
#include "platform/http/http_client.hpp"

namespace vellumark {

struct BedrockWindowsVersions {
  std::string stable;
  std::vector<std::string> versions;
  friend bool operator==(const BedrockWindowsVersions&, const BedrockWindowsVersions&) = default;
};

struct BedrockVersionsFile {
  BedrockWindowsVersions windows;
};

// Reads the file's text; the error is the reader's description, placed by line and column.
Result<BedrockVersionsFile> parse_bedrock_versions_file(std::string_view text);

// {"stable":...,"versions":[...]}
Json bedrock_windows_versions_json(const BedrockWindowsVersions& versions);

struct BedrockVersionsRequest {
  std::string url;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{30'000};
};

// Redirects the download follows; a moved file is still found, a loop is not followed for ever.
inline constexpr int BEDROCK_VERSIONS_MAX_REDIRECTS = 5;

using BedrockVersionsDone = std::function<void(Result<BedrockWindowsVersions>)>;

// One GET through `client`, returning at once: nothing waits for the network. DONE runs once, on
// the client's thread; the error is the command's full "Failed to ..." text.
void send_bedrock_versions_request(http::HttpClient& client, const BedrockVersionsRequest& request,
                                   BedrockVersionsDone done);

// The same, waiting for the answer (tests, tools).
Result<BedrockWindowsVersions> fetch_bedrock_windows_versions(http::HttpClient& client,
                                                              const BedrockVersionsRequest& request);

// The address from the environment variable VELLUMARK_BEDROCK_VERSIONS_URL when it is set,
// else the build setting of the same name; empty when neither gives one.
std::string bedrock_versions_url();

// The command: the configured address, through the process's one shared client. DONE gets the
// answer once, from the client's thread (or at once when there is nothing to send).
void get_bedrock_windows_versions(std::function<void(Result<Json>)> done);

}  // namespace vellumark
