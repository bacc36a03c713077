#include "toolkit/setup/param_list.h"

namespace setup {

void ParamList::Parse(std::u16string_view text) {
  std::u16string_view remainder = text;
  for (;;) {
    std::size_t lineFeed = remainder.find(u'\n');
    std::u16string_view line = remainder.substr(0, lineFeed);
    std::size_t equals = line.find(u'=');
    if (equals != std::u16string_view::npos) {
      Set(line.substr(0, equals), line.substr(equals + 1));
    }
    if (lineFeed == std::u16string_view::npos) break;
    remainder.remove_prefix(lineFeed + 1);
  }
}

void ParamList::Set(std::u16string_view name, std::u16string_view value) {
  auto [position, added] = positions_.try_emplace(std::u16string(name), entries_.size());
  if (!added) {
    entries_[position->second].value = value;
    return;
  }
  entries_.push_back({std::u16string(name), std::u16string(value)});
}

std::optional<std::u16string_view> ParamList::Lookup(std::u16string_view name) const {
  auto position = positions_.find(std::u16string(name));
  if (position == positions_.end()) return std::nullopt;
  return std::u16string_view(entries_[position->second].value);
}

std::u16string ParamList::Value(std::u16string_view name) const {
  auto value = Lookup(name);
  return value ? std::u16string(*value) : std::u16string();
}

void ParamList::ResolvePackagePath() {
  std::u16string path = Value(u"TransferDir");
  if (path.empty() || path.back() != u'\\') path += u'\\';
  path += Value(u"ArchiveFile");
  Set(u"ArchiveFile", path);
}

}  // namespace setup
