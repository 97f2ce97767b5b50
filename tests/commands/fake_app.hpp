// An application handle that records what the handlers asked of it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "src/commands/app_handle.hpp"

namespace vellumark::testing {

// Stands in for the application's windows and data folder: each action is added to calls as text
// and then succeeds or fails as the public fields say. Tests set those fields before dispatching
// and compare calls afterwards.
class FakeApp final : public AppHandle {
 public:
  Result<std::filesystem::path> app_data_dir() override {
    calls.push_back("app_data_dir");
    if (!app_data_error.empty()) return make_error(app_data_error);
    return app_data;
  }
  bool has_window(std::string_view label) override { return has_main && label == MAIN_WINDOW_LABEL; }
  Status set_focus(std::string_view label) override { return record("set_focus", label); }
  Status minimize(std::string_view label) override { return record("minimize", label); }
  Status show(std::string_view label) override { return record("show", label); }
  Status set_decorations(std::string_view label, bool decorated) override {
    return record(decorated ? "set_decorations on" : "set_decorations off", label);
  }
  Status emit(std::string_view event, const Json& payload) override {
    return record("emit " + std::string(event), payload.dump());
  }

  bool has_main = true;
  std::string failing_call;  // a call, such as "minimize", that answers an error
  std::filesystem::path app_data = "/data/app";
  std::string app_data_error;
  std::vector<std::string> calls;

 private:
  // An action is recorded even when it is told to fail. failing_call matches the whole call or its
  // first words up to a space, so "set_decorations" fails both "set_decorations on" and
  // "set_decorations off", while "set_decorations on" fails only the first.
  Status record(std::string call, std::string_view subject) {
    const bool fails = call == failing_call || call.rfind(failing_call + " ", 0) == 0;
    calls.push_back(call + " " + std::string(subject));
    if (!failing_call.empty() && fails) return make_error(call + " refused");
    return ok_status();
  }
};

}  // namespace vellumark::testing
