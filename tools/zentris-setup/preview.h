// zentris-setup --preview: the setup run on a throwaway copy of the machine.
// The host messages appear as the run passes them; then come the status the
// run returned and what it changed on the copy (a machine diff, as
// zentris-machine diff prints it). The machine itself is left as it was and
// the copy is removed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

namespace zentris {

// The run's status, or nothing when the preview cannot be made (the reason
// is printed to standard error).
enum class PreviewView { kChanges, kSummary, kJson };
std::optional<std::int32_t> RunPreview(const std::function<std::int32_t()>& run, std::ostream& out,
                                       PreviewView view = PreviewView::kChanges);

}  // namespace zentris
