// The main body: the start-up order of the process and its fatal ends.
#include "src/main/startup.hpp"

namespace vellumark {

std::unique_ptr<runtime::Runtime> build_main_runtime(std::size_t workers) {
  auto built = runtime::Runtime::create(workers);
  if (!built) {
    fatal_exit(std::string(RUNTIME_FAILED_TEXT) + ": " + built.error().message);
  }
  return std::move(*built);
}

}  // namespace vellumark
