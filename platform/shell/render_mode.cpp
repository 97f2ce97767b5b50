// Whether pages are drawn with accelerated compositing: only where a GPU can do the work.
#include "platform/shell/render_mode.hpp"

#include <dirent.h>
#include <unistd.h>

#include <string_view>

#include "platform/base/c_handles.hpp"

namespace vellumark::shell {

bool has_gpu_render_node(const std::string& dri_folder) {
  DirHandle folder(opendir(dri_folder.c_str()));
  if (folder == nullptr) return false;
  bool found = false;
  while (!found) {
    const dirent* entry = readdir(folder.get());
    if (entry == nullptr) break;
    if (!std::string_view(entry->d_name).starts_with("renderD")) continue;
    std::string node = dri_folder + "/" + entry->d_name;
    found = access(node.c_str(), R_OK | W_OK) == 0;
  }
  return found;
}

}  // namespace vellumark::shell
