// shipped-versions VERSION FILE...: reads the version resource of each built
// DLL and .exe as the package engine reads a member's installed file (over
// the platform, on a fresh machine), and checks it against the project's
// version and the file's own name. Prints one line a file; exit status 1
// when any field is wrong or missing.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/version.h"
#include "support/temp_machine.h"
#include "toolkit/package/file_checks.h"

namespace {

using platform::Utf8ToWide;
using platform::WideToUtf8;

// A string of the US English, Unicode table (the one the build writes).
std::string StringValue(const std::vector<std::uint8_t>& block, const char* name) {
  const void* value = nullptr;
  std::uint32_t length = 0;
  std::u16string path = u"\\StringFileInfo\\040904b0\\" + Utf8ToWide(name);
  if (!platform::VerQueryValue(block.data(), path, &value, &length) || length == 0) return "(missing)";
  return WideToUtf8(std::u16string(static_cast<const char16_t*>(value), length - 1));
}

std::string ProductVersionWords(const std::vector<std::uint8_t>& block) {
  const void* value = nullptr;
  std::uint32_t length = 0;
  if (!platform::VerQueryValue(block.data(), u"\\", &value, &length) || length < sizeof(platform::VsFixedFileInfo))
    return "(missing)";
  platform::VsFixedFileInfo info;
  std::memcpy(&info, value, sizeof info);
  return std::to_string(info.productVersionMS >> 16) + "." + std::to_string(info.productVersionMS & 0xFFFF) + "." +
         std::to_string(info.productVersionLS >> 16) + "." + std::to_string(info.productVersionLS & 0xFFFF);
}

// Checks one file, already on the machine as windowsPath; false on a fault.
bool CheckFile(const std::u16string& windowsPath, const std::string& fileName, const std::string& version) {
  bool good = true;
  auto expect = [&](const char* what, const std::string& got, const std::string& want) {
    if (got == want) return;
    std::cout << fileName << ": " << what << " is '" << got << "', not '" << want << "'\n";
    good = false;
  };
  std::u16string fileVersion;
  if (!package::GetFileVersionText(windowsPath, fileVersion)) {
    std::cout << fileName << ": no version resource (" << platform::GetLastError() << ")\n";
    return false;
  }
  expect("the file version", WideToUtf8(fileVersion), version);

  std::uint32_t size = platform::GetFileVersionInfoSize(windowsPath, nullptr);
  std::vector<std::uint8_t> block(size);
  if (size == 0 || !platform::GetFileVersionInfo(windowsPath, 0, size, block.data())) {
    std::cout << fileName << ": the version block cannot be read\n";
    return false;
  }
  expect("the product version", ProductVersionWords(block), version);
  expect("FileVersion", StringValue(block, "FileVersion"), version);
  expect("ProductVersion", StringValue(block, "ProductVersion"), version);
  expect("ProductName", StringValue(block, "ProductName"), "ZENTRIS Plus");
  expect("CompanyName", StringValue(block, "CompanyName"), "KELDRIM");
  expect("OriginalFilename", StringValue(block, "OriginalFilename"), fileName);
  expect("InternalName", StringValue(block, "InternalName"), std::filesystem::path(fileName).stem().string());
  for (const char* name : {"FileDescription", "LegalCopyright"}) {
    std::string text = StringValue(block, name);
    if (text == "(missing)" || text.empty()) expect(name, text, "some text");
  }
  if (good) std::cout << fileName << ": " << version << ", " << StringValue(block, "FileDescription") << "\n";
  return good;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: shipped-versions VERSION FILE...\n";
    return 2;
  }
  const std::string version = argv[1];
  zentris::test::TempMachine machine;
  bool good = true;
  for (int i = 2; i < argc; ++i) {
    std::string fileName = std::filesystem::path(argv[i]).filename().string();
    std::u16string onMachine = machine.TempDir() + u"\\" + Utf8ToWide(fileName);
    std::error_code error;
    std::filesystem::copy_file(argv[i], machine.Host(onMachine), error);
    if (error) {
      std::cout << fileName << ": cannot be copied onto the machine: " << error.message() << "\n";
      good = false;
      continue;
    }
    good = CheckFile(onMachine, fileName, version) && good;
  }
  return good ? 0 : 1;
}
