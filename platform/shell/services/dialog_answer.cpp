// Dialog answers and their grants, without GTK.
#include "platform/shell/services/dialog_answer.hpp"

#include <fmt/format.h>

namespace vellumark::shell {
namespace {

// Turns dialog options and a choice into the answer a page gets, and grants file access for the
// paths picked. answer_without_showing takes a ready-made choice, checks it against what the
// dialog could have returned, and passes paths on to answer_picks, which does the granting. The
// options are expected as the flat object that dialog_options produces.
bool flag(const Json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

Result<std::vector<std::string>> chosen_paths(std::string_view command, const Json& options, const Json& choice) {
  std::vector<std::string> paths;
  // "multiple" counts for open only; a save dialog given an array falls through to the error
  // below.
  const bool several_allowed = command == "open" && flag(options, "multiple");
  if (choice.is_string()) {
    paths.push_back(choice.get<std::string>());
  } else if (choice.is_array() && several_allowed) {
    for (const Json& item : choice) {
      if (!item.is_string()) return make_error(fmt::format("a {} dialog answers paths, not {}", command, item.dump()));
      paths.push_back(item.get<std::string>());
    }
  } else {
    return make_error(fmt::format("a {} dialog{} cannot answer {}", command,
                                  command == "open" ? " without \"multiple\"" : "", choice.dump()));
  }
  // All paths are checked before the caller grants any, so one bad path in a list means no grant
  // at all.
  for (const std::string& path : paths) {
    if (path.empty() || path.front() != '/') {
      return make_error(fmt::format("a {} dialog answers absolute paths, not \"{}\"", command, path));
    }
  }
  return paths;
}

}  // namespace

Json dialog_options(const Json& args) {
  Json options = args.is_object() ? args : Json::object();
  if (auto wrapped = options.find("options"); wrapped != options.end() && wrapped->is_object()) {
    Json merged = *wrapped;
    // Outer keys win over wrapped ones: {"options": {"title": "A", "multiple": true}, "title":
    // "B"} becomes {"title": "B", "multiple": true}.
    for (auto& [key, value] : options.items()) {
      if (key != "options") merged[key] = value;
    }
    options = std::move(merged);
  }
  return options;
}

DialogButtons dialog_buttons(std::string_view command, const Json& options) {
  auto label = [&](const char* key, const char* fallback) {
    auto it = options.find(key);
    return it != options.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
  };
  // An empty cancel label stands for a dialog with a single button.
  if (command == "message") return DialogButtons{label("okButtonLabel", "Ok"), ""};
  const bool ask = command == "ask";
  return DialogButtons{label("okButtonLabel", ask ? "Yes" : "Ok"), label("cancelButtonLabel", ask ? "No" : "Cancel")};
}

Json answer_picks(FsScope& scope, std::string_view command, const Json& options,
                  const std::vector<std::string>& picks) {
  const bool saving = command == "save";
  for (const std::string& path : picks) {
    if (saving) {
      scope.grant_write(path);
    } else {
      // "recursive" is passed on with each pick; anything but a JSON true counts as false.
      scope.grant_read(path, flag(options, "recursive"));
    }
  }
  // With "multiple" the answer stays an array even for one pick or none; otherwise it is a single
  // path, or null when nothing was picked.
  if (!saving && flag(options, "multiple")) return Json(picks);
  return picks.empty() ? Json(nullptr) : Json(picks.front());
}

Result<Json> answer_without_showing(FsScope& scope, std::string_view command, const Json& options,
                                    const Json& choice) {
  if (command == "open" || command == "save") {
    if (choice.is_null()) return Json(nullptr);  // cancelled: nothing granted
    auto paths = chosen_paths(command, options, choice);
    if (!paths) return paths.error();
    return answer_picks(scope, command, options, *paths);
  }
  if (command == "confirm" || command == "ask") {
    if (!choice.is_boolean()) return make_error(fmt::format("a {} dialog answers true or false, not {}", command, choice.dump()));
    return choice;
  }
  if (command == "message") {
    // Both null and true stand for the one button being pressed, and both are answered as null.
    if (!choice.is_null() && choice != Json(true)) {
      return make_error(fmt::format("a message dialog has one button; it cannot answer {}", choice.dump()));
    }
    return Json(nullptr);
  }
  return make_error(fmt::format("plugin:dialog|{} is not supported", command));
}

}  // namespace vellumark::shell
