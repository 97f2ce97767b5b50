// The asset protocol's path check.
#include "platform/shell/asset_scope.hpp"

#include "platform/shell/path_glob.hpp"

namespace vellumark::shell {

AssetScopeCheck projects_only_scope(std::string app_data_dir) {
  return [projects = std::move(app_data_dir) + "/Projects"](std::string_view path) {
    // The folder may itself be reached through a link; compare against where it really is.
    Result<std::string> root = normalize_path(projects);
    if (!root) {
      return false;
    }
    const std::string& base = *root;
    return path.size() > base.size() + 1 && path.substr(0, base.size()) == base && path[base.size()] == '/';
  };
}

Result<std::string> checked_asset_path(std::string_view requested, const AssetScopeCheck& scope) {
  Result<std::string> normal = normalize_path(requested);
  if (!normal) {
    return make_error("asset path refused: " + normal.error().message);
  }
  if (!scope || !scope(*normal)) {
    return make_error("asset path outside the asset scope: " + *normal);
  }
  return normal;
}

}  // namespace vellumark::shell
