#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "szdd_anchors.h"

namespace zentris::anchors {

std::string MscompressPath() {
  for (const char* path : {"/usr/bin/mscompress", "/usr/local/bin/mscompress"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

std::optional<std::vector<std::uint8_t>> Mscompress(std::span<const std::uint8_t> bytes,
                                                    const std::string& workDirectory) {
  std::string program = MscompressPath();
  if (program.empty()) return std::nullopt;
  // mscompress writes NAME_ beside NAME.
  std::string input = workDirectory + "/input.bin";
  std::string output = input + "_";
  std::filesystem::remove(output);
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return std::nullopt;
  }
  pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    execl(program.c_str(), program.c_str(), input.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::ifstream in(output, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> compressed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(input);
  std::filesystem::remove(output);
  return compressed;
}

bool MscompressFiles(const std::vector<std::string>& paths) {
  std::string program = MscompressPath();
  if (program.empty()) return false;
  std::vector<char*> argv = {program.data()};
  std::vector<std::string> names = paths;  // execv takes writable strings
  for (std::string& name : names) argv.push_back(name.data());
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zentris::anchors
