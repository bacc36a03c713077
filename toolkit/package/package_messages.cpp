#include "toolkit/package/package_messages.h"

#include "toolkit/setup/message_sink.h"

namespace package {

void ReportDetail(std::u16string_view prefix, std::u16string_view detail) {
  setup::Report(setup::kLevelDetail, u"%s %s", prefix, detail);
}

}  // namespace package
