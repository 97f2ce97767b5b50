// Whether pages are drawn with accelerated compositing: only where a GPU can do the work.
#pragma once

#include <string>

namespace vellumark::shell {

// True when `dri_folder` holds a render node ("renderD...") this user may open for reading and
// writing: the GPU the web process would composite on. Without one, Mesa composites on the CPU,
// which costs the web process a texture and a painted copy of every layer and buys nothing.
bool has_gpu_render_node(const std::string& dri_folder = "/dev/dri");

}  // namespace vellumark::shell
