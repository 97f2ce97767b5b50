// The command table: argument reading for each command and the call into its module.
#include "src/main/commands.hpp"

#include <array>

#include <fmt/format.h>

#include "src/main/command_args.hpp"
#include "src/main/package_pack.hpp"
#include "src/main/window_commands.hpp"
#include "src/session/session.hpp"

namespace vellumark {
namespace {

Result<Json> not_available_yet(std::string_view name) {
  return make_error(fmt::format("{} is not available yet in this build", name));
}

// Arguments are read in order and the first bad one ends the call, so package_pack has not yet
// opened and emptied the output file when an argument is refused.
Result<Json> run_package_pack(const Json& json) {
  CommandArgs args("package_pack", json);
  auto path = args.text("path");
  if (!path) return path.error();
  auto final_file_path = args.text("finalFilePath");
  if (!final_file_path) return final_file_path.error();
  auto excluded_folders = args.optional_text_list("excludedFolders");
  if (!excluded_folders) return excluded_folders.error();
  auto excluded_files = args.optional_text_list("excludedFiles");
  if (!excluded_files) return excluded_files.error();
  // A failed packing is answered with false, not with an error; only argument errors reject the
  // call. The strings and lists are moved since nothing reads them afterwards.
  return Json(package_pack(PackagePackArgs{std::move(*path), std::move(*final_file_path),
                                           std::move(*excluded_folders), std::move(*excluded_files)}));
}

// As with package_pack, false is a normal answer: a target that could not be opened does not
// reject the call.
Result<Json> run_open_something(const Json& json) {
  CommandArgs args("open_something", json);
  auto path = args.text("path");
  if (!path) return path.error();
  return Json(open_something(*path));
}

void run_bring_to_front(const CommandEnv& env, const Json&, CommandDone done) { done(bring_to_front(env.app)); }

// The callback owns done, so the answer waits until the session hands over its uuid.
void run_get_session_uuid(const CommandEnv&, const Json&, CommandDone done) {
  get_session_uuid(SESSION_STATE(), [done = std::move(done)](std::string uuid) { done(Json(std::move(uuid))); });
}

Result<Json> run_decompress_zip_file(const Json&) { return not_available_yet("decompress_zip_file"); }
Result<Json> run_copy_folder_command(const Json&) { return not_available_yet("copy_folder_command"); }
Result<Json> run_get_device_unique_id(const Json&) { return not_available_yet("get_device_unique_id"); }
Result<Json> run_decompress_addon_zip_file(const Json&) { return not_available_yet("decompress_addon_zip_file"); }
Result<Json> run_get_bedrock_windows_versions(const Json&) {
  return not_available_yet("get_bedrock_windows_versions");
}

// Names must be unique: find_command stops at the first match, so a second entry of the same name
// would not be reached. The table is static, so the pointers and the span handed out below stay
// valid for the whole run.
constexpr std::array COMMANDS{
    CommandSpec{"package_pack", CommandMode::task, run_package_pack},
    CommandSpec{"open_something", CommandMode::task, run_open_something},
    CommandSpec{"bring_to_front", CommandMode::main_thread, run_bring_to_front},
    CommandSpec{"get_session_uuid", CommandMode::task, run_get_session_uuid},
    CommandSpec{"decompress_zip_file", CommandMode::main_thread, run_decompress_zip_file},
    CommandSpec{"copy_folder_command", CommandMode::main_thread, run_copy_folder_command},
    CommandSpec{"get_device_unique_id", CommandMode::task, run_get_device_unique_id},
    CommandSpec{"decompress_addon_zip_file", CommandMode::main_thread, run_decompress_addon_zip_file},
    CommandSpec{"get_bedrock_windows_versions", CommandMode::task, run_get_bedrock_windows_versions},
};

}  // namespace

std::span<const CommandSpec> application_commands() { return COMMANDS; }

// The caller must test for nullptr: the command handler in main uses it to decline a call,
// invoke_command_blocking to build the not-found error.
const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& spec : COMMANDS) {
    if (spec.name == name) {
      return &spec;
    }
  }
  return nullptr;
}

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

}  // namespace vellumark
