// What the application's own handlers need from the running shell application.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace vellumark {

// Implemented over the shell's application; faked in tests. Main thread only.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The roaming application data folder of the product's identifier.
  virtual Result<std::filesystem::path> app_data_dir() = 0;

  virtual bool has_window(std::string_view label) = 0;
  virtual Status set_focus(std::string_view label) = 0;
  virtual Status minimize(std::string_view label) = 0;
  virtual Status show(std::string_view label) = 0;
  virtual Status set_decorations(std::string_view label, bool decorated) = 0;

  // Delivers EVENT with PAYLOAD to every page of the application and to native listeners.
  virtual Status emit(std::string_view event, const Json& payload) = 0;
};

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

}  // namespace vellumark
