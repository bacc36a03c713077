#include "toolkit/package/copy_list.h"

#include "toolkit/package/package_messages.h"
#include "toolkit/setup/message_format.h"

namespace package {

const RuntimeClass CCopyList::kRuntimeClass{"CCopyList", 0, &CreateObject<CCopyList>};

int CCopyList::AddSection(std::u16string_view section, std::u16string_view destination) {
  if (section.empty() || destination.empty()) return 0;
  sections.push_back(std::make_unique<CopySection>(section, destination));
  ReportDetail(u"Copy section ", setup::FormatText(u"%s to %s", {section, destination}));
  return 1;
}

std::u16string CCopyList::LookupDestination(std::u16string_view section) const {
  for (const auto& entry : sections)
    if (entry->section == section) return entry->destination;
  return {};
}

}  // namespace package
