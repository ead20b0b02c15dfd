#include "bench/support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace kesto::bench {

namespace {

std::map<std::string, ChildJob>& Jobs() {
    static std::map<std::string, ChildJob> jobs;
    return jobs;
}

std::string g_self;
// Whether this process is a child job (RunChildIfAsked).
bool g_child = false;

// The environment variable through which a child finds its parent's scratch
// folder.
constexpr char kScratchVariable[] = "KESTO_BENCH_SCRATCH";

}  // namespace

ChildRegistration::ChildRegistration(const char* name, ChildJob job) { Jobs()[name] = job; }

const std::string& ScratchDir() {
    // Never destroyed: the removal registered below runs after the
    // destructors of the statics completed later, a string made here among
    // them.
    static const std::string* const dir = [] {
        // A child writes into its parent's folder, which the parent removes.
        if (const char* parent = std::getenv(kScratchVariable); g_child && parent && *parent)
            return new std::string(parent);
        std::string pattern = (std::filesystem::temp_directory_path() / "kesto-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            const std::error_code error(errno, std::generic_category());
            throw std::filesystem::filesystem_error("cannot make the scratch folder", pattern, error);
        }
        auto* made = new std::string(pattern);
        setenv(kScratchVariable, made->c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDir(), ignored);
        });
        return made;
    }();
    return *dir;
}

double RawWriteSeconds(const std::string& path, const std::string& bytes) {
    auto start = std::chrono::steady_clock::now();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

double ChildPeakMiB(const std::string& name, const std::vector<std::string>& args) {
    // The child reports its own high-water mark (VmHWM) through a pipe: the
    // rusage of a forked child would count the parent's pages too.
    std::fflush(nullptr);
    // The folder the child writes into, made (and named in the environment
    // the child inherits) before it starts.
    ScratchDir();
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFd[0]);
        dup2(pipeFd[1], 3);
        std::vector<std::string> all = {g_self, "--child", name};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(g_self.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFd[1]);
    std::string report;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeFd[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty())
        return -1;
    return std::stod(report) / 1024.0;  // VmHWM is in kB
}

namespace {
// The peak resident set size of this process, in kB.
long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = -1;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            break;
        }
        status.ignore(1 << 20, '\n');
    }
    return value;
}
}  // namespace

bool RunChildIfAsked(int argc, char** argv, int* status) {
    g_self = std::filesystem::canonical("/proc/self/exe").string();
    if (argc < 3 || std::string(argv[1]) != "--child") return false;
    g_child = true;
    auto it = Jobs().find(argv[2]);
    if (it == Jobs().end()) {
        *status = 2;
        return true;
    }
    *status = it->second(std::vector<std::string>(argv + 3, argv + argc));
    std::string report = std::to_string(PeakKiB());
    if (write(3, report.data(), report.size()) < 0) *status = 1;
    return true;
}

}  // namespace kesto::bench
