// Whether a test has made a file operation fail, for the backends' file and
// process calls. Test programs link the working check (seams/, where the
// hook is installed); shipped libraries one that fails nothing (shipped/).
#pragma once

#include <string_view>

namespace platform {

// True, with the hook's status as the last error, when the installed hook
// fails this operation on this path.
bool FileOperationFaulted(std::u16string_view operation, std::u16string_view path);

}  // namespace platform
