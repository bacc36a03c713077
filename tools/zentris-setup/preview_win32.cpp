#ifdef _WIN32
#include <iostream>

#include "preview.h"

namespace zentris {

// A Windows machine cannot be copied aside: previews need the emulated one.
std::optional<std::int32_t> RunPreview(const std::function<std::int32_t()>&, std::ostream&, PreviewView) {
  std::cerr << "zentris-setup: --preview needs the emulated machine (the Linux build)\n";
  return std::nullopt;
}

}  // namespace zentris
#endif
