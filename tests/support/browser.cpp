#include "support/browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ovx::test {

namespace fs = std::filesystem;

std::optional<std::string> findChromium() {
  if (const char* env = std::getenv("OVX_CHROMIUM"); env != nullptr && *env != 0) {
    if (::access(env, X_OK) == 0) return std::string(env);
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (const char* name : {"chromium", "chromium-browser"}) {
    std::size_t start = 0;
    while (start <= dirs.size()) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string candidate = dirs.substr(start, end - start) + "/" + name;
      if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
  }
  return std::nullopt;
}

RunResult runBounded(const std::vector<std::string>& args, int timeoutMs) {
  RunResult r;
  if (args.empty()) return r;
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) return r;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFd[1], 1);
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 2);
    ::close(pipeFd[0]);
    ::setpgid(0, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFd[1]);
  if (pid < 0) {
    ::close(pipeFd[0]);
    return r;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd p{pipeFd[0], POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    if (n <= 0) continue;
    ssize_t got = ::read(pipeFd[0], buf, sizeof buf);
    if (got <= 0) break;
    r.out.append(buf, static_cast<std::size_t>(got));
  }
  ::close(pipeFd[0]);
  // The output is complete; give the program the rest of the time to exit.
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t w = ::waitpid(pid, &r.status, WNOHANG);
    if (w == pid) {
      r.finished = true;
      break;
    }
    ::usleep(20000);
  }
  if (!r.finished) {
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &r.status, 0);
  }
  ::kill(-pid, SIGKILL);  // stray helper processes of the browser's group
  return r;
}

namespace {

std::vector<std::string> headlessArgs(const std::string& browser, const std::string& profile) {
  std::vector<std::string> a = {browser, "--headless", "--disable-gpu", "--disable-quic",
                                "--no-first-run", "--disable-background-networking",
                                "--disable-component-update", "--disable-sync",
                                "--user-data-dir=" + profile,
                                // No name resolves: the page is local, nothing else is fetched.
                                "--host-resolver-rules=MAP * ~NOTFOUND"};
  if (::geteuid() == 0) a.push_back("--no-sandbox");
  return a;
}

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

RenderedPage renderPage(const std::string& browser, const std::string& page, const std::string& png,
                        int width, int height, int timeoutMs) {
  RenderedPage out;
  const fs::path shot(png);
  const fs::path profile = shot.parent_path() / ("profile-" + shot.stem().string());
  const std::string url = "file://" + fs::absolute(page).string();

  fs::remove_all(profile);
  fs::create_directories(profile);
  auto dump = headlessArgs(browser, profile.string());
  dump.push_back("--dump-dom");
  dump.push_back(url);
  RunResult dom = runBounded(dump, timeoutMs);
  out.domFinished = dom.finished;
  out.dom = std::move(dom.out);

  fs::remove_all(profile);
  fs::create_directories(profile);
  auto args = headlessArgs(browser, profile.string());
  args.push_back("--window-size=" + std::to_string(width) + "," + std::to_string(height));
  args.push_back("--screenshot=" + shot.string());
  args.push_back(url);
  fs::remove(shot);
  out.shotFinished = runBounded(args, timeoutMs).finished;
  out.screenshot = fileBytes(shot);
  fs::remove_all(profile);
  return out;
}

}  // namespace ovx::test
