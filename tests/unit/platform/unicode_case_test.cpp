// Names beyond Latin compared as Windows compares them (the upcase table:
// simple uppercase of the Unicode data), the same for files, directory
// listings, registry keys and value names, and services, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/status.h"
#include "platform/synchronization.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "support/directory_listing.h"
#include "support/temp_machine.h"
#include "support/wine_shortfall.h"

namespace {

using platform::kInvalidFileAttributes;
using platform::kInvalidHandleValue;

// Pairs of names that differ only in letters beyond Latin-1.
struct NamePair {
  const char16_t* made;
  const char16_t* other;
};
constexpr NamePair kPairs[] = {
    {u"σα.txt", u"ΣΑ.txt"},                // Greek
    {u"файл.txt", u"ФАЙЛ.TXT"},            // Cyrillic
    {u"ǆemal.dat", u"Ǆemal.dat"},          // a digraph with its own uppercase
    {u"ŀibre\u0101.ini", u"ĿIBRE\u0100.INI"},  // Latin Extended-A
};

class UnicodeCase : public ::testing::Test {
 protected:
  std::u16string At(std::u16string_view name) const { return dir_ + u"\\" + std::u16string(name); }
  static bool Create(const std::u16string& path, std::uint32_t disposition) {
    platform::Handle file = platform::CreateFile(path, platform::kGenericWrite, 0, disposition, 0);
    if (file == kInvalidHandleValue) return false;
    platform::CloseHandle(file);
    return true;
  }

  zentris::test::TempMachine machine_;
  std::u16string dir_ = machine_.TempDir();
};

TEST_F(UnicodeCase, FilesAreOneNameInEitherCase) {
  for (const auto& pair : kPairs) {
    SCOPED_TRACE(platform::WideToUtf8(pair.made));
    ASSERT_TRUE(Create(At(pair.made), platform::kCreateNew));
    EXPECT_NE(platform::GetFileAttributes(At(pair.other)), kInvalidFileAttributes);
    platform::SetLastError(0);
    EXPECT_FALSE(Create(At(pair.other), platform::kCreateNew));
    EXPECT_EQ(platform::GetLastError(), platform::kFileExists);
    // Opened under the other spelling, it keeps the case it was made with.
    EXPECT_TRUE(Create(At(pair.other), platform::kOpenAlways));
    EXPECT_EQ(zentris::test::ListDirectory(dir_), std::vector<std::u16string>{pair.made});
    platform::FindData found;
    std::u16string pattern(pair.other);
    pattern.replace(1, 1, u"*");
    platform::Handle find = platform::FindFirstFile(At(pattern), &found);
    ASSERT_NE(find, kInvalidHandleValue);
    EXPECT_EQ(found.fileName, pair.made);
    platform::FindClose(find);
    ASSERT_TRUE(platform::DeleteFile(At(pair.other)));
    EXPECT_EQ(platform::GetFileAttributes(At(pair.made)), kInvalidFileAttributes);
  }
  // A directory too, on the way to a file.
  ASSERT_TRUE(platform::CreateDirectory(At(u"каталог")));
  ASSERT_TRUE(Create(At(u"КАТАЛОГ\\ж.txt"), platform::kCreateNew));
  EXPECT_NE(platform::GetFileAttributes(At(u"Каталог\\Ж.TXT")), kInvalidFileAttributes);
}

// Two processes that make the name at once, each spelling it in its other
// case: however their lookups and creations interleave, one file results.
TEST_F(UnicodeCase, TwoProcessesMakingTheNameAtOnceMakeOneFile) {
  const std::u16string child = At(u"child.exe");
  machine_.InstallProgram("probe-child", child);
  int twins = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const NamePair& pair = kPairs[round % 2];
    const std::u16string suffix = platform::Utf8ToWide(std::to_string(round));
    const std::u16string go = At(u"go" + suffix);
    std::vector<platform::UniqueObjectHandle> children;
    for (const char16_t* name : {pair.made, pair.other}) {
      // Each waits for the go file, then opens or creates its spelling.
      std::u16string commandLine = child + u" -after " + go + u" -hold \"" + At(name + suffix) + u"\" 7 0";
      platform::ProcessInformation started;
      ASSERT_TRUE(
          platform::CreateProcess(std::nullopt, commandLine, false, 0, std::nullopt, platform::StartupInfo{}, &started))
          << platform::GetLastError();
      platform::CloseHandle(started.thread);
      children.emplace_back(started.process);
    }
    ASSERT_TRUE(Create(go, platform::kCreateNew));
    for (const auto& process : children) {
      ASSERT_EQ(platform::WaitForSingleObject(process.Get(), 20000), platform::kWaitObject0);
      std::uint32_t code = 99;
      EXPECT_TRUE(platform::GetExitCodeProcess(process.Get(), &code));
      EXPECT_EQ(code, 0u);
    }
    // The file and the ".ready" file each child made beside it.
    int spellings = 0;
    for (const auto& listed : zentris::test::ListDirectory(dir_)) {
      if (platform::EqualsIgnoreCase(listed, pair.made + suffix)) ++spellings;
      if (platform::EqualsIgnoreCase(listed, pair.made + suffix + u".ready")) ++spellings;
    }
    if (zentris::test::RunningOnWine() && spellings > 2) {
      ++twins;
    } else {
      EXPECT_EQ(spellings, 2);
    }
  }
  if (twins > 0) {
    zentris::test::NoteWineShortfall("two processes that create a name at once in other cases can make two files");
  }
}

TEST(UnicodeUpperCase, FollowsTheSimpleUppercaseMapping) {
  struct Case {
    char16_t lower;
    char16_t upper;
  } cases[] = {
      {u'a', u'A'},          {u'\u00E9', u'\u00C9'},  // é
      {u'\u00FF', u'\u0178'},  // ÿ
      {u'\u03C3', u'\u03A3'},  // σ
      {u'\u0436', u'\u0416'},  // ж
      {u'\u0101', u'\u0100'},  // ā
      {u'\u01C6', u'\u01C4'},  // ǆ
      {u'\u1F00', u'\u1F08'},  // ἀ
      {u'\uFF41', u'\uFF21'},  // fullwidth a
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FoldCase(c.lower), c.upper) << static_cast<int>(c.lower);
    EXPECT_EQ(platform::FoldCase(c.upper), c.upper) << static_cast<int>(c.upper);
  }
  // Letters without a single uppercase letter, digits and CJK keep their value.
  for (char16_t same : {u'\u00DF', u'1', u'\u4E2D', u'_'}) EXPECT_EQ(platform::FoldCase(same), same);
  EXPECT_TRUE(platform::EqualsIgnoreCase(u"ΣΑ.txt", u"σα.TXT"));
  EXPECT_FALSE(platform::EqualsIgnoreCase(u"σα.txt", u"σβ.txt"));
  EXPECT_EQ(platform::UpperCase(u"файл.txt"), u"ФАЙЛ.TXT");
}

class UnicodeCaseRegistry : public ::testing::Test {
 protected:
  platform::Status Create(std::u16string_view path, std::uint32_t* disposition) {
    platform::UniqueKey key;
    platform::Status status =
        platform::RegCreateKeyEx(platform::HkeyLocalMachine(), path, u"", platform::kRegOptionNonVolatile,
                                 platform::kKeyAllAccess, key.Receive(), disposition);
    if (status == platform::kSuccess) opened_.push_back(std::move(key));
    return status;
  }

  zentris::test::TempMachine machine_;
  std::vector<platform::UniqueKey> opened_;  // closed when the case ends
};

TEST_F(UnicodeCaseRegistry, KeysAndValueNamesAreOneNameInEitherCase) {
  std::uint32_t disposition = 0;
  ASSERT_EQ(Create(u"SOFTWARE\\ZentrisCase\\ж\\σα", &disposition), platform::kSuccess);
  EXPECT_EQ(disposition, platform::kRegCreatedNewKey);
  ASSERT_EQ(Create(u"SOFTWARE\\ZentrisCase\\Ж\\ΣΑ", &disposition), platform::kSuccess);
  EXPECT_EQ(disposition, platform::kRegOpenedExistingKey);
  platform::KeyHandle key = opened_.back().Get();

  const std::u16string text = u"данные";
  ASSERT_EQ(platform::RegSetValueEx(key, u"значение", platform::kRegSz,
                                    reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                    static_cast<std::uint32_t>((text.size() + 1) * 2)),
            platform::kSuccess);
  std::uint8_t data[64] = {};
  std::uint32_t size = sizeof data;
  std::uint32_t type = 0;
  ASSERT_EQ(platform::RegQueryValueEx(key, u"ЗНАЧЕНИЕ", &type, data, &size), platform::kSuccess);
  EXPECT_EQ(size, (text.size() + 1) * 2);
  EXPECT_EQ(std::memcmp(data, text.c_str(), size), 0);
  // Set again under the other case: one value, keeping its first name.
  ASSERT_EQ(platform::RegSetValueEx(key, u"ЗНАЧЕНИЕ", platform::kRegSz, data, size), platform::kSuccess);
  platform::RegKeyInfo info;
  ASSERT_EQ(platform::RegQueryInfoKey(key, &info), platform::kSuccess);
  EXPECT_EQ(info.values, 1u);
  std::u16string name;
  ASSERT_EQ(platform::RegEnumValue(key, 0, &name, nullptr, nullptr, nullptr), platform::kSuccess);
  EXPECT_EQ(name, u"значение");

  std::u16string sub;
  platform::UniqueKey& parent = opened_.emplace_back();
  ASSERT_EQ(platform::RegOpenKeyEx(platform::HkeyLocalMachine(), u"SOFTWARE\\ZENTRISCASE\\Ж", 0, platform::kKeyRead,
                                   parent.Receive()),
            platform::kSuccess);
  ASSERT_EQ(platform::RegEnumKeyEx(parent.Get(), 0, &sub), platform::kSuccess);
  EXPECT_EQ(sub, u"σα");
  EXPECT_EQ(platform::RegEnumKeyEx(parent.Get(), 1, &sub), platform::kNoMoreItems);
  EXPECT_EQ(platform::RegDeleteKey(platform::HkeyLocalMachine(), u"SOFTWARE\\ZentrisCase\\Ж\\ΣΑ"),
            platform::kSuccess);
  EXPECT_EQ(platform::RegDeleteKey(platform::HkeyLocalMachine(), u"SOFTWARE\\ZentrisCase\\ж"), platform::kSuccess);
  EXPECT_EQ(platform::RegDeleteKey(platform::HkeyLocalMachine(), u"SOFTWARE\\ZentrisCase"), platform::kSuccess);
}

// CreateService: "service name comparisons are always case insensitive".
TEST(UnicodeCaseServices, AServiceNameIsOneNameInEitherCase) {
  zentris::test::TempMachine machine;
  platform::UniqueServiceHandle manager(
      platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerAllAccess));
  ASSERT_TRUE(manager);
  auto create = [&](std::u16string_view name) {
    return platform::CreateService(manager.Get(), name, name, platform::kServiceAllAccess,
                                   platform::kServiceWin32OwnProcess, platform::kServiceDemandStart,
                                   platform::kServiceErrorNormal, u"C:\\Missing\\gateway.exe");
  };
  platform::UniqueServiceHandle made(create(u"ZentrisСлужба"));
  ASSERT_TRUE(made) << platform::GetLastError();
  platform::SetLastError(0);
  platform::UniqueServiceHandle opened(
      platform::OpenService(manager.Get(), u"ZENTRISСЛУЖБА", platform::kServiceAllAccess));
  platform::UniqueServiceHandle twin(opened ? nullptr : create(u"zentrisслужба"));
  if (zentris::test::RunningOnWine()) {
    zentris::test::NoteWineShortfall("service names differing in the case of non-ASCII letters are two services");
    EXPECT_FALSE(opened);
    EXPECT_TRUE(twin);
  } else {
    EXPECT_TRUE(opened) << platform::GetLastError();
    EXPECT_EQ(create(u"zentrisслужба"), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::kServiceExists);
  }
  for (platform::UniqueServiceHandle* handle : {&twin, &opened, &made}) {
    if (*handle && handle != &opened) {
      EXPECT_TRUE(platform::DeleteService(handle->Get()));
    }
    handle->Reset();
  }
}

}  // namespace
