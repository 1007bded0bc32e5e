#pragma once
// Starts the LLRP reader played by llrpjs (tests/reader/llrp/llrp_reader.js)
// with a scenario for one test, and stops it again. Node is found through
// PATH; available() says why not when it cannot run. Header-only, no test
// framework inside.
//
//   LlrpReaderScript reader(R"({"tags": [{"epc": "E200...", "antenna": 2}]})");
//   if (!reader.available()) GTEST_SKIP() << reader.whyNot();
//   Socket_ConnectSocket(&handle, "127.0.0.1", reader.port());
//   reader.waitForLine("greeted");
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class LlrpReaderScript {
public:
    // `scenario` is a JSON object (see the script); the log path is added to it.
    explicit LlrpReaderScript(const std::string &scenario, int startTimeoutMs = 20000)
    {
        const std::string node = findOnPath("node");
        if (node.empty()) {
            whyNot_ = "node is not on the PATH";
            return;
        }
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvan-llrp-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            whyNot_ = "no scratch directory";
            return;
        }
        directory_ = pattern;
        logPath_ = directory_ + "/messages.jsonl";
        const std::string scenarioPath = directory_ + "/scenario.json";
        const std::string rest = scenario.substr(scenario.find('{') + 1);
        const bool empty = rest.find_first_not_of(" \n\t") == rest.find('}');
        std::ofstream(scenarioPath) << "{\"log\": \"" << logPath_ << "\"" << (empty ? "" : ", ") << rest;
        launch(node, {node, KORVAN_LLRP_READER_SCRIPT, scenarioPath});
        const std::string listening = waitForLine("listening ", startTimeoutMs);
        port_ = listening.empty() ? 0 : std::atoi(listening.c_str() + 10);
        if (port_ == 0)
            whyNot_ = "the LLRP reader script did not start: " + output_;
    }

    ~LlrpReaderScript()
    {
        if (stdinFd_ >= 0)
            ::close(stdinFd_); // the script ends when its input ends
        if (pid_ > 0 && !reap(5000)) {
            ::kill(pid_, SIGKILL);
            reap(-1);
        }
        if (stdoutFd_ >= 0)
            ::close(stdoutFd_);
        if (!directory_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(directory_, ignored);
        }
    }
    LlrpReaderScript(const LlrpReaderScript &) = delete;
    LlrpReaderScript &operator=(const LlrpReaderScript &) = delete;

    bool available() const { return port_ != 0; }
    const std::string &whyNot() const { return whyNot_; }
    int port() const { return port_; }

    // Waits for the next output line that starts with `prefix` and returns it; empty on time-out.
    std::string waitForLine(const std::string &prefix, int timeoutMs = 20000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                const std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (line.rfind(prefix, 0) == 0)
                    return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{stdoutFd_, POLLIN, 0};
            if (stdoutFd_ < 0 || left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return {};
            char buffer[512];
            const ssize_t got = ::read(stdoutFd_, buffer, sizeof buffer);
            if (got <= 0)
                return {};
            output_.append(buffer, static_cast<std::size_t>(got));
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // One JSON line per message the reader received so far (name, id, data).
    std::vector<std::string> messages() const
    {
        std::vector<std::string> lines;
        std::ifstream in(logPath_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The names of the received messages, in order.
    std::vector<std::string> messageNames() const
    {
        std::vector<std::string> names;
        for (const std::string &line : messages()) {
            const auto start = line.find("\"name\":\"") + 8;
            names.push_back(line.substr(start, line.find('"', start) - start));
        }
        return names;
    }

private:
    static std::string findOnPath(const std::string &program)
    {
        const char *path = std::getenv("PATH");
        std::stringstream directories(path ? path : "");
        for (std::string directory; std::getline(directories, directory, ':');) {
            const std::string candidate = directory + "/" + program;
            if (!directory.empty() && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        return {};
    }

    void launch(const std::string &program, const std::vector<std::string> &args)
    {
        int out[2], in[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
            return;
        std::vector<char *> argv;
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(in[0], STDIN_FILENO);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(in[0]);
        stdoutFd_ = out[0];
        stdinFd_ = in[1];
    }

    bool reap(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, timeoutMs < 0 ? 0 : WNOHANG);
            if (done == pid_ || done < 0)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            ::usleep(5000);
        }
    }

    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    int stdinFd_ = -1;
    int port_ = 0;
    std::string directory_;
    std::string logPath_;
    std::string output_;
    std::string pending_;
    std::string whyNot_;
};
