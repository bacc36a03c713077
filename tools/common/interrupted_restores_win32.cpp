#ifdef _WIN32
#include "common/interrupted_restores.h"

namespace zentris {

std::optional<int> FinishInterruptedRestores(const std::string&) { return std::nullopt; }

}  // namespace zentris
#endif
