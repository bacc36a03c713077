#include "member_text.h"

#include "package_reading.h"
#include "platform/text.h"

namespace pack {
namespace {
std::string Text(const char* name, const std::u16string& value) {
  return std::string(name) + "=\"" + platform::WideToUtf8(value) + "\"";
}
std::string Number(const char* name, long long value) {
  return std::string(name) + "=" + std::to_string(value);
}
}  // namespace

std::string DescribeMember(const package::CZIPFile& member) {
  const package::CFileInfo& i = member.info;
  std::string line = Text("section", i.section);
  for (const std::string& field :
       {Text("fileName", i.fileName), Text("version", i.version), Number("kind", i.kind),
        Number("size", i.size), Number("checkVersion", i.checkVersion),
        Number("overwriteMode", i.overwriteMode), Number("shared", i.shared),
        Number("stored", static_cast<long long>(member.data.size())),
        "form=" + StoredForm(member), Text("extra1", i.extra1), Text("extra2", i.extra2),
        Text("extra3", i.extra3), Text("extra4", i.extra4), Number("extraValue", i.extraValue)})
    line += " " + field;
  return line;
}

}  // namespace pack
