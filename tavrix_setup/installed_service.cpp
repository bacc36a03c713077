#include "tavrix_setup/installed_service.h"

#include "toolkit/setup/message_sink.h"

namespace tavrix {

std::u16string ReadingConfiguration(std::u16string_view serviceName) {
  setup::Report(setup::kLevelProgress, u"Reading configuration");
  std::u16string keyName = setup::ServiceKeyPath(serviceName);
  setup::Report(setup::kLevelDetail, u"sServiceName = %s; sKeyName=%s", serviceName, keyName);
  return keyName;
}

}  // namespace tavrix
