#include <vector>

#include "platform/files.h"
#include "quillex.h"

namespace quillex {

std::u16string NotesDataDirectory(std::u16string_view defaultDirectory) {
  constexpr std::uint32_t kRoom = 1024;  // characters, terminator included
  auto notesIni = platform::SearchPath(u"", u"notes.ini", u"");
  if (!notesIni || notesIni->size() >= kRoom) return std::u16string(defaultDirectory);
  std::vector<char16_t> directory(kRoom, u'\0');
  std::uint32_t length = platform::GetPrivateProfileString(u"Notes", u"Directory", defaultDirectory,
                                                           directory.data(), kRoom, *notesIni);
  return std::u16string(directory.data(), length);
}

}  // namespace quillex
