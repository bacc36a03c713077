// The meaning of a setup status in words, for the help and after a run.
#pragma once

#include <cstdint>
#include <string>

namespace zentris {

// "-7: something that must already exist is missing, ..."; a code outside
// the libraries' table is said to be one.
std::string StatusMeaning(std::int32_t status);

// One line of the help's exit statuses: `lead` padded to the meaning's
// column, the meaning wrapped within `width` columns.
std::string StatusLine(const std::string& lead, std::int32_t status, std::size_t width);

}  // namespace zentris
