// Processes, text, mutexes, privileges, version resources, LZ files and the
// formats the platform reads itself.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/lz.h"
#include "platform/pe_version.h"
#include "platform/privilege.h"
#include "platform/process.h"
#include "platform/status.h"
#include "platform/synchronization.h"
#include "platform/szdd.h"
#include "platform/text.h"
#include "platform/version.h"
#include "probe_files.h"
#include "probe_report.h"

namespace probe {

using namespace platform;

// Files the run puts beside the probe's own directory (real PE files).
inline constexpr std::u16string_view kData = u"C:\\ZentrisProbeData";

void ProbeProcesses() {
  Area("processes");
  MakeFile(At(u"notprogram.exe"), "not a program");
  MakeFile(At(u"noext"), "not a program");
  CreateDirectory(At(u"dirprog.exe"));
  CreateDirectory(At(u"two words"));
  MakeFile(At(u"two words\\notprogram.exe"), "not a program");
  // Found only along the search order, not in the current directory (C:\).
  const std::u16string inSystem = GetSystemDirectory() + u"\\zpsearched.exe";
  MakeFile(inSystem, "not a program");
  const std::u16string base(kBase);
  for (const auto& [what, line] : std::vector<std::pair<const char*, std::u16string>>{
           {"missing program", base + u"\\missing.exe"},
           {"missing directory", base + u"\\none\\missing.exe"},
           {"not a program", base + u"\\notprogram.exe"},
           {"not a program, extension implied", base + u"\\notprogram"},
           {"quoted, extension implied", u"\"" + base + u"\\notprogram\" arg"},
           {"quoted, name without extension", u"\"" + base + u"\\noext\""},
           {"unquoted, name without extension", base + u"\\noext"},
           {"a directory", base + u"\\dirprog.exe"},
           {"name ending in a period", base + u"\\noext."},
           {"unquoted, blank in the directory", base + u"\\two words\\notprogram.exe arg"},
           {"name without a directory, in the system directory", u"zpsearched arg"},
           {"leading blanks", u"   " + base + u"\\notprogram.exe"},
           {"unclosed quote", u"\"" + base + u"\\notprogram.exe"},
           {"empty", u""},
           {"blanks only", u"   "},
       }) {
    std::u16string commandLine = line;
    ProcessInformation info;
    SetLastError(0);
    bool ok = CreateProcess(std::nullopt, commandLine, false, 0, std::nullopt, StartupInfo{}, &info);
    std::string outcome = Outcome(ok);
    if (ok) {
      TerminateProcess(info.process, 0);
      CloseHandle(info.process);
      CloseHandle(info.thread);
    }
    Case(std::string("create ") + what, outcome);
  }
  std::u16string line = u"x";
  ProcessInformation info;
  Case("application name given",
       Outcome(CreateProcess(base + u"\\notprogram.exe", line, false, 0, std::nullopt, StartupInfo{}, &info)));
  Case("application name without extension",
       Outcome(CreateProcess(base + u"\\notprogram", line, false, 0, std::nullopt, StartupInfo{}, &info)));
  Case("application name, relative to the current directory",
       Outcome(CreateProcess(u"ZentrisProbe\\notprogram.exe", line, false, 0, std::nullopt, StartupInfo{}, &info)));
  Case("application name without a directory, in the system directory",
       Outcome(CreateProcess(u"zpsearched.exe", line, false, 0, std::nullopt, StartupInfo{}, &info)));
  DeleteFile(inSystem);
  std::u16string module = GetModuleFileName();
  std::u16string leaf = module.substr(module.find_last_of(u"\\/") + 1);
  Case("own module name",
       Text(UpperCase(leaf)) + (module.size() > 2 && module[1] == u':' ? " with a drive" : " no drive"));
  std::uint32_t code = 0;
  Case("exit code of null", Outcome(GetExitCodeProcess(nullptr, &code)));
  Case("terminate null", Outcome(TerminateProcess(nullptr, 1)));
  Case("process id", GetCurrentProcessId() ? "nonzero" : "zero");
  for (const char16_t* commandLine : {u"a b c", u"\"a b\" c", u"a\\\\\"b c\"", u"a\\\"b", u"\"a\"\"b\"", u"a\\\\b",
                                      u"  lead  trail  ", u"\"unclosed arg", u"x \"\"", u"x \"a\"b\"c\"", u""}) {
    Case(std::string("split ") + Text(commandLine), List(CommandLineToArgv(commandLine)));
  }
  for (const char16_t* argument : {u"plain", u"two words", u"", u"quote\"inside", u"trail\\", u"trail\\ blank"}) {
    Case(std::string("quote ") + Text(argument), Text(QuoteArgument(argument)));
  }
}

void ProbeText() {
  Area("text");
  Case("ANSI code page", Number(AnsiCodePage()));
  std::string high;
  for (int b = 0x80; b <= 0x9F; ++b) high.push_back(static_cast<char>(b));
  std::u16string wide = AnsiToWide(high);
  std::string codes;
  for (char16_t c : wide) codes += Hex(c) + " ";
  Case("ANSI 80-9F", codes);
  auto bytes = [](const std::string& text) {
    std::string shown;
    for (unsigned char c : text) shown += Hex(c) + " ";
    return shown;
  };
  Case("ANSI of non-Latin", bytes(WideToAnsi(u"aσ€ÿ")));
  Case("ANSI of a lone surrogate", bytes(WideToAnsi(std::u16string(1, static_cast<char16_t>(0xD800)))));
  Case("UTF-8 round trip", Text(Utf8ToWide(WideToUtf8(u"σ€𝄞"))));
}

void ProbeSynchronization() {
  Area("mutexes");
  SetLastError(0);
  Handle first = CreateMutex(true, u"ZentrisProbeMutex");
  Case("create named, owned", Outcome(first != nullptr));
  SetLastError(0);
  Handle second = CreateMutex(false, u"ZentrisProbeMutex");
  Case("create the same name",
       After(second != nullptr, [&] { return std::string() + " le " + Number(GetLastError()); }));
  SetLastError(0);
  Handle upper = CreateMutex(false, u"ZENTRISPROBEMUTEX");
  Case("create the name in other case",
       After(upper != nullptr, [&] { return std::string() + " le " + Number(GetLastError()); }));
  Case("wait on an owned one", Hex(WaitForSingleObject(second, 0)));
  Case("release the owned one", Outcome(ReleaseMutex(first)));
  Case("release it again", Outcome(ReleaseMutex(first)));
  Case("release not owned", Outcome(ReleaseMutex(upper)));
  for (Handle h : {first, second, upper}) {
    if (h) CloseHandle(h);
  }
  const std::pair<const char*, std::u16string> names[] = {
      {"backslash", u"Zentris\\Probe"},         {"Global prefix", u"Global\\ZentrisProbe"},
      {"Local prefix", u"Local\\ZentrisProbe"}, {"empty", u""},
      {"260 long", std::u16string(260, u'm')},  {"slash", u"Zentris/Probe"}};
  CaseEach("create", names, [](const std::u16string& name) {
    SetLastError(0);
    Handle h = CreateMutex(false, name);
    std::string outcome = Outcome(h != nullptr);
    if (h) CloseHandle(h);
    return outcome;
  });
  Handle unnamed = CreateMutex(false, std::nullopt);
  const std::uint32_t firstWait = WaitForSingleObject(unnamed, 0);
  Case("wait on an unnamed one", Hex(firstWait) + " " + Hex(WaitForSingleObject(unnamed, 0)));
  CloseHandle(unnamed);
  auto waitOutcome = [](Handle handle) {
    std::uint32_t result = WaitForSingleObject(handle, 0);
    return Hex(result) + " le " + Number(GetLastError());  // the last error read after the wait
  };
  Case("wait on a closed one", waitOutcome(unnamed));
  Case("wait on null", waitOutcome(nullptr));
  Case("clock is plausible", GetSystemTime().year >= 2024 ? "yes" : "no");
  // Timed by the system clock: Wine refreshes GetTickCount's value only now
  // and then, so a tick read around a short sleep may not have moved.
  auto millisecondOfDay = [](const SystemTime& t) {
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.milliseconds;
  };
  const int before = millisecondOfDay(GetSystemTime());
  Sleep(20);
  int slept = millisecondOfDay(GetSystemTime()) - before;
  if (slept < 0) slept += 24 * 60 * 60 * 1000;  // midnight passed
  Case("sleep 20 passes time", slept >= 10 ? "yes" : "no");
}

void ProbePrivileges() {
  Area("privileges");
  for (const char16_t* name : {u"SeRestorePrivilege", u"sebackupprivilege", u"SeShutdownPrivilege", u"SeNoSuch", u""}) {
    Luid luid;
    SetLastError(0);
    bool ok = LookupPrivilegeValue(u"", name, &luid);
    Case(std::string("look up ") + Text(name),
         After(ok, [&] { return std::string() + (ok ? " " + Number(luid.lowPart) : ""); }));
  }
  Luid luid;
  Case("look up on another machine", Outcome(LookupPrivilegeValue(u"NOSUCHMACHINE", u"SeRestorePrivilege", &luid)));
  TokenHandle token = nullptr;
  Case("open token, query only", Outcome(OpenProcessToken(kTokenQuery, &token)));
  LookupPrivilegeValue(u"", u"SeRestorePrivilege", &luid);
  LuidAndAttributes enable[] = {{luid, kSePrivilegeEnabled}};
  SetLastError(0);
  Case("adjust without the right", Outcome(AdjustTokenPrivileges(token, false, enable)));
  CloseHandle(token);
  Case("open token, null", Outcome(OpenProcessToken(kTokenQuery, nullptr)));
  OpenProcessToken(kTokenAdjustPrivileges | kTokenQuery, &token);
  SetLastError(0);
  bool ok = AdjustTokenPrivileges(token, false, enable);
  Case("enable restore", After(ok, [&] { return std::string() + " le " + Number(GetLastError()); }));
  LuidAndAttributes unknown[] = {{Luid{9999, 0}, kSePrivilegeEnabled}};
  SetLastError(0);
  ok = AdjustTokenPrivileges(token, false, unknown);
  Case("enable an unknown one", After(ok, [&] { return std::string() + " le " + Number(GetLastError()); }));
  SetLastError(0);
  ok = AdjustTokenPrivileges(token, true, {});
  Case("disable all", After(ok, [&] { return std::string() + " le " + Number(GetLastError()); }));
  CloseHandle(token);
}

void ProbeVersions() {
  Area("version resources");
  MakeFile(At(u"empty.dll"), "");
  MakeFile(At(u"text.dll"), "MZ not really");
  // The size, then the last error it left, then the handle word it wrote:
  // read in that order, one statement each.
  auto sizeOf = [](std::u16string_view file) {
    std::uint32_t handle = 7;
    SetLastError(0);
    std::uint32_t size = GetFileVersionInfoSize(file, &handle);
    std::string text = Number(size) + " le " + Number(GetLastError());
    return text + " handle " + Number(handle);
  };
  Case("size of missing", sizeOf(At(u"none.dll")));
  Case("size of empty", sizeOf(At(u"empty.dll")));
  Case("size of not PE", sizeOf(At(u"text.dll")));
  Case("size of a directory", sizeOf(kBase));
  for (const char16_t* dll : {u"version.dll", u"kernel32.dll", u"msvcrt.dll"}) {
    std::u16string path = std::u16string(kData) + u"\\" + dll;
    std::string name = Text(dll);
    if (GetFileAttributes(path) == kInvalidFileAttributes) {
      Case(name + " present", "no");
      continue;
    }
    std::uint32_t size = GetFileVersionInfoSize(path, nullptr);
    Case(name + " size nonzero", size ? "yes" : "no");
    std::vector<std::uint8_t> block(size + 16);
    Case(name + " info", Outcome(GetFileVersionInfo(path, 0, size, block.data())));
    const void* value = nullptr;
    std::uint32_t length = 0;
    bool found = VerQueryValue(block.data(), u"\\", &value, &length);
    VsFixedFileInfo fixed{};
    if (found && length >= sizeof fixed) std::memcpy(&fixed, value, sizeof fixed);
    Case(name + " root",
         std::string(found ? "found" : "missing") + " length " + Number(length) + " signature " + Hex(fixed.signature));
    for (const char16_t* sub :
         {u"\\VarFileInfo\\Translation", u"\\StringFileInfo", u"\\StringFileInfo\\040904b0",
          u"\\StringFileInfo\\040904B0\\FileVersion", u"\\VARFILEINFO\\TRANSLATION",
          u"\\StringFileInfo\\040904b0\\NoSuch", u"VarFileInfo\\Translation", u"\\\\VarFileInfo", u""}) {
      value = nullptr;
      length = 99;
      found = VerQueryValue(block.data(), sub, &value, &length);
      Case(name + " query " + Text(sub),
           std::string(found ? "found" : "missing") + " length " + (found ? Number(length) : std::string("-")));
    }
    std::vector<std::uint8_t> small(16);
    SetLastError(0);
    Case(name + " info into 16 bytes", After(GetFileVersionInfo(path, 0, 16, small.data()), [&] {
           return std::string() + " length word " + Number(small[0] | (small[1] << 8));
         }));
  }
}

void ProbeLz() {
  Area("lz");
  std::string plain = "hello hello hello hello lz";
  auto packed = szdd::CompressBytes(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
  MakeFile(At(u"packed.tx_"), std::string(packed.begin(), packed.end()));
  MakeFile(At(u"plain.txt"), plain);
  std::string badMode(packed.begin(), packed.end());
  badMode[8] = 'B';
  MakeFile(At(u"badmode.tx_"), badMode);
  auto copy = [](std::u16string_view from, std::u16string_view to) {
    SetLastError(0);
    LzHandle source = LZOpenFile(from, kOfRead | kOfShareDenyWrite);
    if (source < 0) return "source " + std::to_string(source) + " le " + std::to_string(GetLastError());
    LzHandle target = LZOpenFile(to, kOfCreate | kOfWrite);
    if (target < 0) {
      LZClose(source);
      return "target " + std::to_string(target) + " le " + std::to_string(GetLastError());
    }
    std::int32_t copied = LZCopy(source, target);
    LZClose(source);
    LZClose(target);
    return "copied " + std::to_string(copied) + " " + Content(to);
  };
  Case("expand", copy(At(u"packed.tx_"), At(u"out1.txt")));
  Case("copy plain", copy(At(u"plain.txt"), At(u"out2.txt")));
  Case("unknown mode", copy(At(u"badmode.tx_"), At(u"out3.txt")));
  Case("missing source", copy(At(u"none.tx_"), At(u"out4.txt")));
  Case("target in missing directory", copy(At(u"plain.txt"), At(u"none\\out5.txt")));
  Case("copy bad handles", Number(static_cast<std::uint32_t>(LZCopy(-1, -1))));
  // OpenFile's OFSTRUCT holds a full path of at most 127 characters.
  auto ofLength = [](std::size_t length, char16_t letter) {
    return At(std::u16string(length - At(u"").size(), letter));
  };
  MakeFile(ofLength(127, u'p'), plain);
  MakeFile(ofLength(128, u'p'), plain);
  Case("source of 127 characters", copy(ofLength(127, u'p'), At(u"out6.txt")));
  Case("source of 128 characters", copy(ofLength(128, u'p'), At(u"out7.txt")));
  Case("target of 127 characters", copy(At(u"plain.txt"), ofLength(127, u't')));
  Case("target of 128 characters", copy(At(u"plain.txt"), ofLength(128, u't')));
}

void ProbeFormats() {
  Area("formats");
  // What the platform reads itself is the same code on both backends: a
  // few cases keep its headers in the probe.
  std::array<std::uint8_t, 4> garbage = {1, 2, 3, 4};
  Case("version block of garbage", pe::VersionBlockOfImage(garbage) ? "found" : "none");
  szdd::Header header;
  Case("SZDD header of garbage", std::to_string(static_cast<int>(szdd::ParseHeader(garbage, header))));
  std::vector<std::uint8_t> expanded;
  auto packed = szdd::CompressBytes(garbage);
  Case("SZDD round trip",
       std::to_string(static_cast<int>(szdd::ExpandBytes(packed, expanded))) +
           (expanded == std::vector<std::uint8_t>(garbage.begin(), garbage.end()) ? " same" : " differs"));
}

}  // namespace probe
