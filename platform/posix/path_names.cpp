#include "path_names.h"

#include "platform/text.h"

namespace platform::posix {
namespace {

bool IsWildcardPattern(std::u16string_view name) { return name.find_first_of(u"*?") != name.npos; }

}  // namespace

void StripTrailingPeriodsAndBlanks(std::vector<std::u16string>& components, bool& endsInSeparator) {
  if (components.empty()) return;
  std::size_t followed = endsInSeparator ? components.size() : components.size() - 1;
  for (std::size_t i = 0; i < followed; ++i) {
    auto& name = components[i];
    bool singlePeriod = name.size() >= 2 && name.back() == u'.' && name[name.size() - 2] != u'.';
    if (singlePeriod) name.pop_back();
  }
  if (endsInSeparator) return;
  auto& last = components.back();
  if (IsWildcardPattern(last)) return;
  std::size_t end = last.find_last_not_of(u". ");
  if (end == last.npos) {
    components.pop_back();
    endsInSeparator = !components.empty();
  } else {
    last.resize(end + 1);
  }
}

DosDevice DosDeviceOf(std::u16string_view component) {
  std::u16string_view base = component.substr(0, component.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  if (base.size() == 3) {
    if (EqualsIgnoreCase(base, u"NUL")) return DosDevice::kNull;
    if (EqualsIgnoreCase(base, u"CON")) return DosDevice::kConsole;
    if (EqualsIgnoreCase(base, u"AUX") || EqualsIgnoreCase(base, u"PRN")) return DosDevice::kPort;
  }
  if (base.size() == 4 && base[3] >= u'1' && base[3] <= u'9') {
    std::u16string_view stem = base.substr(0, 3);
    if (EqualsIgnoreCase(stem, u"COM") || EqualsIgnoreCase(stem, u"LPT")) return DosDevice::kPort;
  }
  return DosDevice::kNone;
}

}  // namespace platform::posix
