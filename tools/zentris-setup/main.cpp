// zentris-setup: the setup host. Loads a setup library, hands it the
// parameter text, prints every message it passes to the host, and exits with
// the status.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/arguments.h"
#include "common/connector_catalogs.h"
#include "common/file_argument.h"
#include "common/interrupted_restores.h"
#include "common/machine_presence.h"
#include "copy_progress.h"
#include "host_options.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "preview.h"
#include "setup_library.h"
#include "setup_log_watch.h"
#include "status_text.h"
#include "toolkit/setup/param_list.h"
#include "verify_command.h"

namespace {

constexpr int kUsageExit = 2;

// Where the host messages go: standard error when standard output holds a
// JSON document (--preview --json).
std::ostream* hostMessages = &std::cout;
// A progress line kept up to date on the terminal is cleared before a
// message, which it then follows.
std::atomic<bool> progressOnTerminal{false};

extern "C" void PrintHostMessage(std::int32_t, std::int32_t, const char* text) {
  // The library's 8-bit text is in the default locale: Latin-1 byte values.
  std::u16string wide;
  for (const char* p = text; p && *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
  if (progressOnTerminal) std::cerr << "\r\033[K" << std::flush;
  *hostMessages << platform::WideToUtf8(wide) << "\n" << std::flush;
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

// A parameter list is lines of NAME=VALUE: a megabyte is far more than any
// holds. An input without end (/dev/zero) is refused at that size rather
// than read until the memory runs out.
constexpr std::size_t kMaxParameterFile = 1 << 20;

// The text of `in` if it ends within kMaxParameterFile bytes.
std::optional<std::string> ReadAtMost(std::istream& in, bool& tooLarge) {
  std::string text;
  char buffer[64 * 1024];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxParameterFile) {
      tooLarge = true;
      return std::nullopt;
    }
  }
  if (in.bad()) return std::nullopt;
  return text;
}

std::optional<std::string> ReadParameterFile(const std::string& name, bool& tooLarge) {
  if (name == "-") return ReadAtMost(std::cin, tooLarge);
  std::string problem;
  auto host = zentris::HostPathOf(name, problem);
  if (!host) return std::nullopt;
  // A directory opens as a stream on Linux and fails only when read, by
  // throwing out of the stream buffer.
  std::error_code error;
  if (std::filesystem::is_directory(*host, error)) return std::nullopt;
  std::ifstream in(*host, std::ios::binary);
  if (!in) return std::nullopt;
  try {
    return ReadAtMost(in, tooLarge);
  } catch (const std::ios_base::failure&) {
    return std::nullopt;
  }
}

int ShowParameters(const zentris::HostOptions& options) {
  const setup::ConnectorCatalog* catalog = zentris::FindCatalog(options.library);
  if (!catalog) {
    std::cerr << "zentris-setup: params: no table of parameters for '" << options.library
              << "' (quillex_setup, tavrix_setup)\n";
    return kUsageExit;
  }
  std::cout << (options.json ? zentris::CatalogJson(*catalog) : zentris::CatalogText(*catalog));
  return 0;
}

// A library of this product does nothing unless Options holds its word; the
// run goes on all the same, as the library decides.
void WarnWhenNotSelected(const std::string& library, const std::string& parameterText) {
  const setup::ConnectorCatalog* catalog = zentris::FindCatalog(library);
  if (!catalog) return;
  setup::ParamList list;
  list.Parse(platform::AnsiToWide(parameterText));
  if (list.Value(u"Options").find(catalog->componentWord) != std::u16string::npos) return;
  std::cerr << "zentris-setup: Options does not hold " << platform::WideToUtf8(std::u16string(catalog->componentWord))
            << ", so " << catalog->library << " does nothing (its parameters: zentris-setup params " << catalog->library
            << ")\n";
}

}  // namespace

int main(int argc, char** argv) {
  zentris::HostOptions options;
  if (auto exit = zentris::ParseHostOptions(zentris::Utf8Arguments(argc, argv), options)) return *exit;
  if (options.showParameters) return ShowParameters(options);

  if (options.verify && options.preview) {
    std::cerr << "zentris-setup: verify changes nothing: --preview does not go with it\n";
    return kUsageExit;
  }
  auto use = options.preview || options.verify ? zentris::MachineUse::kReads : zentris::MachineUse::kChanges;
  if (auto exit = zentris::CheckMachinePresence("zentris-setup", use)) return *exit;
  if (auto exit = zentris::FinishInterruptedRestores("zentris-setup")) return *exit;
  if (auto error = platform::PrepareMachine()) {
    std::cerr << "zentris-setup: cannot use the machine " << platform::MachineName() << ": " << *error << "\n";
    return kUsageExit;
  }
  // A parameter file on the machine (C:\...) is read once the machine is there.
  std::string text;
  for (const auto& name : options.parameterFiles) {
    bool tooLarge = false;
    auto file = ReadParameterFile(name, tooLarge);
    if (!file) {
      if (tooLarge) {
        std::cerr << "zentris-setup: the parameter file " << name << " holds more than "
                  << kMaxParameterFile / (1 << 20) << " MB, more than any parameter list\n";
      } else {
        std::cerr << "zentris-setup: cannot read the parameter file " << name << "\n";
      }
      return kUsageExit;
    }
    // The libraries keep a carriage return as the end of its value, as a
    // Windows host's text would have it; a file written on Windows rarely means that.
    if (file->find("\r\n") != std::string::npos) {
      std::cerr << "zentris-setup: the parameter file " << name
                << " has CR LF line ends: each value keeps its carriage return (convert it with dos2unix)\n";
    }
    text += *file;
  }
  // Arguments arrive as UTF-8; the library reads the machine's ANSI code page.
  for (const auto& assignment : options.assignments) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += platform::WideToAnsi(platform::Utf8ToWide(assignment));
  }

  if (options.verify) return zentris::RunVerify(options, text);

  std::string reason;
  auto loaded = zentris::SetupLibrary::Load(options.library, argv[0], reason);
  if (!loaded) {
    std::cerr << "zentris-setup: " << reason << "\n";
    return kUsageExit;
  }
  auto entryPoint = loaded->Entry(options.entryPoint.c_str(), reason);
  if (!entryPoint) {
    std::cerr << "zentris-setup: " << reason << "\n";
    return kUsageExit;
  }
  // The run itself; with --verbose it also prints the lines it wrote to its
  // setup log, on whichever machine it ran (a preview's copy is gone after).
  WarnWhenNotSelected(options.library, text);
  auto call = [&] {
    zentris::SetupLogWatch log(text);
    std::int32_t result;
    {
      std::optional<zentris::CopyProgress> progress;
      bool terminal = zentris::StandardErrorIsTerminal();
      if (!options.quiet) progress.emplace(text, options.library, options.entryMask, std::cerr, terminal);
      progressOnTerminal = !options.quiet && terminal;
      result = entryPoint(text.c_str(), options.withCallback ? PrintHostMessage : nullptr, options.context);
      std::cout << std::flush;
    }
    progressOnTerminal = false;
    log.ReadAppended();
    if (options.verbose) log.PrintAppended(std::cerr);
    log.PrintErrorSummary(std::cerr, result != 0);
    return result;
  };
  std::int32_t status;
  if (options.preview) {
    auto view = options.previewJson      ? zentris::PreviewView::kJson
                : options.previewSummary ? zentris::PreviewView::kSummary
                                         : zentris::PreviewView::kChanges;
    if (options.previewJson) hostMessages = &std::cerr;
    auto previewed = zentris::RunPreview(call, std::cout, view);
    if (!previewed) return kUsageExit;
    status = *previewed;
  } else {
    status = call();
  }
  std::cout << std::flush;
  if (status != 0) std::cerr << "zentris-setup: status " << zentris::StatusMeaning(status) << "\n";
  return ExitCodeFor(status);
}
