// Path queries over std::filesystem::path, lexical only: nothing here touches the disk.
#include "platform/shell/services/path_service.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "platform/base/result.hpp"
#include "platform/shell/call_errors.hpp"

namespace vellumark::shell {
namespace {

namespace fs = std::filesystem;

// Answers path questions by working on the text of the path, except that `resolve` also needs the
// process's working directory. Folder lookup and `join` read their own arguments and return early;
// the commands after them share one required `path`. Most results pass through one normalizing
// helper, so they carry no trailing slash or needless dot parts, and failures come back as error
// answers.
Result<std::string> text(const Json& args, const char* key, std::string_view command) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) {
    return make_error(invalid_args_text(key, command, "expected a string"));
  }
  return it->get<std::string>();
}

// "/a/b/../c/" becomes "/a/c/" and then "/a/c". The size test keeps the root "/" intact, and an
// empty path becomes ".".
std::string lexical_normal(const std::string& path) {
  std::string normal = fs::path(path).lexically_normal().string();
  if (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
  return normal.empty() ? "." : normal;
}

}  // namespace

CommandAnswer call_path_service(const KnownFolders& folders, std::string_view command, const Json& raw_args) {
  // Anything but an object counts as no arguments, so the lookups below work and report the
  // missing key.
  const Json args = raw_args.is_object() ? raw_args : Json::object();
  if (command == "resolve_directory") {
    auto directory = text(args, "directory", command);
    if (!directory) return CommandAnswer::of_error(directory.error().message);
    const std::string* folder = nullptr;
    if (*directory == "AppData") folder = &folders.app_data;
    if (*directory == "AppLocalData") folder = &folders.app_local_data;
    if (*directory == "Download") folder = &folders.download;
    if (*directory == "Temp") folder = &folders.temp;
    if (*directory == "Home") folder = &folders.home;
    // A folder that is known but has no path set gets the same error as an unknown name.
    if (folder == nullptr || folder->empty()) {
      return CommandAnswer::of_error(fmt::format("unknown folder `{}`", *directory));
    }
    auto relative = args.find("path");
    if (relative != args.end() && relative->is_string() && !relative->get<std::string>().empty()) {
      const fs::path extra(relative->get<std::string>());
      // Joining an absolute path would discard the folder and answer the path alone.
      if (extra.is_absolute()) return CommandAnswer::of_error("the path must be relative to the folder");
      return CommandAnswer::of_value(lexical_normal((fs::path(*folder) / extra).string()));
    }
    return CommandAnswer::of_value(*folder);
  }
  if (command == "join") {
    auto paths = args.find("paths");
    if (paths == args.end() || !paths->is_array()) {
      return CommandAnswer::of_error("invalid args `paths` for command `join`: expected a sequence");
    }
    // An absolute part replaces what came before it: "/a" and "/b" give "/b", while "a" and "../b"
    // give "b". An empty list gives ".".
    fs::path joined;
    for (const Json& part : *paths) {
      if (!part.is_string()) return CommandAnswer::of_error("invalid args `paths` for command `join`: expected a string");
      joined /= part.get<std::string>();
    }
    return CommandAnswer::of_value(lexical_normal(joined.string()));
  }
  // Read before the command name is matched, so an unsupported command without a `path` reports
  // the missing argument.
  auto path = text(args, "path", command);
  if (!path) return CommandAnswer::of_error(path.error().message);
  const fs::path value(*path);
  if (command == "normalize") return CommandAnswer::of_value(lexical_normal(*path));
  if (command == "resolve") {
    return CommandAnswer::of_value(lexical_normal(value.is_absolute() ? *path : (fs::current_path() / value).string()));
  }
  if (command == "is_absolute") return CommandAnswer::of_value(value.is_absolute());
  // Normalizing first drops the trailing slash: "/a/b/" gives "/a", where parent_path alone would
  // give "/a/b". A bare name gives an empty string.
  if (command == "dirname") return CommandAnswer::of_value(fs::path(lexical_normal(*path)).parent_path().string());
  if (command == "basename") {
    std::string base = fs::path(lexical_normal(*path)).filename().string();
    auto ext = args.find("ext");
    // `ext` is compared as plain text, dot included: "notes.txt" with ".txt" gives "notes", with
    // "txt" it gives "notes.".
    if (ext != args.end() && ext->is_string() && base.ends_with(ext->get<std::string>())) {
      base.resize(base.size() - ext->get<std::string>().size());
    }
    return CommandAnswer::of_value(base);
  }
  if (command == "extname") {
    // Only the last extension counts, answered without its dot: "a.tar.gz" gives "gz". A name like
    // ".profile" has none and is an error.
    const std::string extension = value.extension().string();
    if (extension.empty()) return CommandAnswer::of_error(fmt::format("`{}` has no extension", *path));
    return CommandAnswer::of_value(extension.substr(1));
  }
  return CommandAnswer::of_error(fmt::format("plugin:path|{} is not supported", command));
}

}  // namespace vellumark::shell
