// The process-wide APP_DATA_PATH cell.
#include "src/session/app_data_path.hpp"

namespace vellumark {

WriteOnceCell<std::filesystem::path>& APP_DATA_PATH() {
  static auto* const cell = new WriteOnceCell<std::filesystem::path>();
  return *cell;
}

}  // namespace vellumark
