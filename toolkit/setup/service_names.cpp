#include "toolkit/setup/service_names.h"

#include "toolkit/setup/message_sink.h"

namespace setup {

std::u16string ShortServiceName(std::u16string_view serviceName) {
  std::size_t dot = serviceName.find(u'.');
  return std::u16string(dot == std::u16string_view::npos ? serviceName : serviceName.substr(dot + 1));
}

std::u16string RegisteredServiceName(std::u16string_view serviceName) {
  if (serviceName.find(u"KELDRIM") != std::u16string_view::npos) return std::u16string(serviceName);
  return u"KELDRIM." + std::u16string(serviceName);
}

void DumpParamList(const ParamList& list) {
  Report(kLevelDetail, u"Dumping ParamList - %d elements", static_cast<int>(list.Count()));
  for (const auto& entry : list.Entries()) Report(kLevelDetail, u"\t%s=%s", entry.name, entry.value);
}

void ReportHeading(std::u16string_view title) {
  static constexpr char16_t kDashes[] = u"------------------------------------------------";
  Report(kLevelDetail, kDashes);
  Report(kLevelDetail, title);
  Report(kLevelDetail, kDashes);
}

}  // namespace setup
