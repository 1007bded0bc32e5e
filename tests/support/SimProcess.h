#pragma once
// Starts the virtual reader (the binary named by $KORVAN_SIM) for one test and
// stops it again. POSIX only, header-only, no test framework inside, so both
// GoogleTest and Qt Test suites can use it.
//
//   SimProcess sim({"--random-tags", "5"});
//   ASSERT_TRUE(sim.ready()) << sim.output();
//   Socket_ConnectSocket(&handle, "127.0.0.1", sim.tcpPort());
//
// The reader is started with "--tcp 127.0.0.1:0 --discovery-port 0" followed by
// the caller's arguments, so it listens on a free port and does not answer
// discovery unless asked; a later --tcp or --discovery-port of the caller wins.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> extraArgs = {}, int startTimeoutMs = 10000)
    {
        const char *binary = std::getenv("KORVAN_SIM");
        if (!binary || !*binary) {
            output_ = "KORVAN_SIM is not set";
            return;
        }
        std::vector<std::string> args = {binary, "--tcp", "127.0.0.1:0", "--discovery-port", "0"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "--pty")
                ptyPath_ = args[i + 1];
        launch(args);
        waitForReady(startTimeoutMs);
    }

    ~SimProcess() { stop(); }
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    bool ready() const { return ready_; }
    int tcpPort() const { return tcpPort_; }
    // The LLRP port when the reader was started with --llrp, else 0.
    int llrpPort() const { return llrpPort_; }
    std::string ptyPath() const { return ptyPath_; }
    pid_t pid() const { return pid_; }
    // Everything read from the reader's standard output, or why it did not start.
    const std::string &output() const { return output_; }
    // Exit status (as from waitpid) once the reader has ended, -1 while it runs.
    int exitStatus() const { return exitStatus_; }

    // Sends SIGTERM and reaps the reader; SIGKILL if it has not ended within the bound.
    // Returns the wait status, or -1 if there was no process.
    int stop(int graceMs = 3000)
    {
        if (pid_ > 0 && exitStatus_ == -1) {
            ::kill(pid_, SIGTERM);
            if (!reap(graceMs)) {
                ::kill(pid_, SIGKILL);
                reap(-1);
            }
        }
        if (stdoutFd_ >= 0) {
            ::close(stdoutFd_);
            stdoutFd_ = -1;
        }
        return exitStatus_;
    }

private:
    void launch(const std::vector<std::string> &args)
    {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            output_ = "pipe failed";
            return;
        }
        std::vector<char *> argv;
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Do not outlive a test process that crashed before stopping us (the signal comes when
            // the thread that started the reader ends: start it from a thread that lives on).
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        stdoutFd_ = pipeFds[0];
        if (pid_ < 0)
            output_ = "fork failed";
    }

    void waitForReady(int timeoutMs)
    {
        if (pid_ <= 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string pending;
        while (!ready_) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                output_ += "\n[no \"ready\" line within the start time-out]";
                return;
            }
            pollfd p{stdoutFd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[512];
            ssize_t got = ::read(stdoutFd_, buffer, sizeof buffer);
            if (got <= 0) {
                reap(timeoutMs); // ended before it was ready (bad arguments, bad tag file)
                return;
            }
            output_.append(buffer, static_cast<size_t>(got));
            pending.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                takeLine(pending.substr(0, end));
        }
    }

    void takeLine(const std::string &line)
    {
        const size_t colon = line.rfind(':');
        if (line.rfind("listening tcp ", 0) == 0 && colon != std::string::npos) {
            tcpPort_ = std::atoi(line.c_str() + colon + 1);
        } else if (line.rfind("listening llrp ", 0) == 0 && colon != std::string::npos) {
            llrpPort_ = std::atoi(line.c_str() + colon + 1);
        } else if (line == "ready") {
            ready_ = true;
        }
    }

    // Waits for the reader to end, at most timeoutMs (-1: without bound).
    bool reap(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int status = 0;
            pid_t done = ::waitpid(pid_, &status, timeoutMs < 0 ? 0 : WNOHANG);
            if (done == pid_ || (done < 0 && errno != EINTR)) {
                exitStatus_ = done == pid_ ? status : 0;
                return true;
            }
            if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    bool ready_ = false;
    int tcpPort_ = 0;
    int llrpPort_ = 0;
    std::string ptyPath_;
    std::string output_;
    int exitStatus_ = -1;
};
