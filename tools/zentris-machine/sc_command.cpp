// sc: the service commands of sc.exe on the machine, with its syntax
// ("option= value", the blank after the "=" included) and its output.
// Exit status 0 on success and, as sc.exe's, the Win32 error number of a
// failed call, of which a Linux parent sees the low byte (1060 shows as 36;
// one whose low byte is 0 exits with 1). A usage error is one too:
// ERROR_INVALID_COMMAND_LINE (1639, seen as 103), so that it is never taken
// for ERROR_FILE_NOT_FOUND (2). Wine's sc.exe exits with 1 for every failure.
// Verbs and option words are taken in any letter case, as sc.exe takes them.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/command_table.h"
#include "platform/services.h"
#include "platform/text.h"
#include "sc_enumeration.h"
#include "sc_output.h"
#include "toolkit/registry/service_handle.h"
#include "windows_help.h"

namespace {

using platform::EqualsIgnoreCase;
using platform::Utf8ToWide;
using setup::ServiceHandle;

constexpr platform::Status kInvalidCommandLine = 1639;  // ERROR_INVALID_COMMAND_LINE

constexpr const char* kUsageText =
    "usage: zentris-machine sc query|queryex|qc|start|stop|delete NAME   (sc /? for more)\n"
    "       zentris-machine sc query|queryex [type= service|driver|all] [state= active|inactive|all]\n"
    "       zentris-machine sc query|queryex ... --json   (one JSON document: {\"services\": [...]})\n"
    "                                  (without a name: the services, in every state unless state= says)\n"
    "       zentris-machine sc start NAME [ARGUMENT ...]\n"
    "       zentris-machine sc create NAME binPath= PATH [DisplayName= TEXT] [type= own|share]\n"
    "                                  [start= boot|system|auto|demand|disabled]\n"
    "                                  [error= normal|severe|critical|ignore]\n";

// The bad word named, then the usage.
int Usage(const std::string& why) {
  std::cerr << "sc: " << why << "\n" << kUsageText;
  return sc::FailureExitStatus(kInvalidCommandLine);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

int Failed(std::string_view call) {
  platform::Status status = platform::GetLastError();
  sc::PrintFailure(std::cout, call, status);
  return sc::FailureExitStatus(status);
}

// Opens the manager and the service; prints the failure as sc.exe words it.
std::optional<ServiceHandle> OpenNamed(const std::u16string& name, std::uint32_t access,
                                       std::string_view openCall) {
  ServiceHandle manager(platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerConnect));
  if (!manager) {
    Failed("OpenSCManager");
    return std::nullopt;
  }
  platform::ScHandle service = platform::OpenService(manager.Get(), name, access);
  if (!service) {
    Failed(openCall);
    return std::nullopt;
  }
  return std::optional<ServiceHandle>(std::in_place, service);
}

int Query(const std::u16string& name, bool extended, bool json) {
  auto service = OpenNamed(name, platform::kServiceQueryStatus, "EnumQueryServicesStatus:OpenService");
  if (!service) return sc::FailureExitStatus(platform::GetLastError());
  platform::ServiceStatusProcess status;
  if (!platform::QueryServiceStatusEx(service->Get(), &status)) return Failed("QueryServiceStatusEx");
  if (json) {
    std::cout << "{\"services\": [" << sc::StatusJson(name, status) << "]}\n";
  } else {
    sc::PrintStatus(std::cout, name, status, extended);
  }
  return 0;
}

int QueryConfig(const std::u16string& name) {
  auto service = OpenNamed(name, platform::kServiceQueryConfig, "OpenService");
  if (!service) return sc::FailureExitStatus(platform::GetLastError());
  platform::ServiceConfig config;
  if (!platform::QueryServiceConfig(service->Get(), &config)) return Failed("QueryServiceConfig");
  sc::PrintConfig(std::cout, name, config);
  return 0;
}

int Start(const std::u16string& name, const std::vector<std::u16string>& arguments) {
  auto service = OpenNamed(name, platform::kServiceStart | platform::kServiceQueryStatus, "OpenService");
  if (!service) return sc::FailureExitStatus(platform::GetLastError());
  if (!platform::StartService(service->Get(), arguments)) return Failed("StartService");
  platform::ServiceStatusProcess status;
  if (!platform::QueryServiceStatusEx(service->Get(), &status)) return Failed("QueryServiceStatusEx");
  sc::PrintStatus(std::cout, name, status, true);
  return 0;
}

int Stop(const std::u16string& name) {
  auto service = OpenNamed(name, platform::kServiceStop, "OpenService");
  if (!service) return sc::FailureExitStatus(platform::GetLastError());
  platform::ServiceStatusProcess status;
  if (!platform::ControlService(service->Get(), platform::kServiceControlStop, &status.status)) {
    return Failed("ControlService");
  }
  sc::PrintStatus(std::cout, name, status, false);
  return 0;
}

int Delete(const std::u16string& name) {
  auto service = OpenNamed(name, platform::kServiceDeleteRight, "OpenService");
  if (!service) return sc::FailureExitStatus(platform::GetLastError());
  if (!platform::DeleteService(service->Get())) return Failed("DeleteService");
  sc::PrintSuccess(std::cout, "DeleteService");
  return 0;
}

std::optional<std::uint32_t> Lookup(const std::string& word,
                                    std::initializer_list<std::pair<const char*, std::uint32_t>> table) {
  for (const auto& [text, value] : table) {
    if (EqualsIgnoreCase(Utf8ToWide(word), Utf8ToWide(text))) return value;
  }
  return std::nullopt;
}

int Create(const std::u16string& name, const std::vector<std::string>& options) {
  std::optional<std::u16string> binPath;
  std::optional<std::u16string> displayName;
  std::optional<std::uint32_t> type = platform::kServiceWin32OwnProcess;
  std::optional<std::uint32_t> start = platform::kServiceDemandStart;
  std::optional<std::uint32_t> error = platform::kServiceErrorNormal;
  // Each option is a word ending in "=" and the value after it.
  static const char16_t* const kOptions[] = {u"binPath=", u"DisplayName=", u"type=", u"start=", u"error="};
  for (std::size_t i = 0; i < options.size(); i += 2) {
    std::u16string option = Utf8ToWide(options[i]);
    if (std::none_of(std::begin(kOptions), std::end(kOptions),
                     [&](const char16_t* known) { return EqualsIgnoreCase(option, known); })) {
      return Usage("create does not take '" + options[i] + "' (binPath=, DisplayName=, type=, start=, error=)");
    }
    if (i + 1 >= options.size()) return Usage("'" + options[i] + "' needs a value after a blank");
    const std::string& value = options[i + 1];
    if (EqualsIgnoreCase(option, u"binPath=")) {
      binPath = Utf8ToWide(value);
    } else if (EqualsIgnoreCase(option, u"DisplayName=")) {
      displayName = Utf8ToWide(value);
    } else if (EqualsIgnoreCase(option, u"type=")) {
      type = Lookup(value, {{"own", platform::kServiceWin32OwnProcess},
                            {"share", platform::kServiceWin32ShareProcess}});
    } else if (EqualsIgnoreCase(option, u"start=")) {
      start = Lookup(value, {{"boot", platform::kServiceBootStart},
                             {"system", platform::kServiceSystemStart},
                             {"auto", platform::kServiceAutoStart},
                             {"demand", platform::kServiceDemandStart},
                             {"disabled", platform::kServiceDisabledStart}});
    } else if (EqualsIgnoreCase(option, u"error=")) {
      error = Lookup(value, {{"normal", platform::kServiceErrorNormal},
                             {"severe", platform::kServiceErrorSevere},
                             {"critical", platform::kServiceErrorCritical},
                             {"ignore", platform::kServiceErrorIgnore}});
    }
    if (!type || !start || !error) return Usage("'" + value + "' is no value of " + options[i]);
  }
  if (!binPath) return Usage("create needs binPath= PATH");
  ServiceHandle manager(platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerCreateService));
  if (!manager) return Failed("OpenSCManager");
  std::optional<std::u16string_view> display;
  if (displayName) display = *displayName;
  ServiceHandle service(platform::CreateService(manager.Get(), name, display, platform::kServiceAllAccess, *type,
                                                *start, *error, *binPath));
  if (!service) return Failed("CreateService");
  sc::PrintSuccess(std::cout, "CreateService");
  return 0;
}

int RunSc(const std::vector<std::string>& given) {
  // --json, a word of this tool and not of sc.exe, as the last word of a query.
  std::vector<std::string> args = given;
  bool json = args.size() > 1 && args.back() == "--json";
  if (json) args.pop_back();
  if (args.empty()) return Usage("a verb is needed");
  const std::string verb = Lower(args[0]);
  static const char* const kVerbs[] = {"query", "queryex", "qc", "start", "stop", "delete", "create"};
  if (std::find(std::begin(kVerbs), std::end(kVerbs), verb) == std::end(kVerbs)) {
    return Usage("unknown verb '" + args[0] + "' (query, queryex, qc, start, stop, delete, create)");
  }
  if (json && verb != "query" && verb != "queryex") return Usage("--json is for query and queryex");
  if ((verb == "query" || verb == "queryex") && (args.size() == 1 || sc::IsEnumerationOption(args[1]))) {
    std::vector<std::string> options(args.begin() + 1, args.end());
    auto filter = sc::ParseEnumeration(options);
    if (!filter) {
      std::string given;
      for (const auto& word : options) given += " " + word;
      return Usage("'" + given.substr(1) + "': takes type= service|driver|all and state= active|inactive|all");
    }
    return sc::ListServices(*filter, verb == "queryex", json);
  }
  if (args.size() < 2) return Usage(verb + " needs a service name");
  std::u16string name = Utf8ToWide(args[1]);
  std::vector<std::string> rest(args.begin() + 2, args.end());
  if (verb == "create") return Create(name, rest);
  if (verb == "start") {
    std::vector<std::u16string> arguments;
    for (const auto& argument : rest) arguments.push_back(Utf8ToWide(argument));
    return Start(name, arguments);
  }
  if (!rest.empty()) return Usage("unexpected '" + rest.front() + "' after " + verb + " " + args[1]);
  if (verb == "query") return Query(name, false, json);
  if (verb == "queryex") return Query(name, true, json);
  if (verb == "qc") return QueryConfig(name);
  if (verb == "stop") return Stop(name);
  return Delete(name);
}

// sc /?, and sc VERB /? for each verb.
std::optional<std::string> Help(const std::vector<std::string>& args) {
  if (!args.empty() && zentris::help::IsHelpWord(args[0])) return zentris::help::ScHelp("");
  if (args.empty() || !zentris::help::AsksForHelp({args.begin() + 1, args.end()})) return std::nullopt;
  return zentris::help::ScHelp(args[0]);
}

const zentris::RawCommandRegistration registration{
    "sc", "Queries and controls services, as sc.exe (sc /? for its usage)", RunSc, Help};

}  // namespace
