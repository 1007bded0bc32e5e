#pragma once
// A tiny reader on loopback TCP whose answers a test scripts: each request
// frame goes to the responder, whose bytes are sent back as they are (no
// bytes: no answer; nullopt: hang up). It lets the library tests send replies
// no sound reader would send.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "wire/Frame.h"
#include "tests/reader/LoopbackListener.h"

class ScriptedReader {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Responder = std::function<std::optional<Bytes>(const korvan::wire::FrameView &request)>;

    // family: AF_INET listens on 127.0.0.1, AF_INET6 on ::1.
    explicit ScriptedReader(Responder responder, int family = AF_INET) : responder_(std::move(responder))
    {
        listener_ = listenOnLoopback(port_, family);
        thread_ = std::thread([this] { serve(); });
    }

    ~ScriptedReader()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    int port() const { return port_; }

    // The reply frame a sound reader would send to `request`.
    static Bytes reply(const korvan::wire::FrameView &request, const Bytes &payload)
    {
        return korvan::wire::encodeFrame(
            {0, request.header.sequence, static_cast<std::uint8_t>(request.header.command | korvan::wire::kReplyBit)},
            payload);
    }

private:
    bool waitReadable(int fd)
    {
        while (!stop_) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 20) > 0)
                return true;
        }
        return false;
    }

    void serve()
    {
        while (waitReadable(listener_)) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            korvan::wire::FrameParser parser;
            std::uint8_t buffer[4096];
            bool open = true;
            while (open && waitReadable(client)) {
                const ssize_t got = ::read(client, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                parser.feed(std::span(buffer, static_cast<std::size_t>(got)));
                for (auto result = parser.next(); result.status != korvan::wire::ParseStatus::NeedMore;
                     result = parser.next()) {
                    if (result.status != korvan::wire::ParseStatus::Frame)
                        continue;
                    const std::optional<Bytes> answer = responder_(result.frame);
                    open = answer.has_value();
                    if (!open)
                        break;
                    if (!answer->empty())
                        ::send(client, answer->data(), answer->size(), MSG_NOSIGNAL);
                }
            }
            ::close(client);
        }
    }

    Responder responder_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
