#include "sc_output.h"

#include <cstdio>
#include <string>

#include "common/json_text.h"
#include "platform/text.h"

namespace sc {
namespace {

using namespace platform;

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// "        TYPE               : ", the label padded as sc.exe pads it.
std::string Label(std::string_view label) {
  std::string line = "        " + std::string(label);
  line.resize(8 + 19, ' ');
  return line + ": ";
}

std::string TypeText(std::uint32_t type) {
  std::string text = Hex(type) + "  ";
  switch (type & ~kServiceInteractiveProcess) {
    case kServiceKernelDriver:
      text += "KERNEL_DRIVER";
      break;
    case kServiceFileSystemDriver:
      text += "FILE_SYSTEM_DRIVER";
      break;
    case kServiceWin32OwnProcess:
      text += "WIN32_OWN_PROCESS";
      break;
    case kServiceWin32ShareProcess:
      text += "WIN32_SHARE_PROCESS";
      break;
    default:
      text += "UNKNOWN";
  }
  if (type & kServiceInteractiveProcess) text += "  (interactive)";
  return text;
}

std::string StateText(std::uint32_t state) {
  static const char* const names[] = {"STOPPED",          "START_PENDING", "STOP_PENDING", "RUNNING",
                                      "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
  std::string text = std::to_string(state) + "  ";
  return text + (state >= 1 && state <= 7 ? names[state - 1] : "UNKNOWN");
}

std::string AcceptedText(std::uint32_t accepted) {
  std::string text = "(";
  text += accepted & kServiceAcceptStop ? "STOPPABLE" : "NOT_STOPPABLE";
  text += accepted & kServiceAcceptPauseContinue ? ", PAUSABLE" : ", NOT_PAUSABLE";
  text += accepted & kServiceAcceptShutdown ? ", ACCEPTS_SHUTDOWN)" : ", IGNORES_SHUTDOWN)";
  return text;
}

std::string Code(std::uint32_t code) { return std::to_string(code) + "  (0x" + Hex(code) + ")"; }

std::string Numbered(std::uint32_t value, std::initializer_list<const char*> names) {
  std::string text = std::to_string(value) + "   ";
  return text + (value < names.size() ? names.begin()[value] : "UNKNOWN");
}

const char* StatusText(Status status) {
  switch (status) {
    case kFileNotFound:
      return "The system cannot find the file specified.";
    case kPathNotFound:
      return "The system cannot find the path specified.";
    case kAccessDenied:
      return "Access is denied.";
    case kInvalidHandle:
      return "The handle is invalid.";
    case kNotEnoughMemory:
      return "Not enough memory resources are available to process this command.";
    case kInvalidParameter:
      return "The parameter is incorrect.";
    case kInsufficientBuffer:
      return "The data area passed to a system call is too small.";
    case kInvalidName:
      return "The filename, directory name, or volume label syntax is incorrect.";
    case kBadExeFormat:
      return "The specified program is not a valid Win32 application.";
    case kBadNetPath:
      return "The network path was not found.";
    case kRegistryCorrupt:
      return "The configuration registry database is corrupt.";
    case kRegistryIoFailed:
      return "An I/O operation initiated by the registry failed unrecoverably. The registry could "
             "not read in, or write out, or flush, one of the files that contain the system's image "
             "of the registry.";
    case kInvalidServiceControl:
      return "The requested control is not valid for this service.";
    case kServiceRequestTimeout:
      return "The service did not respond to the start or control request in a timely fashion.";
    case kServiceAlreadyRunning:
      return "An instance of the service is already running.";
    case kServiceDisabled:
      return "The service cannot be started, either because it is disabled or because it has no "
             "enabled devices associated with it.";
    case kServiceDoesNotExist:
      return "The specified service does not exist as an installed service.";
    case kServiceCannotAcceptControl:
      return "The service cannot accept control messages at this time.";
    case kServiceNotActive:
      return "The service has not been started.";
    case kFailedServiceControllerConnect:
      return "The service process could not connect to the service controller.";
    case kDatabaseDoesNotExist:
      return "The database specified does not exist.";
    case kServiceSpecificError:
      return "The service has returned a service-specific error code.";
    case kProcessAborted:
      return "The process terminated unexpectedly.";
    case kServiceMarkedForDelete:
      return "The specified service has been marked for deletion.";
    case kServiceExists:
      return "The specified service already exists.";
    case kDuplicateServiceName:
      return "The name is already in use as either a service name or a service display name.";
    default:
      return "Unknown error.";
  }
}

}  // namespace

void PrintStatus(std::ostream& out, std::u16string_view name, const ServiceStatusProcess& full, bool extended,
                 std::optional<std::u16string_view> displayName) {
  const ServiceStatus& status = full.status;
  out << "\nSERVICE_NAME: " << WideToUtf8(name) << "\n";
  if (displayName) out << "DISPLAY_NAME: " << WideToUtf8(*displayName) << "\n";
  out << Label("TYPE") << TypeText(status.serviceType) << "\n";
  out << Label("STATE") << StateText(status.currentState) << "\n";
  if (status.currentState != kServiceStopped) {
    out << std::string(32, ' ') << AcceptedText(status.controlsAccepted) << "\n";
  }
  out << Label("WIN32_EXIT_CODE") << Code(status.win32ExitCode) << "\n";
  out << Label("SERVICE_EXIT_CODE") << Code(status.serviceSpecificExitCode) << "\n";
  out << Label("CHECKPOINT") << "0x" << Hex(status.checkPoint) << "\n";
  out << Label("WAIT_HINT") << "0x" << Hex(status.waitHint) << "\n";
  if (extended) {
    out << Label("PID") << full.processId << "\n";
    out << Label("FLAGS") << (full.serviceFlags & kServiceRunsInSystemProcess ? "RUNS_IN_SYSTEM_PROCESS" : "")
        << "\n";
  }
}

std::string StatusJson(std::u16string_view name, const ServiceStatusProcess& full,
                       std::optional<std::u16string_view> displayName) {
  const ServiceStatus& status = full.status;
  std::string state = StateText(status.currentState);
  std::string type = TypeText(status.serviceType);
  std::string out = "{\"name\": " + zentris::json::String(WideToUtf8(name));
  if (displayName) out += ", \"displayName\": " + zentris::json::String(WideToUtf8(*displayName));
  out += ", \"type\": " + std::to_string(status.serviceType) +
         ", \"typeName\": " + zentris::json::String(type.substr(type.find("  ") + 2)) +
         ", \"state\": " + std::to_string(status.currentState) +
         ", \"stateName\": " + zentris::json::String(state.substr(state.find("  ") + 2)) +
         ", \"win32ExitCode\": " + std::to_string(status.win32ExitCode) +
         ", \"serviceExitCode\": " + std::to_string(status.serviceSpecificExitCode) +
         ", \"pid\": " + std::to_string(full.processId) + "}";
  return out;
}

void PrintConfig(std::ostream& out, std::u16string_view name, const ServiceConfig& config) {
  PrintSuccess(out, "QueryServiceConfig");
  out << "\nSERVICE_NAME: " << WideToUtf8(name) << "\n";
  out << Label("TYPE") << TypeText(config.serviceType) << "\n";
  out << Label("START_TYPE") << Numbered(config.startType, {"BOOT_START", "SYSTEM_START", "AUTO_START",
                                                             "DEMAND_START", "DISABLED"})
      << "\n";
  out << Label("ERROR_CONTROL") << Numbered(config.errorControl, {"IGNORE", "NORMAL", "SEVERE", "CRITICAL"})
      << "\n";
  out << Label("BINARY_PATH_NAME") << WideToUtf8(config.binaryPathName) << "\n";
  out << Label("LOAD_ORDER_GROUP") << WideToUtf8(config.loadOrderGroup) << "\n";
  out << Label("TAG") << config.tagId << "\n";
  out << Label("DISPLAY_NAME") << WideToUtf8(config.displayName) << "\n";
  // One line per dependency, the later ones under the first.
  std::string_view label = "DEPENDENCIES";
  std::u16string_view rest = config.dependencies;
  do {
    auto end = rest.find(u'\0');
    out << Label(label) << WideToUtf8(rest.substr(0, end)) << "\n";
    rest = end == rest.npos ? std::u16string_view() : rest.substr(end + 1);
    label = "";
  } while (!rest.empty());
  out << Label("SERVICE_START_NAME") << WideToUtf8(config.serviceStartName) << "\n";
}

void PrintFailure(std::ostream& out, std::string_view call, Status status) {
  out << "[SC] " << call << " FAILED " << status << ":\n\n" << StatusText(status) << "\n\n";
}

int FailureExitStatus(Status status) {
  int lowByte = static_cast<int>(status & 0xFF);
  return lowByte ? lowByte : 1;
}

void PrintSuccess(std::ostream& out, std::string_view call) { out << "[SC] " << call << " SUCCESS\n"; }

}  // namespace sc
