#include "registry_path.h"

namespace platform::posix::registry {

std::optional<std::vector<std::u16string_view>> SplitKeyPath(std::u16string_view path) {
  std::vector<std::u16string_view> names;
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  if (path.empty()) return names;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find(u'\\', start);
    std::u16string_view name = path.substr(start, end == std::u16string_view::npos ? end : end - start);
    if (name.empty()) return std::nullopt;
    names.push_back(name);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return names;
}

}  // namespace platform::posix::registry
