// The command table: argument reading for each command and the call into its module.
#include "src/commands/commands.hpp"

#include <array>
#include <optional>
#include <vector>


#include "src/device/bedrock_versions.hpp"
#include "src/channel_args/command_args.hpp"
#include "src/commands/decompress_commands.hpp"
#include "src/commands/copy_folder_command.hpp"
#include "src/device/device_id.hpp"
#include "src/commands/failure_cause.hpp"
#include "src/commands/package_pack.hpp"
#include "src/commands/pending_temporaries.hpp"
#include "src/commands/window_commands.hpp"
#include "src/session/app_data_path.hpp"
#include "src/session/session.hpp"

namespace vellumark {
namespace {

Result<Json> pack_with(const CommandEnv& env, const Json& json) {
  CommandArgs args("package_pack", json);
  auto path = args.text("path");
  if (!path) return path.error();
  auto final_file_path = args.text("finalFilePath");
  if (!final_file_path) return final_file_path.error();
  auto excluded_folders = args.optional_text_list("excludedFolders");
  if (!excluded_folders) return excluded_folders.error();
  auto excluded_files = args.optional_text_list("excludedFiles");
  if (!excluded_files) return excluded_files.error();
  PackOptions options{default_compression_threads(), {}, {}};
  if (const auto* app_data = APP_DATA_PATH().get()) options.temporaries_folder = pending_temporaries_folder(*app_data);
  // A page reaches only the permitted folders; a link in the tree must not carry it further.
  if (env.page_paths != nullptr) {
    options.may_follow_link = [check = *env.page_paths](const std::string& real_path) {
      return check("package_pack", real_path, shell::FsAccess::read).ok();
    };
  }
  Status packed = package_pack(PackagePackArgs{std::move(*path), std::move(*final_file_path),
                                               std::move(*excluded_folders), std::move(*excluded_files)},
                               options);
  if (!packed) return make_error(with_failure_cause(packed.error().message));
  return Json(true);
}

void run_package_pack(const CommandEnv& env, const Json& json, CommandDone done) { done(pack_with(env, json)); }

Result<Json> run_open_something(const Json& json) {
  CommandArgs args("open_something", json);
  auto path = args.text("path");
  if (!path) return path.error();
  return Json(open_something(*path));
}

void run_bring_to_front(const CommandEnv& env, const Json&, CommandDone done) { done(bring_to_front(env.app)); }

void run_get_session_uuid(const CommandEnv&, const Json&, CommandDone done) {
  get_session_uuid(SESSION_STATE(), [done = std::move(done)](std::string uuid) { done(Json(std::move(uuid))); });
}

// The four keys both unpacking commands take, in table order.
Result<DecompressZipArgs> read_decompress_args(const CommandArgs& args) {
  auto file_path = args.text("filePath");
  if (!file_path) return file_path.error();
  auto file_target_path = args.text("fileTargetPath");
  if (!file_target_path) return file_target_path.error();
  auto delete_file = args.boolean("deleteFile");
  if (!delete_file) return delete_file.error();
  auto path_to_replace = args.optional_text("pathToReplace");
  if (!path_to_replace) return path_to_replace.error();
  return DecompressZipArgs{std::move(*file_path), std::move(*file_target_path), *delete_file,
                           std::move(*path_to_replace), false, {}};
}

// `packFolders`: each route's names in "/" form, as every name they are compared with. Given,
// even as an empty list, it takes the place of the pack folder names.
Result<std::optional<std::vector<PackFolderRoute>>> read_pack_folders(const CommandArgs& args) {
  auto records = args.optional_text_records("packFolders", {"from", "to"});
  if (!records) return records.error();
  if (!*records) return std::optional<std::vector<PackFolderRoute>>();
  std::vector<PackFolderRoute> routes;
  for (const std::vector<std::string>& record : **records) {
    PackFolderRoute route{with_forward_slashes(record[0]), with_forward_slashes(record[1])};
    if (auto fault = pack_folder_route_fault(route)) return args.invalid("packFolders", *fault);
    routes.push_back(std::move(route));
  }
  if (auto fault = pack_folder_routes_fault(routes)) return args.invalid("packFolders", *fault);
  return std::optional(std::move(routes));
}

// The pack folder names, left out where routes take their place.
struct PackFolderNamesArgs {
  std::optional<std::string> bp;
  std::optional<std::string> rp;
  std::vector<std::string> bps;
  std::vector<std::string> rps;
  std::vector<PackFolderRoute> routes;
};

Result<PackFolderNamesArgs> read_pack_folder_names(const CommandArgs& args) {
  auto bp_folder_name = args.optional_text("bpFolderName");
  if (!bp_folder_name) return bp_folder_name.error();
  auto rp_folder_name = args.optional_text("rpFolderName");
  if (!rp_folder_name) return rp_folder_name.error();
  auto bp_folder_names = args.optional_text_list("bpFolderNames");
  if (!bp_folder_names) return bp_folder_names.error();
  auto rp_folder_names = args.optional_text_list("rpFolderNames");
  if (!rp_folder_names) return rp_folder_names.error();
  auto pack_folders = read_pack_folders(args);
  if (!pack_folders) return pack_folders.error();
  if (*pack_folders) return PackFolderNamesArgs{std::nullopt, std::nullopt, {}, {}, std::move(**pack_folders)};
  return PackFolderNamesArgs{std::move(*bp_folder_name), std::move(*rp_folder_name),
                             bp_folder_names->value_or(std::vector<std::string>{}),
                             rp_folder_names->value_or(std::vector<std::string>{}), {}};
}

// `innerArchives`: entry names in "/" form.
Result<std::vector<std::string>> read_inner_archives(const CommandArgs& args) {
  auto names = args.optional_text_list("innerArchives");
  if (!names) return names.error();
  std::vector<std::string> plain;
  for (const std::string& name : names->value_or(std::vector<std::string>{})) plain.push_back(with_forward_slashes(name));
  return plain;
}

// A failure whose cause the creator can act on is answered as its text, so that the page can
// say it; any other failure stays a plain false, its lines on standard error.
Result<Json> unpack_answer(const UnpackAnswer& answer) {
  if (!answer.written && !answer.failure.empty()) return make_error(answer.failure);
  return Json(answer.written);
}

Result<Json> run_decompress_zip_file(const Json& json) {
  CommandArgs reader("decompress_zip_file", json);
  auto args = read_decompress_args(reader);
  if (!args) return args.error();
  auto only_path_to_replace = reader.optional_boolean("onlyPathToReplace");
  if (!only_path_to_replace) return only_path_to_replace.error();
  auto excluded_paths = reader.optional_text_list("excludedPaths");
  if (!excluded_paths) return excluded_paths.error();
  auto pack_folders = read_pack_folders(reader);
  if (!pack_folders) return pack_folders.error();
  auto inner_archives = read_inner_archives(reader);
  if (!inner_archives) return inner_archives.error();
  args->only_path_to_replace = only_path_to_replace->value_or(false);
  args->excluded_paths = excluded_paths->value_or(std::vector<std::string>{});
  args->pack_folders = pack_folders->value_or(std::vector<PackFolderRoute>{});
  args->inner_archives = std::move(*inner_archives);
  return unpack_answer(decompress_zip_file_answer(*args));
}
Result<Json> run_copy_folder_command(const Json& json) {
  CommandArgs args("copy_folder_command", json);
  auto source_path = args.text("sourcePath");
  if (!source_path) return source_path.error();
  auto target_path = args.text("targetPath");
  if (!target_path) return target_path.error();
  auto path_to_replace = args.optional_text("pathToReplace");
  if (!path_to_replace) return path_to_replace.error();
  auto folders = read_pack_folder_names(args);
  if (!folders) return folders.error();
  auto excluded_paths = args.optional_text_list("excludedPaths");
  if (!excluded_paths) return excluded_paths.error();
  std::vector<std::string> excluded;
  for (const std::string& path : excluded_paths->value_or(std::vector<std::string>{})) {
    excluded.push_back(with_forward_slashes(path));
  }
  const CopyAnswer copied = copy_folder_answer(CopyFolderArgs{
      std::move(*source_path), std::move(*target_path), std::move(*path_to_replace), std::move(folders->bp),
      std::move(folders->rp), std::move(folders->bps), std::move(folders->rps), std::move(folders->routes),
      std::move(excluded)});
  // As for unpacking: a stop the creator can act on is answered as its text.
  if (!copied.copied && failure_cause(copied.failure)) return make_error(with_failure_cause(copied.failure));
  return Json(copied.copied);
}
Result<Json> run_get_device_unique_id(const Json&) { return Json(get_device_unique_id()); }
Result<Json> run_decompress_addon_zip_file(const Json& json) {
  CommandArgs args("decompress_addon_zip_file", json);
  auto common = read_decompress_args(args);
  if (!common) return common.error();
  auto folders = read_pack_folder_names(args);
  if (!folders) return folders.error();
  auto inner_archives = read_inner_archives(args);
  if (!inner_archives) return inner_archives.error();
  return unpack_answer(decompress_addon_zip_file_answer(DecompressAddonZipArgs{
      std::move(common->file_path), std::move(common->file_target_path), common->delete_file,
      std::move(common->path_to_replace), std::move(folders->bp), std::move(folders->rp), std::move(folders->bps),
      std::move(folders->rps), std::move(folders->routes), std::move(*inner_archives)}));
}
// Started on a worker, which is free again as soon as the request is on its way.
void run_get_bedrock_windows_versions(const CommandEnv&, const Json&, CommandDone done) {
  get_bedrock_windows_versions(std::move(done));
}

// The unpacks and the folder copy take seconds for a large pack: on a worker, the window keeps
// drawing and answering meanwhile. The page waits for each call's answer before it uses the
// files, and no two of its calls write the same folder.
constexpr std::array COMMANDS{
    CommandSpec{"package_pack", CommandMode::task, run_package_pack},
    CommandSpec{"open_something", CommandMode::task, run_open_something},
    CommandSpec{"bring_to_front", CommandMode::main_thread, run_bring_to_front},
    CommandSpec{"get_session_uuid", CommandMode::task, run_get_session_uuid},
    CommandSpec{"decompress_zip_file", CommandMode::task, run_decompress_zip_file},
    CommandSpec{"copy_folder_command", CommandMode::task, run_copy_folder_command},
    CommandSpec{"get_device_unique_id", CommandMode::task, run_get_device_unique_id},
    CommandSpec{"decompress_addon_zip_file", CommandMode::task, run_decompress_addon_zip_file},
    CommandSpec{"get_bedrock_windows_versions", CommandMode::task, run_get_bedrock_windows_versions},
};

struct PathKey {
  std::string_view command;
  std::string_view key;
  shell::FsAccess access;
};

constexpr std::array PATH_KEYS{
    PathKey{"package_pack", "path", shell::FsAccess::read},
    PathKey{"package_pack", "finalFilePath", shell::FsAccess::write},
    PathKey{"open_something", "path", shell::FsAccess::read},
    PathKey{"decompress_zip_file", "filePath", shell::FsAccess::read},
    PathKey{"decompress_zip_file", "fileTargetPath", shell::FsAccess::write},
    PathKey{"copy_folder_command", "sourcePath", shell::FsAccess::read},
    PathKey{"copy_folder_command", "targetPath", shell::FsAccess::write},
    PathKey{"decompress_addon_zip_file", "filePath", shell::FsAccess::read},
    PathKey{"decompress_addon_zip_file", "fileTargetPath", shell::FsAccess::write},
};

}  // namespace

std::span<const CommandSpec> application_commands() { return COMMANDS; }

std::vector<PathArgument> command_path_arguments(std::string_view command, const Json& args) {
  std::vector<PathArgument> paths;
  if (!args.is_object()) return paths;
  for (const PathKey& entry : PATH_KEYS) {
    if (entry.command != command) continue;
    auto value = args.find(std::string(entry.key));
    // The command refuses such a call with its argument error before it touches anything.
    if (value == args.end() || !value->is_string()) return {};
    const std::string& path = value->get_ref<const std::string&>();
    // An address is not a file; the desktop's browser or mail program opens it.
    if (command == "open_something" && is_web_or_mail_address(path)) continue;
    shell::FsAccess access = entry.access;
    // Unpacking removes the archive afterwards when asked to, which is a write.
    if (entry.key == "filePath") {
      auto delete_file = args.find("deleteFile");
      if (delete_file != args.end() && delete_file->is_boolean() && delete_file->get<bool>()) {
        access = shell::FsAccess::write;
      }
    }
    paths.push_back(PathArgument{std::string(entry.key), path, access});
  }
  return paths;
}

const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& spec : COMMANDS) {
    if (spec.name == name) {
      return &spec;
    }
  }
  return nullptr;
}

}  // namespace vellumark
