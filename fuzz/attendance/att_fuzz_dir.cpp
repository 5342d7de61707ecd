#include "att_fuzz_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#if defined(OVX_HAVE_ANDROID_LOG)
#include <android/log.h>
#endif

#include "runtime/log.h"

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace ovx::fuzz {

namespace {

std::string* gDir = nullptr;

void removeDir() {
  if (gDir == nullptr) return;
  std::error_code ec;
  std::filesystem::remove_all(*gDir, ec);
}

// Memory-backed when the machine has it: a run makes and drops a dozen
// files, which a disk-backed folder turns into waits.
std::filesystem::path scratchBase() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

}  // namespace

const std::string& scratchDir() {
  if (gDir == nullptr) {
    std::string tmpl = (scratchBase() / "ovx_attfuzz_XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (::mkdtemp(buf.data()) == nullptr) std::abort();
    gDir = new std::string(std::string(buf.data()) + "/");
    std::atexit(removeDir);
    // Above every level: the engine's lines never reach standard error.
    setLogLevel(static_cast<LogLevel>(8));
#if defined(OVX_HAVE_ANDROID_LOG)
    __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
#endif
  }
  return *gDir;
}

std::string putFile(const std::string& name, const uint8_t* data, size_t n) {
  const std::string path = scratchDir() + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, data + done, n - done);
    if (w <= 0) std::abort();
    done += static_cast<size_t>(w);
  }
  ::close(fd);
  return path;
}

}  // namespace ovx::fuzz
