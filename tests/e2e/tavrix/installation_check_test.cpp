// zentris-setup verify: an install of either connector checks out intact,
// each kind of damage done after it is named, and input the check cannot use
// is refused with status 2. The check changes nothing.
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/notes_server.h"
#include "support/pe_builder.h"
#include "tavrix_scenario.h"

namespace zentris::test {
namespace {

class InstallationCheck : public TavrixScenario {
 protected:
  InstallationCheck() : TavrixScenario(std::make_unique<NotesServer>()), notes(static_cast<NotesServer&>(machine)) {
    notes.BuildQuillexPackage({}, "first");
    BuildPackage(1, "tavrix.pkg");
  }

  void InstallBoth() {
    ASSERT_EQ(notes.Install().exitCode, 0);
    Install();
  }

  // verify LIBRARY with the install's parameters in a --params file.
  ProgramResult Verify(const std::string& library, const std::vector<std::string>& parameters,
                       const std::vector<std::string>& more = {}) const {
    std::string file = machine.Scratch() + "/" + library + ".params";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const auto& line : parameters) out << line << "\n";
    out.close();
    std::vector<std::string> argv = {"zentris-setup", "--machine", machine.Machine().Root(), "verify", BinPath(library),
                                     "--params",      file};
    argv.insert(argv.end(), more.begin(), more.end());
    return RunProgram(argv);
  }
  ProgramResult VerifyQuillex(const std::vector<std::string>& more = {}) const {
    return Verify("quillex_setup.so", NotesServer::InstallParameters(), more);
  }
  ProgramResult VerifyTavrix(const std::vector<std::string>& more = {}) const {
    return Verify("tavrix_setup.so", InstallParameters("C:\\Temp\\tavrix.log"), more);
  }

  NotesServer& notes;
};

TEST_F(InstallationCheck, AFreshInstallOfEitherConnectorIsIntactAndTheCheckChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(InstallBoth());
  ASSERT_EQ(machine.Admin({"snapshot", "create", "installed"}).exitCode, 0);
  for (const auto& run : {VerifyQuillex(), VerifyTavrix()}) {
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\nIntact: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("missing"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
  auto quillex = VerifyQuillex();
  for (const auto& file : QuillexFiles()) {
    EXPECT_NE(quillex.out.find("  intact      " + file.path + "\n"), std::string::npos) << file.path << quillex.out;
  }
  EXPECT_NE(quillex.out.find("  intact      software\\KELDRIM\\Managed Applications\\Quillex  AppType\n"),
            std::string::npos)
      << quillex.out;
  EXPECT_NE(quillex.out.find("Service:\n  intact      KELDRIM.Quillex\n"), std::string::npos) << quillex.out;
  auto json = VerifyTavrix({"--json"});
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_NE(json.out.find("\"intact\": true"), std::string::npos) << json.out;
  EXPECT_NE(
      json.out.find(R"({"state": "intact", "section": "INSTALLDIR", "path": "C:\\ZENTRIS\\MSMail\\pordex32.exe")"),
      std::string::npos)
      << json.out;
  auto unchanged = machine.Admin({"diff", "installed"});
  EXPECT_EQ(unchanged.out, "No differences.\n");
}

// Each kind of damage, made after the install, gives drift (1) and the line
// that names it; a change an install itself would keep is no drift (0).
TEST_F(InstallationCheck, DamageAfterTheInstallIsNamed) {
  struct Case {
    const char* what;
    bool quillex;  // else the MS Mail connector
    std::function<void(ConnectorMachine&)> damage;
    std::string line;  // in the report
    int status = 1;
  };
  const std::string archiveLog = std::string(kSharedDirectory) + "\\quillex.arclog";
  const std::string database = std::string(kInstallDirectory) + "\\Mapping\\ab_no.DBF";
  const std::string kzlib = std::string(kSharedDirectory) + "\\kzlib.dll";
  const std::string readme = kMsMailDirectory + "\\readme.txt";
  const std::string gatewayDll = std::string(kNotesDirectory) + "\\gwnotes.dll";  // 2.50.0.10, checkVersion=1
  const Case cases[] = {
      {"a deleted file", true, [&](ConnectorMachine& m) { std::filesystem::remove(m.Host(kzlib)); },
       "  missing     " + kzlib + "\n"},
      {"an edited file", false, [&](ConnectorMachine& m) { m.WriteFile(readme, "edited by hand\r\n"); },
       "  changed     " + readme + ": size 16 (package "},
      {"an older gateway DLL put in its place", true,
       [&](ConnectorMachine& m) { WriteVersionedPe(m.Host(gatewayDll), PeWithVersion(2, 50, 0, 5)); },
       "  changed     " + gatewayDll + ": version 2.50.0.5 (package 2.50.0.10), SHA-256 differs\n"},
      {"a newer gateway DLL, which an install keeps", true,
       [&](ConnectorMachine& m) { WriteVersionedPe(m.Host(gatewayDll), PeWithVersion(2, 50, 0, 30)); },
       "  kept        " + gatewayDll +
           ": version 2.50.0.30 (package 2.50.0.10), SHA-256 differs; an install keeps it\n",
       0},
      {"a file of the same size with other bytes", false,
       [&](ConnectorMachine& m) {
         std::string bytes = m.ReadFile(readme);
         bytes[0] ^= 1;
         m.WriteFile(readme, bytes);
       },
       "  changed     " + readme + ": SHA-256 differs\n"},
      {"the service pointed at another program", true,
       [](ConnectorMachine& m) {
         m.RegAdd("SYSTEM\\CurrentControlSet\\Services\\" + std::string(kServiceName), "ImagePath", "REG_EXPAND_SZ",
                  "C:\\Other\\nzentris.exe");
       },
       "Service:\n  differs     KELDRIM.Quillex: image path C:\\Other\\nzentris.exe (the install registers "},
      {"a changed registry value", true,
       [](ConnectorMachine& m) {
         m.RegAdd("software\\KELDRIM\\Services\\Quillex\\CurrentVersion\\Settings", "LogLevel", "REG_SZ", "3");
       },
       "  differs     software\\KELDRIM\\Services\\Quillex\\CurrentVersion\\Settings  LogLevel: REG_SZ 3 (the "
       "install writes REG_SZ 0)\n"},
      {"a deleted registry value", false,
       [](ConnectorMachine& m) {
         ASSERT_EQ(m.Admin({"reg", "delete", "HKLM\\" + kManagedKey, "/v", "AppType", "/f"}).exitCode, 0);
       },
       "  missing     " + kManagedKey + "  AppType (the install writes REG_DWORD 0x6d)\n"},
      {"a deleted service", true,
       [](ConnectorMachine& m) {
         ASSERT_EQ(m.Admin({"sc", "delete", kServiceName}).exitCode, 0);
       },
       "Service:\n  missing     KELDRIM.Quillex\n"},
      {"a line taken out of the archive log", true,
       [&](ConnectorMachine& m) {
         std::string log = m.ReadFile(archiveLog);
         std::size_t line = log.find("NOTESSHAREDDLL");
         m.WriteFile(archiveLog, log.erase(line, log.find('\n', line) + 1 - line));
       },
       "  unrecorded  kzlib.dll: not in the archive log (section NOTESSHAREDDLL)\n"},
      {"an edited mapping database, which an install never overwrites", true,
       [&](ConnectorMachine& m) { m.WriteFile(database, "the gateway's own entries"); },
       "  kept        " + database + ": size 25 (package ", 0},
  };
  ASSERT_NO_FATAL_FAILURE(InstallBoth());
  ASSERT_EQ(machine.Admin({"snapshot", "create", "installed"}).exitCode, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(machine.Admin({"snapshot", "restore", "installed"}).exitCode, 0);
    c.damage(machine);
    auto run = c.quillex ? VerifyQuillex() : VerifyTavrix();
    EXPECT_EQ(run.exitCode, c.status) << run.out << run.err;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.status ? "\nDrift: " : "\nIntact: "), std::string::npos) << run.out;
    // The other connector's install is untouched by the damage.
    auto other = c.quillex ? VerifyTavrix() : VerifyQuillex();
    EXPECT_EQ(other.exitCode, 0) << other.out;
  }
}

// What the check cannot work with: status 2 and one line saying why.
TEST_F(InstallationCheck, InputTheCheckCannotUseIsRefused) {
  ASSERT_NO_FATAL_FAILURE(InstallBoth());
  struct Case {
    const char* what;
    std::vector<std::string> argv;  // after the program name
    std::string message;            // on standard error
  };
  const std::string root = machine.Machine().Root();
  const std::string quillex = BinPath("quillex_setup.so");
  auto params = [](const std::vector<std::string>& extra) { return NotesServer::InstallParameters(extra); };
  auto withParams = [&](std::vector<std::string> argv, const std::vector<std::string>& lines) {
    argv.insert(argv.end(), lines.begin(), lines.end());
    return argv;
  };
  const Case cases[] = {
      {"no parameter file",
       {"--machine", root, "verify", quillex, "--params", root + "/no.params"},
       "zentris-setup: cannot read the parameter file " + root + "/no.params\n"},
      {"no parameters", {"--machine", root, "verify", quillex}, "zentris-setup: verify: no parameters"},
      {"another library's parameters", withParams({"--machine", root, "verify", quillex}, params({"Options=TAVRIX"})),
       "zentris-setup: verify: Options does not hold QUILLEX"},
      {"a missing package", withParams({"--machine", root, "verify", quillex}, params({"ArchiveFile=gone.pkg"})),
       "zentris-setup: verify: cannot open the package C:\\Transfer\\gone.pkg (error 2)\n"},
      {"a file that is no package",
       withParams({"--machine", root, "verify", quillex}, params({"TransferDir=C:\\Temp", "ArchiveFile=setup.log"})),
       "zentris-setup: verify: the package C:\\Temp\\setup.log is not a package"},
      {"no archive log for these parameters",
       withParams({"--machine", root, "verify", BinPath("tavrix_setup.so")},
                  {"Options=TAVRIX", "TransferDir=C:\\Transfer", "ArchiveFile=tavrix.pkg", "SERVICENAME=Other"}),
       "zentris-setup: verify: cannot read the archive log C:\\Program Files\\Common Files\\KELDRIM\\Other.arclog"},
      {"a library without a check", withParams({"--machine", root, "verify", "other_setup.so"}, params({})),
       "zentris-setup: verify: no install check for"},
      {"a missing machine", withParams({"--machine", root + "/typo", "verify", quillex}, params({})), "typo"},
      {"with --preview", withParams({"--machine", root, "--preview", "verify", quillex}, params({})),
       "zentris-setup: verify changes nothing: --preview does not go with it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = {"zentris-setup"};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    auto run = RunProgram(argv);
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(root + "/typo"));
}

}  // namespace
}  // namespace zentris::test
