#include "verify_report.h"

#include "common/counted.h"
#include "common/json_text.h"
#include "platform/text.h"

namespace zentris {
namespace {

const char* FileStateWord(FileState state) {
  switch (state) {
    case FileState::kIntact:
      return "intact";
    case FileState::kChanged:
      return "changed";
    case FileState::kKept:
      return "kept";
    case FileState::kMissing:
      return "missing";
    case FileState::kUnreadable:
      return "unreadable";
    case FileState::kUnknown:
      return "unknown";
    case FileState::kUnrecorded:
      return "unrecorded";
  }
  return "";
}

const char* ValueStateWord(ValueState state) {
  switch (state) {
    case ValueState::kIntact:
      return "intact";
    case ValueState::kDiffers:
      return "differs";
    case ValueState::kMissing:
      return "missing";
  }
  return "";
}

const char* ServiceStateWord(ServiceState state) {
  switch (state) {
    case ServiceState::kIntact:
      return "intact";
    case ServiceState::kDiffers:
      return "differs";
    case ServiceState::kMissing:
      return "missing";
  }
  return "";
}

std::string Padded(const char* word) {
  std::string text = std::string("  ") + word;
  text.resize(14, ' ');
  return text;
}

std::string Utf8(const std::u16string& text) { return platform::WideToUtf8(text); }

// What the install writes, as reg query shows it.
std::string ExpectedData(const setup::ExpectedValue& value) {
  using Match = setup::ExpectedValue::Match;
  if (value.kind == setup::ExpectedValue::Kind::kDword) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value.number);
    return "REG_DWORD " + std::string(text);
  }
  if (value.match == Match::kAnyString) return "any REG_SZ";
  if (value.match == Match::kUnderDirectory) return "REG_SZ " + Utf8(value.text) + "\\...";
  return "REG_SZ " + Utf8(value.text);
}

std::string FileDetail(const FileCheck& file) {
  switch (file.state) {
    case FileState::kChanged:
    case FileState::kKept: {
      std::string text;
      for (const auto& difference : file.differences) {
        if (!text.empty()) text += ", ";
        if (difference == "size") {
          text += "size " + std::to_string(file.found->size) + " (package " + std::to_string(file.expected->size) + ")";
        } else if (difference == "version") {
          text += "version " + file.found->version + " (package " + file.expected->version + ")";
        } else {
          text += "SHA-256 differs";
        }
      }
      if (file.state == FileState::kKept) text += "; an install keeps it";
      return text;
    }
    case FileState::kUnreadable:
      return "cannot be read (" + file.problem + ")";
    case FileState::kUnknown:
      return "no member of the package installs it";
    case FileState::kUnrecorded:
      return "not in the archive log (section " + file.section + ")";
    default:
      return "";
  }
}

}  // namespace

std::string ReportText(const InstallationReport& report) {
  std::string out = "Files recorded in " + report.archiveLog + ", against " + report.package + ":\n";
  std::size_t fileDrift = 0, valueDrift = 0;
  for (const auto& file : report.files) {
    std::string detail = FileDetail(file);
    out += Padded(FileStateWord(file.state)) + file.path + (detail.empty() ? "" : ": " + detail) + "\n";
    if (!IsWhole(file.state)) ++fileDrift;
  }
  out += "Registry values (HKEY_LOCAL_MACHINE):\n";
  for (const auto& value : report.values) {
    out += Padded(ValueStateWord(value.state)) + Utf8(value.expected.key) + "  " + Utf8(value.expected.name);
    if (value.state == ValueState::kDiffers)
      out += ": " + value.found + " (the install writes " + ExpectedData(value.expected) + ")";
    if (value.state == ValueState::kMissing) out += " (the install writes " + ExpectedData(value.expected) + ")";
    out += "\n";
    if (value.state != ValueState::kIntact) ++valueDrift;
  }
  out += "Service:\n" + Padded(ServiceStateWord(report.service.state)) + report.service.name;
  if (report.service.state == ServiceState::kDiffers) {
    out +=
        ": image path " + report.service.foundImagePath + " (the install registers " + report.service.executable + ")";
  }
  out += "\n";
  if (report.Intact()) {
    return out + "Intact: " + Counted(report.files.size(), "file") + ", " +
           Counted(report.values.size(), "registry value") + " and the service are as the install left them.\n";
  }
  std::vector<std::string> drift;
  if (fileDrift) drift.push_back(Counted(fileDrift, "file"));
  if (valueDrift) drift.push_back(Counted(valueDrift, "registry value"));
  if (report.service.state != ServiceState::kIntact) drift.push_back("the service");
  std::string joined;
  for (std::size_t i = 0; i < drift.size(); ++i) {
    joined += (i == 0 ? "" : i + 1 == drift.size() ? " and " : ", ") + drift[i];
  }
  return out + "Drift: " + joined + " not as the install left " +
         (drift.size() == 1 && drift[0][0] == '1' ? "it" : "them") + ".\n";
}

std::string ReportJson(const InstallationReport& report) {
  auto facts = [](const std::optional<FileFacts>& facts) {
    if (!facts) return std::string("null");
    return "{\"size\": " + std::to_string(facts->size) + ", \"version\": " + json::String(facts->version) +
           ", \"sha256\": " + json::String(facts->sha256) + "}";
  };
  std::string out = "{\"library\": " + json::String(report.library) + ", \"package\": " + json::String(report.package) +
                    ", \"archiveLog\": " + json::String(report.archiveLog) +
                    ", \"intact\": " + (report.Intact() ? "true" : "false") + ", \"files\": [";
  bool first = true;
  for (const auto& file : report.files) {
    out += std::string(first ? "" : ", ") + "{\"state\": " + json::String(FileStateWord(file.state)) +
           ", \"section\": " + json::String(file.section) + ", \"path\": " + json::String(file.path) +
           ", \"differences\": [";
    for (std::size_t i = 0; i < file.differences.size(); ++i)
      out += (i ? ", " : "") + json::String(file.differences[i]);
    out += "], \"expected\": " + facts(file.expected) + ", \"found\": " + facts(file.found) + "}";
    first = false;
  }
  out += "], \"registry\": [";
  first = true;
  for (const auto& value : report.values) {
    out += std::string(first ? "" : ", ") + "{\"state\": " + json::String(ValueStateWord(value.state)) +
           ", \"key\": " + json::String(Utf8(value.expected.key)) +
           ", \"name\": " + json::String(Utf8(value.expected.name)) +
           ", \"expected\": " + json::String(ExpectedData(value.expected)) +
           ", \"found\": " + (value.state == ValueState::kMissing ? "null" : json::String(value.found)) + "}";
    first = false;
  }
  out += "], \"service\": {\"state\": " + json::String(ServiceStateWord(report.service.state)) +
         ", \"name\": " + json::String(report.service.name) +
         ", \"imagePath\": " + json::String(report.service.executable) + ", \"foundImagePath\": " +
         (report.service.state == ServiceState::kMissing ? "null" : json::String(report.service.foundImagePath)) +
         "}}\n";
  return out;
}

}  // namespace zentris
