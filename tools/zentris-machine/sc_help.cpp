// sc /? and sc VERB /?: the usage of each verb, in sc.exe's layout
// (DESCRIPTION, USAGE, then the options).
#include <map>

#include "windows_help.h"

namespace zentris::help {
namespace {

std::string Verb(const char* description, const char* usage, const char* more = "") {
  return std::string("DESCRIPTION:\n") + description + "USAGE:\n        " + usage + "\n" + more;
}

std::string Overview() {
  return "DESCRIPTION:\n"
         "        SC talks to the service control manager of the machine and to\n"
         "        its services.\n"
         "USAGE:\n"
         "        sc [command] [service name] <option1> <option2>...\n"
         "\n"
         "        \"sc [command] /?\" gives the usage of one command.\n"
         "        Commands:\n"
         "          query-----------Shows the status of a service.\n"
         "          queryex---------Shows the status of a service with its process id\n"
         "                          and flags.\n"
         "          qc--------------Shows the configuration of a service.\n"
         "          start-----------Starts a service.\n"
         "          stop------------Sends a service the stop control.\n"
         "          create----------Creates a service (its key in the registry).\n"
         "          delete----------Deletes a service, at once or once it has stopped\n"
         "                          and its last handle is closed.\n"
         "\n"
         "        Exit status: 0 when the call succeeded; when it failed, as sc.exe,\n"
         "        its Win32 error number (printed with the failure), of which the\n"
         "        shell sees the low byte (1060 shows as 36); 2 for a usage error.\n";
}

std::string Query() {
  return Verb("        Shows the status of a service: its type, state, the controls it\n"
              "        accepts, its exit codes, checkpoint and wait hint. Without a\n"
              "        name, the status of each service with its display name: of\n"
              "        type= service (the default), driver or all, and of state= all\n"
              "        (the default), active or inactive.\n",
              "sc query [service name]  or  sc query [type= service|driver|all] [state= active|inactive|all]");
}

std::string QueryEx() {
  return Verb("        Shows the status of a service as sc query does, with the id of\n"
              "        its process and its flags.\n",
              "sc queryex [service name]");
}

std::string Qc() {
  return Verb("        Shows the configuration of a service: type, start type, error\n"
              "        control, image path, display name and account.\n",
              "sc qc [service name]");
}

std::string Start() {
  return Verb("        Starts a service; the arguments after its name are passed to\n"
              "        the service's main function. Shows the status after the start.\n",
              "sc start [service name] <arg1> <arg2>...");
}

std::string Stop() {
  return Verb("        Sends a service the stop control and shows the status it\n"
              "        reports.\n",
              "sc stop [service name]");
}

std::string Create() {
  return Verb("        Creates a service: its key under\n"
              "        HKLM\\SYSTEM\\CurrentControlSet\\Services in the registry.\n",
              "sc create [service name] [binPath= ] <option1> <option2>...",
              "\n"
              "OPTIONS:\n"
              "NOTE: The name of an option ends with its equal sign, and a blank\n"
              "      stands between the equal sign and the value.\n"
              " binPath= <the command line of the service's program>\n"
              " type= <own|share>\n"
              "       (own when not given)\n"
              " start= <boot|system|auto|demand|disabled>\n"
              "       (demand when not given)\n"
              " error= <normal|severe|critical|ignore>\n"
              "       (normal when not given)\n"
              " DisplayName= <the name shown for the service>\n");
}

std::string Delete() {
  return Verb("        Deletes a service. One that runs, or that a program still has a\n"
              "        handle to, is marked for deletion and goes once it has stopped\n"
              "        and the last handle is closed.\n",
              "sc delete [service name]");
}

}  // namespace

std::optional<std::string> ScHelp(const std::string& verb) {
  static const std::map<std::string, std::string (*)()> texts = {
      {"", Overview},  {"query", Query},   {"queryex", QueryEx}, {"qc", Qc},
      {"start", Start}, {"stop", Stop},     {"create", Create},   {"delete", Delete}};
  std::string lower;
  for (char c : verb) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  auto found = texts.find(lower);
  if (found == texts.end()) return std::nullopt;
  return found->second();
}

}  // namespace zentris::help
