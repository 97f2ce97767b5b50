// Which local files the asset protocol may serve to a page.
#pragma once

#include <functional>
#include <string>
#include <string_view>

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

}  // namespace vellumark::shell
