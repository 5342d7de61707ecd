// Replays a fuzz target's seeds outside libFuzzer: an empty input first,
// then every regular file of each folder named on the command line (not
// their subfolders), each in an exact-size heap block as libFuzzer gives
// it, so that the sanitizers see any read past the input. A folder that
// does not exist is skipped; one that cannot be listed, or a file that
// cannot be read, fails the run. A fault in the target ends the process
// through the sanitizer (or the target's own check), which fails the run
// as well.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

void runOne(const std::vector<char>& bytes) {
  // Never a null pointer, even for no bytes: libFuzzer does not give one.
  const size_t n = bytes.size();
  std::unique_ptr<uint8_t[]> input(new uint8_t[n]);
  std::copy(bytes.begin(), bytes.end(), input.get());
  LLVMFuzzerTestOneInput(input.get(), n);
}

// The folder's regular files, sorted so that runs are repeatable.
bool listFiles(const fs::path& dir, std::vector<fs::path>* out) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) out->push_back(it->path());
  }
  if (ec) {
    std::fprintf(stderr, "cannot list %s: %s\n", dir.c_str(), ec.message().c_str());
    return false;
  }
  std::sort(out->begin(), out->end());
  return true;
}

bool readFile(const fs::path& path, std::vector<char>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  runOne({});
  size_t inputs = 1;
  int folders = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path dir(argv[i]);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    ++folders;
    std::vector<fs::path> files;
    if (!listFiles(dir, &files)) return 1;
    for (const fs::path& f : files) {
      std::vector<char> bytes;
      if (!readFile(f, &bytes)) {
        std::fprintf(stderr, "cannot read %s\n", f.c_str());
        return 1;
      }
      std::printf("%s (%zu bytes)\n", f.c_str(), bytes.size());
      std::fflush(stdout);
      runOne(bytes);
      ++inputs;
    }
  }
  std::printf("replayed %zu inputs from %d seed folders\n", inputs, folders);
  if (inputs == 1) std::printf("no seed files: only the empty input ran\n");
  return 0;
}
