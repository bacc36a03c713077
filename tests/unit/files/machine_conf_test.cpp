// machine.conf's directories and path resolution against them.
#include <gtest/gtest.h>

#include "machine_admin/machine.h"
#include "platform/text.h"

namespace {

using platform::WideToUtf8;
using platform::posix::Machine;

const std::string kRoot = "/nonexistent/machine";

std::string Conf(const std::string& settings) { return "[machine]\ncodepage=1252\n" + settings + "\n[drives]\nC=fixed\n"; }

TEST(MachineConf, DirectoriesThatAreNoFullDrivePathAreBadLines) {
  struct Case {
    std::string line;
    std::string error;  // after "<root>/machine.conf line 3: "
  } cases[] = {
      {"current=Temp", "current= must be a full path on a drive, such as C:\\Temp, not 'Temp'"},
      {"current=", "current= must be a full path on a drive, such as C:\\Temp, not ''"},
      {"current=C:", "current= must be a full path on a drive, such as C:\\Temp, not 'C:'"},
      {"current=C:Temp", "current= must be a full path on a drive, such as C:\\Temp, not 'C:Temp'"},
      {"current=\\Temp", "current= must be a full path on a drive, such as C:\\Temp, not '\\Temp'"},
      {"current=\\\\server\\share", "current= must be a full path on a drive, such as C:\\Temp, not '\\\\server\\share'"},
      {"current=..\\x", "current= must be a full path on a drive, such as C:\\Temp, not '..\\x'"},
      {"windows=windows", "windows= must be a full path on a drive, such as C:\\windows, not 'windows'"},
      {"system=C:system32", "system= must be a full path on a drive, such as C:\\windows, not 'C:system32'"},
  };
  for (const auto& c : cases) {
    Machine machine;
    auto parsed = Machine::Parse(kRoot, Conf(c.line), machine);
    EXPECT_EQ(parsed ? "loaded" : parsed.error().message, kRoot + "/machine.conf line 3: " + c.error) << c.line;
  }
}

TEST(MachineConf, NoDriveMapsTheRootsOwnFolders) {
  struct Case {
    std::string folder;
    std::string error;  // after "<root>/machine.conf line 5: drive D: maps "
  } cases[] = {
      {".", kRoot + "/., which is the machine's root"},
      {"snapshots", kRoot + "/snapshots, which is the machine's own snapshots"},
      {"snapshots/before/drives/c", kRoot + "/snapshots/before/drives/c, which lies in the machine's own snapshots"},
      {"drives", kRoot + "/drives, which is the machine's own drives"},
      {"drives/c/../../system.db", kRoot + "/drives/c/../../system.db, which is the machine's own system.db"},
      {"machine.conf", kRoot + "/machine.conf, which is the machine's own machine.conf"},
      {"named-objects", kRoot + "/named-objects, which is the machine's own named-objects"},
      {".restore.abc123", kRoot + "/.restore.abc123, which is the machine's own .restore.abc123"},
      {"/nonexistent", "/nonexistent, which holds the machine's root"},
      {"/", "/, which holds the machine's root"},
  };
  for (const auto& c : cases) {
    Machine machine;
    auto parsed =
        Machine::Parse(kRoot, "[machine]\ncodepage=1252\n[drives]\nC=fixed\nD=fixed," + c.folder + "\n", machine);
    EXPECT_EQ(parsed ? "loaded" : parsed.error().message, kRoot + "/machine.conf line 5: drive D: maps " + c.error)
        << c.folder;
  }
  // Folders of drives/, other folders of the root and folders elsewhere are drives' own.
  for (const char* folder : {"drives/d", "data", "/srv/share"}) {
    Machine machine;
    auto parsed = Machine::Parse(kRoot, std::string("[drives]\nD=fixed,") + folder + "\n", machine);
    EXPECT_TRUE(parsed) << folder << ": " << parsed.error().message;
  }
}

TEST(MachineConf, DirectoriesAreKeptAsFullPaths) {
  Machine machine;
  auto parsed =
      Machine::Parse(kRoot,
                     Conf("current=c:/Work/./old/../Area. \\\nwindows=C:\\WINNT\\\nsystem=c:\\WINNT\\.\\system32\n"
                          "path=Tools;C:\\Lotus\\Notes"),
                     machine);
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(WideToUtf8(machine.Config().currentDirectory), "C:\\Work\\Area");
  EXPECT_EQ(WideToUtf8(machine.Config().windowsDirectory), "C:\\WINNT");
  EXPECT_EQ(WideToUtf8(machine.Config().systemDirectory), "C:\\WINNT\\system32");
  // A relative PATH entry is one as on Windows: it is resolved when searched.
  EXPECT_EQ(machine.Config().path, (std::vector<std::u16string>{u"Tools", u"C:\\Lotus\\Notes"}));
}

TEST(MachineConf, PathsResolveAgainstTheCurrentDirectory) {
  Machine machine;
  auto parsed = Machine::Parse(kRoot, Conf("current=C:\\Work\\Area"), machine);
  ASSERT_TRUE(parsed) << parsed.error().message;
  struct Case {
    std::u16string path;
    std::string full;
  } cases[] = {
      {u"x.txt", "C:\\Work\\Area\\x.txt"},
      {u"", "C:\\Work\\Area"},
      {u".", "C:\\Work\\Area"},
      {u"..\\..\\..\\..\\x", "C:\\x"},
      {u"c:x", "C:\\Work\\Area\\x"},
      {u"C:", "C:\\Work\\Area"},
      {u"D:x", "D:\\x"},
      {u"\\x", "C:\\x"},
      {u"/a//b/./c/", "C:\\a\\b\\c"},
      {u"d:\\y\\..\\z", "D:\\z"},
      {u"\\\\server\\share\\..\\..\\x", "\\\\server\\share\\x"},
      {u"x. .", "C:\\Work\\Area\\x"},
      {u"d.\\x \\", "C:\\Work\\Area\\d\\x "},
      // A name of blanks alone before a separator, as machine_conf_fuzz found.
      {u" \\ ", "C:\\Work\\Area\\ "},
      {u" / ", "C:\\Work\\Area\\ "},
  };
  for (const auto& c : cases) {
    auto resolved = machine.Resolve(c.path);
    EXPECT_EQ(WideToUtf8(resolved.Text()), c.full) << WideToUtf8(c.path);
    EXPECT_EQ(machine.Resolve(resolved.Text() + (resolved.endsInSeparator ? u"\\" : u"")), resolved)
        << "resolving a full path again changes it";
  }
}

}  // namespace
