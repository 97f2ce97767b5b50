// The application handle over the shell's running application.
#pragma once

#include "platform/shell/app.hpp"
#include "src/commands/app_handle.hpp"

namespace vellumark {

// Adapts the running shell application to the interface through which commands reach windows, by
// label. It borrows the application by reference and must not outlive it.
class ShellAppHandle final : public AppHandle {
 public:
  explicit ShellAppHandle(shell::App& app) : app_(app) {}

  Result<std::filesystem::path> app_data_dir() override;
  bool has_window(std::string_view label) override;
  Status set_focus(std::string_view label) override;
  Status minimize(std::string_view label) override;
  Status show(std::string_view label) override;
  Status set_decorations(std::string_view label, bool decorated) override;
  Status emit(std::string_view event, const Json& payload) override;

 private:
  // A successful result is never null. The pointer is used at once and not stored.
  Result<shell::Window*> window(std::string_view label);
  shell::App& app_;
};

}  // namespace vellumark
