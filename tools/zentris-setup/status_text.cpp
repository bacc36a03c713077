#include "status_text.h"

#include "common/help_text.h"
#include "toolkit/setup/setup_status.h"

namespace zentris {

std::string StatusMeaning(std::int32_t status) {
  for (const auto& known : setup::kStatusMeanings) {
    if (known.code == status) return std::to_string(status) + ": " + known.meaning;
  }
  return std::to_string(status) + ": a status the setup libraries do not return";
}

std::string StatusLine(const std::string& lead, std::int32_t status, std::size_t width) {
  constexpr std::size_t kColumn = 13;  // where the help's exit status texts begin
  return Wrapped(lead, kColumn, "it returned " + StatusMeaning(status), width);
}

}  // namespace zentris
