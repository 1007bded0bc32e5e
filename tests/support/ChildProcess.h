#pragma once
// Runs a helper program (node, tshark, dumpcap …) for a test: found in PATH,
// standard output and standard error collected together, every wait bounded,
// killed and reaped at the end of its scope. POSIX only, header-only, no test
// framework inside.
//
//   ChildProcess node({"node", script, dir});
//   if (node.wait(60000) != 0) FAIL() << node.output();
//
// The program is killed when the thread that started it ends (so that it
// never outlives a crashed test): start it from a thread that lives on.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The full path of a program in PATH, or empty.
inline std::string findInPath(std::string_view program)
{
    const char *path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return {};
}

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string> &argv)
    {
        const std::string program = argv.empty() ? std::string() : findInPath(argv[0]);
        if (program.empty()) {
            output_ = (argv.empty() ? std::string("nothing") : argv[0]) + " is not in PATH";
            return;
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            output_ = "pipe failed";
            return;
        }
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive a crashed test
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(fds[1], STDOUT_FILENO);
            ::dup2(fds[1], STDERR_FILENO);
            ::execv(program.c_str(), args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        outputFd_ = fds[0];
        if (pid_ < 0)
            output_ = "fork failed";
    }

    ~ChildProcess()
    {
        if (running())
            ::kill(pid_, SIGKILL);
        wait(10000);
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && status_ == -1; }
    const std::string &output() const { return output_; }
    void signal(int number)
    {
        if (running())
            ::kill(pid_, number);
    }

    // Reads output until it contains text; false when the process ended or
    // the time ran out first.
    bool waitForOutput(std::string_view text, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (output_.find(text) == std::string::npos) {
            if (!readSome(deadline))
                return output_.find(text) != std::string::npos;
        }
        return true;
    }

    // Reads the rest of the output and reaps the process: its exit code, or
    // -1 when it did not end in time (it is killed then) or never started.
    int wait(int timeoutMs)
    {
        if (pid_ <= 0)
            return -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (readSome(deadline)) {
        }
        while (status_ == -1 && ::waitpid(pid_, &status_, WNOHANG) != pid_) {
            status_ = -1;
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status_, 0);
                output_ += "\n[killed: no end within " + std::to_string(timeoutMs) + " ms]";
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (outputFd_ >= 0) {
            ::close(outputFd_);
            outputFd_ = -1;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    // One read; false at the end of the output or of the time.
    bool readSome(std::chrono::steady_clock::time_point deadline)
    {
        if (outputFd_ < 0)
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{outputFd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = ::read(outputFd_, buffer, sizeof buffer);
        if (got <= 0) {
            ::close(outputFd_);
            outputFd_ = -1;
            return false;
        }
        output_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int outputFd_ = -1;
    int status_ = -1;
    std::string output_;
};
