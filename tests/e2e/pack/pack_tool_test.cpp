// zentris-pack run as a user runs it: build from a manifest, list, verify,
// compress and expand; and a built package installed by the package engine.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "support/package_bytes.h"
#include "support/pe_builder.h"
#include "support/run_program.h"
#include "support/temp_machine.h"
#include "toolkit/package/package_installer.h"

namespace {

using zentris::test::Lines;
using zentris::test::RunProgram;
using zentris::test::TempDirectory;
using zentris::test::TempMachine;

class PackTool : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir.Path() + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    TempMachine::WriteFile(Path(name), bytes);
  }
  zentris::test::ProgramResult Pack(std::vector<std::string> args) const {
    args.insert(args.begin(), "zentris-pack");
    return RunProgram(args);
  }

  TempDirectory dir;
};

TEST_F(PackTool, BuildListVerify) {
  std::filesystem::create_directories(Path("bin"));
  zentris::test::WriteVersionedPe(Path("bin/kzlib.dll"), zentris::test::PeWithVersion(2, 50, 0, 17));
  Write("data/rules to x400.hiv", std::string(5000, 'r'));
  Write("manifest.txt",
        "# the connector\n"
        "\n"
        "NOTESSHAREDDLL bin/kzlib.dll kzlib.dll checkVersion=1 shared=1\r\n"
        "NOTESDATAFILE \"data/rules to x400.hiv\" \"to x400.hiv\" store=plain overwriteMode=2 version=1.0\n"
        "  COMMON - readme.txt kind=1 \"extra1=a b\" extraValue=-4\n");
  auto built = Pack({"build", Path("manifest.txt"), "-o", Path("out.pkg")});
  ASSERT_EQ(built.exitCode, 0) << built.err;
  auto listed = Pack({"list", "--fields", Path("out.pkg")});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  auto lines = Lines(listed.out);
  ASSERT_EQ(lines.size(), 3u);
  std::size_t dllSize = std::filesystem::file_size(Path("bin/kzlib.dll"));
  EXPECT_EQ(lines[0].substr(0, lines[0].find(" stored=")),
            "section=\"NOTESSHAREDDLL\" fileName=\"kzlib.dll\" version=\"2.50.0.17\" kind=0 size=" +
                std::to_string(dllSize) + " checkVersion=1 overwriteMode=3 shared=1");
  EXPECT_NE(lines[0].find(" form=szdd "), std::string::npos);
  EXPECT_EQ(lines[1],
            "section=\"NOTESDATAFILE\" fileName=\"to x400.hiv\" version=\"1.0\" kind=0 size=5000 "
            "checkVersion=0 overwriteMode=2 shared=0 stored=5000 form=plain extra1=\"\" extra2=\"\" "
            "extra3=\"\" extra4=\"\" extraValue=0");
  EXPECT_EQ(lines[2],
            "section=\"COMMON\" fileName=\"readme.txt\" version=\"\" kind=1 size=0 checkVersion=0 "
            "overwriteMode=3 shared=0 stored=0 form=plain extra1=\"a b\" extra2=\"\" extra3=\"\" "
            "extra4=\"\" extraValue=-4");
  auto verified = Pack({"verify", Path("out.pkg")});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
  EXPECT_EQ(verified.out, Path("out.pkg") + ": 3 members, all sound\n");
}

// A section no setup library copies (a misspelt name, or one in the wrong
// letter case) is built, but told once per name with the line it is on.
TEST_F(PackTool, ASectionNoLibraryInstallsIsWarnedAbout) {
  Write("a.txt", "hello");
  Write("manifest.txt",
        "NOTESFILES a.txt a.txt\n"
        "NOTESFILES a.txt b.txt\n"
        "notesfile a.txt c.txt\n"
        "COMMON a.txt d.txt\n");
  auto built = Pack({"build", Path("manifest.txt"), "-o", Path("out.pkg")});
  EXPECT_EQ(built.exitCode, 0) << built.err;
  EXPECT_EQ(built.out, Path("out.pkg") + ": 4 members\n");
  const std::string known =
      " (NOTESFILE, NOTESDATAFILE, NOTESMAPPINGDB, NOTESSHAREDDLL, NOTESKEYFILES, NOTESSYSTEMDLL, INSTALLDIR, MAPDB, "
      "COMMON, KEYFILES, SYSTEM32)\n";
  EXPECT_EQ(built.err, "zentris-pack: " + Path("manifest.txt") +
                           ":1: warning: no setup library installs the section 'NOTESFILES'" + known +
                           "zentris-pack: " + Path("manifest.txt") +
                           ":3: warning: no setup library installs the section 'notesfile'" + known);

  Write("one.txt", "NOTESFILE a.txt a.txt\n");
  auto one = Pack({"build", Path("one.txt"), "-o", Path("one.pkg")});
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(one.err, "");
  EXPECT_EQ(one.out, Path("one.pkg") + ": 1 member\n");
  EXPECT_EQ(Pack({"verify", Path("one.pkg")}).out, Path("one.pkg") + ": 1 member, all sound\n");
}

TEST_F(PackTool, ListAsATableThatFitsAndAsJson) {
  Write("a.txt", "hello");
  Write("manifest.txt",
        "NOTESSHAREDDLL a.txt kzlib.dll checkVersion=1 shared=1 version=2.50.0.17\n"
        "NOTESDATAFILE a.txt \"a name far too long for its column.hiv\" store=plain overwriteMode=2\n"
        "SAY\"HI - readme.txt kind=1 \"extra1=C:\\dir\ttab\"\n");
  ASSERT_EQ(Pack({"build", Path("manifest.txt"), "-o", Path("out.pkg")}).exitCode, 0);

  auto table = Pack({"list", Path("out.pkg")});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  auto lines = Lines(table.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "SECTION         NAME                        VERSION    SIZE  STORED  FORM   RULES");
  EXPECT_EQ(lines[1], "NOTESSHAREDDLL  kzlib.dll                   2.50.0.17     5      20  szdd   shared keep-newer");
  EXPECT_EQ(lines[2], "NOTESDATAFILE   a name far too long for...                5       5  plain  never-overwrite");
  EXPECT_EQ(lines[3], "SAY\"HI          readme.txt                                0       0  plain  kind=1");
  for (const auto& line : lines) EXPECT_LE(line.size(), 100u) << line;

  // Each name and value read back by a JSON parser.
  auto json = Pack({"list", "--json", Path("out.pkg")});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  auto parsed = RunProgram({"/usr/bin/python3", "-c",
                            "import json, sys\n"
                            "for m in json.load(sys.stdin)['members']:\n"
                            "    print(repr((m['section'], m['fileName'], m['version'], m['kind'], m['size'], "
                            "m['checkVersion'], m['overwriteMode'], m['shared'], m['stored'], m['form'], "
                            "m['extra1'], m['extraValue'])))\n"},
                           json.out);
  ASSERT_EQ(parsed.exitCode, 0) << parsed.err << json.out;
  EXPECT_EQ(Lines(parsed.out),
            (std::vector<std::string>{
                "('NOTESSHAREDDLL', 'kzlib.dll', '2.50.0.17', 0, 5, 1, 3, 1, 20, 'szdd', '', 0)",
                "('NOTESDATAFILE', 'a name far too long for its column.hiv', '', 0, 5, 0, 2, 0, 5, 'plain', '', 0)",
                "('SAY\"HI', 'readme.txt', '', 1, 0, 0, 3, 0, 0, 'plain', 'C:\\\\dir\\ttab', 0)"}));
  EXPECT_EQ(Pack({"list", "--json", "--fields", Path("out.pkg")}).exitCode, 2);
}

TEST_F(PackTool, AByteOrderMarkIsNotPartOfTheFirstSection) {
  Write("a.txt", "a");
  // As Notepad saves a UTF-8 file.
  Write("manifest.txt", "\xEF\xBB\xBF" "COMMON a.txt a.txt\r\nCOMMON a.txt \xEF\xBB\xBF" "b.txt\r\n");
  ASSERT_EQ(Pack({"build", Path("manifest.txt"), "-o", Path("out.pkg")}).exitCode, 0);
  auto lines = Lines(Pack({"list", "--fields", Path("out.pkg")}).out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("section=\"COMMON\" fileName=\"a.txt\" ", 0), 0u) << lines[0];
  // Only the file's first bytes are a mark; elsewhere it is a character of the name.
  EXPECT_EQ(lines[1].rfind("section=\"COMMON\" fileName=\"\xEF\xBB\xBF" "b.txt\" ", 0), 0u) << lines[1];
}

TEST_F(PackTool, FaultyManifestsWriteNoPackage) {
  Write("a.txt", "a");
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"A a.txt", "1: a member needs SECTION SOURCE NAME"},
      {"A a.txt a kind=x", "1: kind needs a 32-bit decimal number, not 'x'"},
      {"A a.txt a shared=99999999999", "1: shared needs a 32-bit decimal number, not '99999999999'"},
      {"A a.txt a store=zip", "1: store is szdd or plain, not 'zip'"},
      {"A a.txt a colour=red", "1: unknown field 'colour'"},
      {"A a.txt a loose", "1: 'loose' is not FIELD=VALUE"},
      {"A a.txt ..\\up.txt", "1: the name '..\\up.txt' leaves the destination directory"},
      {"A a.txt C:\\x.txt", "1: the name 'C:\\x.txt' leaves the destination directory"},
      {"A - \"\"", "1: a member of kind 0 needs a name"},
      {"\"\" a.txt a", "1: the section is empty"},
      {"COMMON missing.txt a", "1: " + Path("missing.txt") + ": No such file or directory"},
      {"A a.txt \"my file.txt", "1: the quote opened at column 9 is not closed"},
      {"A \"a.txt\" a \"extra1=x", "1: the quote opened at column 13 is not closed"},
      {"\xEF\xBB\xBF\"A a.txt a", "1: the quote opened at column 1 is not closed"},
  };
  for (const auto& c : cases) {
    Write("manifest.txt", c.line + "\n");
    auto result = Pack({"build", Path("manifest.txt"), "-o", Path("out.pkg")});
    EXPECT_EQ(result.exitCode, 1) << c.line;
    EXPECT_EQ(result.err, "zentris-pack: " + Path("manifest.txt") + ":" + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(Path("out.pkg")));
    EXPECT_FALSE(std::filesystem::exists(Path("out.pkg.partial")));
  }
  EXPECT_EQ(Pack({"build", Path("manifest.txt")}).exitCode, 2);
  EXPECT_EQ(Pack({"frobnicate"}).exitCode, 2);
  auto help = Pack({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("overwriteMode=N"), std::string::npos);
}

TEST_F(PackTool, VerifyFindsEveryKindOfFault) {
  Write("a.txt", std::string(3000, 'a'));
  Write("manifest.txt", "A a.txt a.txt\nA a.txt b.txt store=plain\n");
  ASSERT_EQ(Pack({"build", Path("manifest.txt"), "-o", Path("good.pkg")}).exitCode, 0);
  std::string good = TempMachine::ReadFile(Path("good.pkg"));
  Write("manifest.txt", "A a.txt a.txt size=5\n");
  ASSERT_EQ(Pack({"build", Path("manifest.txt"), "-o", Path("size.pkg")}).exitCode, 0);
  Write("cut.pkg", good.substr(0, good.size() - 10));
  Write("trailing.pkg", good + "xyz");
  Write("format.pkg", zentris::test::PackageBytes({}, 3));
  std::string compressed = TempMachine::ReadFile(Path("size.pkg"));
  const struct {
    std::string name;
    std::string error;
  } cases[] = {
      {"size.pkg", "member 1 (a.txt): expands to 3000 bytes, the description says 5"},
      {"cut.pkg", "member 2 of 2: the package ends inside it"},
      {"trailing.pkg", "3 bytes after the last member"},
      {"format.pkg", "format number 3, not 2"},
      {"missing.pkg", "No such file or directory"},
  };
  for (const auto& c : cases) {
    auto result = Pack({"verify", Path(c.name)});
    EXPECT_EQ(result.exitCode, 1) << c.name;
    EXPECT_EQ(result.err, "zentris-pack: " + Path(c.name) + ": " + c.error + "\n");
  }
  // A member whose SZDD data is cut short inside the package.
  auto member = zentris::test::PackageMember(u"A", u"a.txt", "");
  std::string szdd = compressed.substr(4, compressed.size());  // from the member's length
  std::size_t length = static_cast<unsigned char>(szdd[0]) | (static_cast<unsigned char>(szdd[1]) << 8);
  member.data.assign(szdd.begin() + 2, szdd.begin() + 2 + static_cast<long>(length) - 20);
  member.info.size = 3000;
  Write("short.pkg", zentris::test::PackageBytes({member}));
  auto result = Pack({"verify", Path("short.pkg")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("member 1 (a.txt): the compressed data ends after "), std::string::npos)
      << result.err;
}

TEST_F(PackTool, CompressAndExpandAgreeWithMscompress) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of a sample\n";
  Write("sample.txt", text);
  ASSERT_EQ(Pack({"compress", Path("sample.txt"), Path("sample.tx_")}).exitCode, 0);
  EXPECT_LT(std::filesystem::file_size(Path("sample.tx_")), text.size() / 2);
  auto msexpand = RunProgram({"/usr/bin/msexpand"}, TempMachine::ReadFile(Path("sample.tx_")));
  EXPECT_TRUE(msexpand.out == text);
  Write("theirs.txt", text);
  ASSERT_EQ(RunProgram({"/usr/bin/mscompress", Path("theirs.txt")}).exitCode, 0);  // writes theirs.txt_
  ASSERT_EQ(Pack({"expand", Path("theirs.txt_"), Path("back.txt")}).exitCode, 0);
  EXPECT_TRUE(TempMachine::ReadFile(Path("back.txt")) == text);
  ASSERT_EQ(Pack({"expand", Path("sample.txt"), Path("copy.txt")}).exitCode, 0);  // not SZDD: copied
  EXPECT_TRUE(TempMachine::ReadFile(Path("copy.txt")) == text);
  std::string cut = TempMachine::ReadFile(Path("sample.tx_"));
  Write("cut.tx_", cut.substr(0, cut.size() / 2));
  auto result = Pack({"expand", Path("cut.tx_"), Path("cut.txt")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(Path("cut.txt")));
}

TEST_F(PackTool, ABuiltPackageInstallsByteForByte) {
  TempMachine machine;
  zentris::test::WriteVersionedPe(Path("kzlib.dll"), zentris::test::PeWithVersion(1, 2, 3, 4));
  std::string text(100000, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>("abcdefgh"[i % 8] + i % 5);
  Write("notes.txt", text);
  Write("manifest.txt",
        "NOTESFILE notes.txt notes.txt\n"
        "NOTESFILE notes.txt plain.txt store=plain\n"
        "NOTESSHAREDDLL kzlib.dll kzlib.dll shared=1 checkVersion=1\n");
  ASSERT_EQ(Pack({"build", Path("manifest.txt"), "-o", machine.Host(u"C:\\quillex.pkg")}).exitCode, 0);
  for (auto d : {u"C:\\Gateway", u"C:\\Shared", u"C:\\Program Files\\Common Files\\KELDRIM"})
    ASSERT_TRUE(platform::CreateDirectory(d));
  package::PackageInstaller installer(u"C:\\quillex.pkg", u"quillex");
  installer.AddSection(u"NOTESFILE", u"C:\\Gateway");
  installer.AddSection(u"NOTESSHAREDDLL", u"C:\\Shared");
  ASSERT_EQ(installer.CopyAll(), 1);
  EXPECT_TRUE(machine.ReadFile(machine.Host(u"C:\\Gateway\\notes.txt")) == text);
  EXPECT_TRUE(machine.ReadFile(machine.Host(u"C:\\Gateway\\plain.txt")) == text);
  EXPECT_TRUE(machine.ReadFile(machine.Host(u"C:\\Shared\\kzlib.dll")) ==
              TempMachine::ReadFile(Path("kzlib.dll")));
  EXPECT_EQ(machine.ReadFile(machine.Host(u"C:\\Program Files\\Common Files\\KELDRIM\\quillex.arclog")),
            "NOTESFILE - \"C:\\Gateway\\notes.txt\"\r\n"
            "NOTESFILE - \"C:\\Gateway\\plain.txt\"\r\n"
            "NOTESSHAREDDLL S \"C:\\Shared\\kzlib.dll\"\r\n");
  // Installed again: the shared DLL is the same version and stays, counted.
  package::PackageInstaller again(u"C:\\quillex.pkg", u"quillex");
  again.AddSection(u"NOTESSHAREDDLL", u"C:\\Shared");
  ASSERT_EQ(again.CopyAll(), 1);
  EXPECT_EQ(installer.Uninstall(), 1);
  EXPECT_FALSE(std::filesystem::exists(machine.Host(u"C:\\Gateway\\notes.txt")));
  EXPECT_TRUE(std::filesystem::exists(machine.Host(u"C:\\Shared\\kzlib.dll")));
}

}  // namespace
