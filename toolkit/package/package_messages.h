// The package engine's two-part messages: a fixed prefix that ends in a
// space and a detail text, written at level 5 with the format "%s %s", so
// that two spaces stand between them in the log.
#pragma once

#include <string_view>

namespace package {

void ReportDetail(std::u16string_view prefix, std::u16string_view detail);

}  // namespace package
