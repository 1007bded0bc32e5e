#pragma once
// A real MQTT broker and an independent consumer for the gateway's tests and
// benchmark: Debian's mosquitto started on a free loopback port with its own
// configuration file in a scratch directory, and mosquitto_sub printing what
// is on the wire. Header-only, no test framework inside.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"

// A TCP port on 127.0.0.1 that nothing listens on just now.
inline int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

inline bool AcceptsConnections(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

inline void WriteFile(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// One mosquitto with persistence in its directory, so that a restart keeps
// retained messages, sessions and their queued messages (as a site broker does).
class Mosquitto {
public:
    // extraConfig: more lines of mosquitto.conf (a bridge, say).
    Mosquitto(std::string directory, std::string extraConfig = {})
        : directory_(std::move(directory)), extraConfig_(std::move(extraConfig))
    {
        // A port found free may be taken by someone else before mosquitto binds it: then another one.
        for (int attempt = 0; attempt < 5 && !running(); ++attempt) {
            port_ = FreeLoopbackPort();
            writeConfig();
            start();
        }
    }

    int port() const { return port_; }
    std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }
    bool running() const
    {
        return process_ && process_->running() && process_->output().find(" running") != std::string::npos;
    }
    std::string output() const { return process_ ? process_->output() : std::string(); }

    // Starts the broker on its port; true once it serves there.
    bool start()
    {
        process_ =
            std::make_unique<ChildProcess>(std::vector<std::string>{"mosquitto", "-c", directory_ + "/mosquitto.conf"});
        // Its own log line tells that it listens: another program on the port would accept connections too.
        if (!process_->waitForOutput(" running", 10000))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (AcceptsConnections(port_))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // SIGTERM: the broker saves its sessions and ends.
    void stop()
    {
        if (!process_)
            return;
        process_->signal(SIGTERM);
        process_->wait(10000);
    }
    // SIGSTOP / SIGCONT: a broker that hangs with its connections open, then goes on.
    void hang()
    {
        if (process_)
            process_->signal(SIGSTOP);
    }
    void resume()
    {
        if (process_)
            process_->signal(SIGCONT);
    }

private:
    void writeConfig() const
    {
        WriteFile(directory_ + "/mosquitto.conf",
                  "listener " + std::to_string(port_) + " 127.0.0.1\n" + "allow_anonymous true\n" +
                      "persistence true\npersistence_location " + directory_ + "/\n" +
                      "autosave_interval 0\nmax_queued_messages 0\nmax_inflight_messages 0\n" +
                      // as root, mosquitto would change to its own user, which cannot write the scratch directory
                      (::getuid() == 0 ? "user root\n" : "") + extraConfig_);
    }

    std::string directory_;
    std::string extraConfig_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

// One message as the consumer saw it.
struct SeenMessage {
    std::string topic;
    QJsonObject json;
};

// mosquitto_sub on a topic filter with a persistent session (client id, QoS 1),
// so that messages arriving while it reconnects wait for it at the broker.
class Consumer {
public:
    Consumer(int port, const std::string &filter, const std::string &clientId, bool retainedToo = true)
    {
        const std::string probe = "korvan-test/probe/" + clientId;
        std::vector<std::string> argv{
            "mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-v", "-q", "1", "-c", "-i", clientId, "-t",
            filter,          "-t", probe};
        if (!retainedToo)
            argv.push_back("-R");
        process_ = std::make_unique<ChildProcess>(argv);
        // Subscribed once a message of its own comes back (its output is only flushed per message).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            ChildProcess({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port), "-t", probe, "-m", "{}"})
                .wait(5000);
            if (process_->waitForOutput(probe, 100))
                return;
        }
    }

    // Every message seen so far (topic and JSON payload), in order.
    std::vector<SeenMessage> messages()
    {
        process_->waitForOutput("\n\x01", 1); // takes in what has arrived
        std::vector<SeenMessage> seen;
        std::size_t start = 0;
        const std::string &text = process_->output();
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = text.substr(start, end - start);
            const std::size_t space = line.find(' ');
            if (space == std::string::npos || line.rfind("Client ", 0) == 0 || line[space + 1] != '{')
                continue;
            seen.push_back({line.substr(0, space),
                            QJsonDocument::fromJson(QByteArray::fromStdString(line.substr(space + 1))).object()});
        }
        return seen;
    }

    // Polls until the messages satisfy the condition; false when the time ran out.
    bool waitFor(const std::function<bool(const std::vector<SeenMessage> &)> &condition, int timeoutMs = 15000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (condition(messages()))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            process_->waitForOutput("\n\x01", 50);
        }
    }

    std::string output() const { return process_->output(); }

private:
    std::unique_ptr<ChildProcess> process_;
};

// Messages on one topic.
inline std::vector<QJsonObject> On(const std::vector<SeenMessage> &messages, const std::string &topic)
{
    std::vector<QJsonObject> found;
    for (const SeenMessage &message : messages)
        if (message.topic == topic)
            found.push_back(message.json);
    return found;
}
