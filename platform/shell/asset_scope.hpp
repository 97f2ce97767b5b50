// Which local files the asset protocol may serve to a page, and opening them safely.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/base/fd.hpp"
#include "platform/base/result.hpp"

namespace vellumark::shell {

// Decides one normalised absolute path. The application hands the permission set's asset scope
// to Builder::asset_scope; a shell built without one falls back to `projects_only_scope`.
using AssetScopeCheck = std::function<bool(std::string_view normalized_path)>;

// Allows the files below "<app_data_dir>/Projects" and nothing else.
AssetScopeCheck projects_only_scope(std::string app_data_dir);

// The path to serve for an asset-protocol request, or the refusal: the path is made absolute and
// normal (symbolic links of its existing part resolved, "." and ".." applied) before the check,
// so that no spelling of a path leads out of the scope.
Result<std::string> checked_asset_path(std::string_view requested, const AssetScopeCheck& scope);

struct OpenedAsset {
  UniqueFd fd;
  std::string path;  // where the opened file really is
  std::uint64_t size = 0;
};

enum class AssetRefusal { outside_scope, missing, unreadable };

struct AssetOpenFailure {
  AssetRefusal refusal;
  std::string message;
};

// Opens the requested file for the asset protocol. The check is made on what was opened (the
// descriptor's own path and kind), so a link swapped in between a check and the read cannot lead
// out of the scope; only regular files are served, so a pipe or a device never blocks or streams.
std::variant<OpenedAsset, AssetOpenFailure> open_asset(std::string_view requested, const AssetScopeCheck& scope);

}  // namespace vellumark::shell
