// The reader against PE files nobody here wrote: the Windows DLLs and
// programs that Debian's Wine ships, and DLLs linked by mingw-w64 from
// resource scripts compiled by windres, each checked against pefile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pefile_oracle.h"
#include "platform/pe_version.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> WinePeFiles() {
  std::vector<std::string> files;
  for (const char* dir : {"/usr/lib/i386-linux-gnu/wine/i386-windows",
                          "/usr/lib/i386-linux-gnu/wine/x86_64-windows",
                          "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
      auto ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".dll" || ext == ".exe")) {
        files.push_back(entry.path().string());
      }
    }
  }
  return files;
}

TEST(WinePeFiles, ReadAsPefileReadsThem) {
  auto files = WinePeFiles();
  ASSERT_GE(files.size(), 100u) << "Wine's Windows DLLs (Debian package libwine:i386) are missing";
  auto expected = PefileVersions(files);
  std::size_t versioned = 0;
  for (const auto& file : files) {
    std::string ours = OurVersionLine(file);
    EXPECT_EQ(ours, expected[file]) << file;
    if (ours != "none") ++versioned;
  }
  EXPECT_GT(versioned, files.size() / 3);
  EXPECT_LT(versioned, files.size());  // some ship without a version resource
}

TEST(WinePeFiles, VersionDllHasItsMeasuredVersion) {
  auto info = platform::pe::FixedFileInfoOfFile("/usr/lib/i386-linux-gnu/wine/i386-windows/version.dll");
  ASSERT_TRUE(info);
  EXPECT_EQ(platform::pe::FileVersionText(*info), u"5.1.2600.2180");
}

// A DLL linked by mingw-w64 from a resource script, without any code.
class WindresDll {
 public:
  WindresDll(const std::string& arch, const std::string& script) {
    std::string rc = dir_.Path() + "/v.rc";
    std::ofstream(rc) << script;
    Run({"/usr/bin/" + arch + "-w64-mingw32-windres", "-i", rc, "-o", dir_.Path() + "/v.o"});
    path_ = dir_.Path() + "/v.dll";
    Run({"/usr/bin/" + arch + "-w64-mingw32-gcc", "-shared", "-nostdlib", "-s",
         "-Wl,--entry=0", "-o", path_, dir_.Path() + "/v.o"});
  }
  const std::string& Path() const { return path_; }

 private:
  static void Run(const std::vector<std::string>& argv) {
    ProgramResult result = RunProgram(argv);
    ASSERT_EQ(result.exitCode, 0) << argv[0] << ": " << result.err;
  }
  TempDirectory dir_;
  std::string path_;
};

std::string VersionScript(const std::string& language, const std::string& fileVersion,
                          const std::string& productVersion) {
  return language + "\n1 VERSIONINFO\nFILEVERSION " + fileVersion + "\nPRODUCTVERSION " +
         productVersion +
         "\nFILEOS 0x40004\nFILETYPE 2\nBEGIN\n"
         "  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"040904b0\"\n    BEGIN\n"
         "      VALUE \"FileVersion\", \"any text\"\n      VALUE \"CompanyName\", \"Probe\"\n"
         "    END\n  END\n"
         "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x409, 1200\n  END\n"
         "END\n";
}

TEST(WindresDlls, ChosenVersionsReadBackOnBothArchitectures) {
  struct Case {
    const char* arch;
    const char* fileVersion;
    const char* productVersion;
    const char16_t* text;
  };
  const Case cases[] = {
      {"i686", "2,50,0,17", "2,50,0,0", u"2.50.0.17"},
      {"x86_64", "65535,65535,65535,65535", "1,0,0,0", u"65535.65535.65535.65535"},
      {"x86_64", "0,0,0,0", "0,0,0,1", u"0.0.0.0"},
  };
  for (const auto& c : cases) {
    WindresDll dll(c.arch, VersionScript("LANGUAGE 0, 0", c.fileVersion, c.productVersion));
    auto info = platform::pe::FixedFileInfoOfFile(dll.Path());
    ASSERT_TRUE(info) << c.arch << " " << c.fileVersion;
    EXPECT_EQ(platform::pe::FileVersionText(*info), c.text);
    EXPECT_EQ(OurVersionLine(dll.Path()), PefileVersions({dll.Path()})[dll.Path()]);
    // The string table is reachable too, with its length in characters.
    auto block = platform::pe::VersionBlockOfFile(dll.Path());
    auto company = platform::pe::FindBlockValue(*block, u"\\StringFileInfo\\040904B0\\companyname");
    ASSERT_TRUE(company);
    EXPECT_TRUE(company->text);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(block->data() + company->offset), 5),
              u"Probe");
  }
}

// Only the version resource named 1 is the file's version, as version.dll
// looks for it; pefile reads one under any name.
TEST(WindresDlls, ResourcesOtherThanVersionOneGiveNone) {
  WindresDll dll("i686", "1 RCDATA { \"not a version\" }\n2 VERSIONINFO\nFILEVERSION 1,0,0,0\nBEGIN\nEND\n");
  EXPECT_FALSE(platform::pe::VersionBlockOfFile(dll.Path()));
  EXPECT_NE(PefileVersions({dll.Path()})[dll.Path()], "none");
}

TEST(WindresDlls, UsEnglishIsChosenAmongSeveralLanguages) {
  std::string script = VersionScript("LANGUAGE 7, 1", "7,0,0,0", "7,0,0,0") +
                       VersionScript("LANGUAGE 9, 1", "9,0,0,0", "9,0,0,0") +
                       VersionScript("LANGUAGE 12, 1", "12,0,0,0", "12,0,0,0");
  WindresDll dll("x86_64", script);
  auto info = platform::pe::FixedFileInfoOfFile(dll.Path());
  ASSERT_TRUE(info);
  EXPECT_EQ(platform::pe::FileVersionText(*info), u"9.0.0.0");

  WindresDll other("x86_64", VersionScript("LANGUAGE 12, 1", "12,0,0,0", "12,0,0,0") +
                                 VersionScript("LANGUAGE 7, 1", "7,0,0,0", "7,0,0,0"));
  info = platform::pe::FixedFileInfoOfFile(other.Path());
  ASSERT_TRUE(info);
  EXPECT_EQ(platform::pe::FileVersionText(*info), u"7.0.0.0");  // the first by language id
}

}  // namespace
}  // namespace zentris::test
