#pragma once
// Runs korvan-cli (the binary named by KORVAN_CLI) as a process and collects
// what it printed and its exit status.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

struct CliResult {
    int status = -1; // exit status; -1 when it did not end normally within the bound
    QString out;
    QString err;
};

// prefix: a command the program runs under, such as {"ip", "netns", "exec", NAME}.
inline CliResult RunCli(const QStringList &args, const QStringList &prefix = {}, int timeoutMs = 60000)
{
    QProcess process;
    QStringList command = prefix;
    command << QStringLiteral(KORVAN_CLI) << args;
    process.start(command.takeFirst(), command);
    CliResult result;
    if (process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit)
        result.status = process.exitCode();
    else
        process.kill();
    process.waitForFinished(5000);
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Runs korvan-cli with its standard error on a pseudo-terminal (as in an
// interactive shell) and standard output on /dev/null; returns what the terminal got.
inline std::string RunCliWithTerminalStderr(const std::vector<std::string> &args, int &status)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return "[no pseudo-terminal]";
    const std::string slavePath = ::ptsname(master);
    std::vector<std::string> words{KORVAN_CLI};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(slave, STDERR_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string terminal;
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 60000) <= 0)
            break;
        char buffer[512];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0)
            break; // EIO once the program has closed the terminal
        terminal.append(buffer, static_cast<std::size_t>(got));
    }
    int wait = 0;
    ::waitpid(pid, &wait, 0);
    status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    ::close(master);
    return terminal;
}
