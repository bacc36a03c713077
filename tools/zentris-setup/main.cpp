// zentris-setup: the setup host. Loads a setup library, hands it the
// parameter text, prints every message it passes to the host, and exits with
// the status.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/arguments.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "preview.h"
#include "setup_library.h"

namespace {

constexpr int kUsageExit = 2;

void PrintUsage() {
  std::cerr << "usage: zentris-setup [--machine DIR] [--no-callback] [--context N] [--preview]\n"
               "                     install|upgrade|remove LIBRARY [--params FILE|-] [NAME=VALUE ...]\n";
}

[[noreturn]] void UsageError(const std::string& why) {
  std::cerr << "zentris-setup: " << why << "\n";
  PrintUsage();
  std::exit(kUsageExit);
}

extern "C" void PrintHostMessage(std::int32_t, std::int32_t, const char* text) {
  // The library's 8-bit text is in the default locale: Latin-1 byte values.
  std::u16string wide;
  for (const char* p = text; p && *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
  std::cout << platform::WideToUtf8(wide) << "\n" << std::flush;
}

int ExitCodeFor(std::int32_t status) {
  switch (status) {
    case 0: return 0;
    case -7: return 7;
    case -9: return 9;
    case -12: return 12;
    default: return 1;
  }
}

std::optional<std::string> ReadParameterFile(const std::string& name) {
  if (name == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = zentris::Utf8Arguments(argc, argv);
  std::size_t i = 0;
  bool withCallback = true;
  bool preview = false;  // run on a throwaway copy and show what would change
  std::int32_t context = 1;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--machine" && i + 1 < args.size()) {
      platform::SelectMachine(args[++i]);
    } else if (args[i] == "--preview") {
      preview = true;
    } else if (args[i] == "--no-callback") {
      withCallback = false;
    } else if (args[i] == "--context" && i + 1 < args.size()) {
      context = static_cast<std::int32_t>(std::strtol(args[++i].c_str(), nullptr, 10));
    } else if (args[i] == "--help") {
      PrintUsage();
      return 0;
    } else {
      UsageError("unknown option " + args[i]);
    }
  }
  if (i + 2 > args.size()) UsageError("an entry point and a library are needed");
  std::string entry = args[i++];
  const char* symbol = entry == "install" ? "Install" : entry == "upgrade" ? "Upgrade"
                       : entry == "remove"  ? "Remove" : nullptr;
  if (!symbol) UsageError("unknown entry point '" + entry + "' (install, upgrade or remove)");
  std::string library = args[i++];

  std::string text;
  std::vector<std::string> assignments;
  for (; i < args.size(); ++i) {
    if (args[i] == "--params" && i + 1 < args.size()) {
      auto file = ReadParameterFile(args[++i]);
      if (!file) UsageError("cannot read the parameter file " + args[i]);
      text += *file;
    } else if (args[i].find('=') != std::string::npos) {
      assignments.push_back(args[i]);
    } else {
      UsageError("expected NAME=VALUE, not '" + args[i] + "'");
    }
  }

  if (auto error = platform::PrepareMachine()) {
    std::cerr << "zentris-setup: cannot use the machine " << platform::MachineName() << ": "
              << *error << "\n";
    return kUsageExit;
  }
  // Arguments arrive as UTF-8; the library reads the machine's ANSI code page.
  for (const auto& assignment : assignments) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += platform::WideToAnsi(platform::Utf8ToWide(assignment));
  }

  std::string reason;
  auto loaded = zentris::SetupLibrary::Load(library, argv[0], reason);
  if (!loaded) {
    std::cerr << "zentris-setup: " << reason << "\n";
    return kUsageExit;
  }
  auto entryPoint = loaded->Entry(symbol, reason);
  if (!entryPoint) {
    std::cerr << "zentris-setup: " << reason << "\n";
    return kUsageExit;
  }
  auto call = [&] { return entryPoint(text.c_str(), withCallback ? PrintHostMessage : nullptr, context); };
  std::int32_t status;
  if (preview) {
    auto previewed = zentris::RunPreview(call, std::cout);
    if (!previewed) return kUsageExit;
    status = *previewed;
  } else {
    status = call();
  }
  std::cout << std::flush;
  return ExitCodeFor(status);
}
