// reg /? and reg VERB /?: the usage of each verb, in reg.exe's layout
// (usage line, then the parameters, then examples).
#include <algorithm>
#include <cctype>
#include <map>

#include "reg_verbs.h"
#include "windows_help.h"

namespace zentris::help {
namespace {

constexpr const char* kKeyName =
    "  KeyName    ROOTKEY\\SubKey\n"
    "             ROOTKEY  HKLM or HKEY_LOCAL_MACHINE, the one root key of the\n"
    "                      emulated machine\n"
    "             SubKey   the full name of a key below ROOTKEY\n";

std::string Upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The operations are the verbs there are, four to a line.
std::string Overview() {
  std::vector<std::string> names;
  for (const auto& verb : reg::Verbs()) names.push_back(Upper(verb.name));
  std::sort(names.begin(), names.end());
  std::string operations;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name = names[i];
    name.resize(std::max<std::size_t>(name.size(), 7), ' ');
    operations += i == 0 ? "  Operation  [ " : i % 4 == 0 ? " |\n               " : " | ";
    operations += name;
  }
  std::string examples;
  for (const auto& name : names) examples += "  REG " + name + " /?\n";
  return "\n"
         "REG Operation [Parameter List]\n"
         "\n" +
         operations +
         " ]\n"
         "\n"
         "Return Code:\n"
         "\n"
         "  0 - Succeeded\n"
         "  1 - Failed\n"
         "\n"
         "For the usage of one operation:\n"
         "\n"
         "  REG Operation /?\n"
         "\n"
         "Examples:\n"
         "\n" +
         examples;
}

std::string Query() {
  return std::string("\n"
                     "REG QUERY KeyName [/v ValueName | /ve] [/s]\n"
                     "\n") +
         kKeyName +
         "\n"
         "  /v         Shows the value ValueName of the key alone.\n"
         "\n"
         "  /ve        Shows the key's default value, the one without a name.\n"
         "\n"
         "  /s         Goes through every key below KeyName as well: shows all their\n"
         "             values or, with /v or /ve, each key that has the value and\n"
         "             how many were found.\n"
         "\n"
         "Examples:\n"
         "\n"
         "  REG QUERY HKLM\\SOFTWARE\\KELDRIM\n"
         "    Shows the values of the key HKLM\\SOFTWARE\\KELDRIM and its subkeys\n"
         "\n"
         "  REG QUERY HKLM\\SYSTEM\\CurrentControlSet\\Services\\nzentris /v ImagePath\n"
         "    Shows the value ImagePath of the service nzentris\n"
         "\n"
         "  REG QUERY HKLM\\SOFTWARE /s /v Version\n"
         "    Shows every key below HKLM\\SOFTWARE that has a value Version\n";
}

std::string Add() {
  return std::string("\n"
                     "REG ADD KeyName [/v ValueName | /ve] [/t Type] [/s Separator] [/d Data] [/f]\n"
                     "\n") +
         kKeyName +
         "\n"
         "  /v         The name of the value to set.\n"
         "\n"
         "  /ve        Sets the key's default value, the one without a name.\n"
         "\n"
         "  /t         The type of the data:\n"
         "               [ REG_SZ    | REG_MULTI_SZ | REG_EXPAND_SZ |\n"
         "                 REG_DWORD | REG_DWORD_BIG_ENDIAN | REG_DWORD_LITTLE_ENDIAN |\n"
         "                 REG_QWORD | REG_BINARY    | REG_NONE ]\n"
         "             REG_SZ when not given.\n"
         "\n"
         "  /s         The one character that parts the strings of REG_MULTI_SZ data\n"
         "             (\"\\0\" when not given). One at the end of the data is ignored.\n"
         "\n"
         "  /d         The data: text for the string types and REG_NONE, a decimal or\n"
         "             0x-hexadecimal number for REG_DWORD, REG_DWORD_BIG_ENDIAN (its\n"
         "             bytes stored as for REG_DWORD, as reg.exe does) and REG_QWORD,\n"
         "             hexadecimal digits for REG_BINARY.\n"
         "\n"
         "  /f         Overwrites a value that exists without asking.\n"
         "\n"
         "  Without /v, /ve, /t and /d only the key is created.\n"
         "\n"
         "Examples:\n"
         "\n"
         "  REG ADD HKLM\\SOFTWARE\\KELDRIM\\Gateway\n"
         "    Creates the key HKLM\\SOFTWARE\\KELDRIM\\Gateway\n"
         "\n"
         "  REG ADD HKLM\\SOFTWARE\\KELDRIM\\Gateway\\nzentris /v StepTime /t REG_DWORD /d 10 /f\n"
         "    Sets the REG_DWORD value StepTime to 10, whether it exists or not\n"
         "\n"
         "  REG ADD HKLM\\SOFTWARE\\Probe /v Paths /t REG_MULTI_SZ /s ; /d C:\\A;C:\\B\n"
         "    Sets Paths to the two strings C:\\A and C:\\B\n";
}

std::string Delete() {
  return std::string("\n"
                     "REG DELETE KeyName [/v ValueName | /ve | /va] [/f]\n"
                     "\n") +
         kKeyName +
         "\n"
         "  /v         Deletes the value ValueName of the key.\n"
         "\n"
         "  /ve        Deletes the key's default value.\n"
         "\n"
         "  /va        Deletes every value of the key (its subkeys stay).\n"
         "\n"
         "  /f         Deletes without asking.\n"
         "\n"
         "  Without /v, /ve and /va the key goes, with everything below it.\n"
         "\n"
         "Examples:\n"
         "\n"
         "  REG DELETE HKLM\\SOFTWARE\\Probe /v Paths\n"
         "    Deletes the value Paths of the key HKLM\\SOFTWARE\\Probe\n"
         "\n"
         "  REG DELETE HKLM\\SOFTWARE\\Probe /f\n"
         "    Deletes the key HKLM\\SOFTWARE\\Probe and all below it without asking\n";
}

std::string Export() {
  return std::string(
             "\n"
             "REG EXPORT KeyName FileName [/y]\n"
             "\n") +
         kKeyName +
         "\n"
         "  FileName   The file to write, a registry file as regedit writes it\n"
         "             (UTF-16 with a byte order mark). A path on the machine when\n"
         "             it begins with a drive letter (C:\\Backup\\keldrim.reg), else a\n"
         "             host path from the shell's directory (./keldrim.reg).\n"
         "\n"
         "  /y         Overwrites an existing file without asking.\n"
         "\n"
         "Examples:\n"
         "\n"
         "  REG EXPORT HKLM\\SOFTWARE\\KELDRIM keldrim.reg\n"
         "    Writes the key HKLM\\SOFTWARE\\KELDRIM and all below it to keldrim.reg\n"
         "    in the shell's directory\n";
}

std::string Import() {
  return "\n"
         "REG IMPORT FileName\n"
         "\n"
         "  FileName   The registry file to apply (REGEDIT4, or Windows Registry\n"
         "             Editor Version 5.00 in UTF-16): a path on the machine (C:\\...),\n"
         "             else a host path from the shell's directory. Either all of it\n"
         "             is applied or, on a fault, nothing.\n"
         "\n"
         "Examples:\n"
         "\n"
         "  REG IMPORT keldrim.reg\n"
         "    Applies the keys and values of keldrim.reg to the registry\n";
}

std::string Save() {
  return std::string(
             "\n"
             "REG SAVE KeyName FileName [/y]\n"
             "\n") +
         kKeyName +
         "\n"
         "  FileName   The hive file to write: a path on the machine (C:\\...), else\n"
         "             a host path from the shell's directory.\n"
         "\n"
         "  /y         Overwrites an existing file without asking.\n"
         "\n"
         "  The account needs SeBackupPrivilege.\n"
         "\n"
         "Examples:\n"
         "\n"
         "  REG SAVE HKLM\\SOFTWARE\\KELDRIM C:\\Temp\\keldrim.hiv\n"
         "    Saves the key HKLM\\SOFTWARE\\KELDRIM and all below it as a hive file\n";
}

std::string Restore() {
  return std::string(
             "\n"
             "REG RESTORE KeyName FileName\n"
             "\n") +
         kKeyName +
         "\n"
         "  FileName   The hive file to read over the key, as REG SAVE writes it: a\n"
         "             path on the machine (C:\\...), else a host path from the shell's\n"
         "             directory.\n"
         "\n"
         "  The account needs SeRestorePrivilege.\n"
         "\n"
         "Examples:\n"
         "\n"
         "  REG RESTORE HKLM\\SOFTWARE\\KELDRIM C:\\Temp\\keldrim.hiv\n"
         "    Replaces the key HKLM\\SOFTWARE\\KELDRIM with the contents of the hive file\n";
}

}  // namespace

std::optional<std::string> RegHelp(const std::string& verb) {
  static const std::map<std::string, std::string (*)()> texts = {
      {"", Overview},      {"query", Query}, {"add", Add},   {"delete", Delete},
      {"export", Export},  {"import", Import}, {"save", Save}, {"restore", Restore}};
  auto found = texts.find(verb);
  if (found == texts.end()) return std::nullopt;
  return found->second();
}

}  // namespace zentris::help
