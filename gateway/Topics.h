#pragma once
#include <string>

// The topics of one gateway (P = the topic prefix, R = a reader id, C = the client id).
class Topics {
public:
    Topics(std::string prefix, std::string clientId) : prefix_(std::move(prefix)), clientId_(std::move(clientId)) {}

    std::string tags(const std::string &reader) const { return of(reader, "tags"); }
    std::string events(const std::string &reader) const { return of(reader, "events"); }
    std::string status(const std::string &reader) const { return of(reader, "status"); }
    std::string health(const std::string &reader) const { return of(reader, "health"); }
    std::string command(const std::string &reader) const { return of(reader, "command"); }
    std::string response(const std::string &reader) const { return of(reader, "response"); }
    // The filter of every reader's command topic, this gateway's readers or not.
    std::string anyCommand() const { return prefix_ + "/+/command"; }
    std::string gatewayStatus() const { return prefix_ + "/_gateway/" + clientId_ + "/status"; }

    // The reader id of a command topic of this gateway; empty for any other topic.
    std::string readerOfCommand(const std::string &topic) const;

private:
    std::string of(const std::string &reader, const char *leaf) const { return prefix_ + '/' + reader + '/' + leaf; }
    std::string prefix_;
    std::string clientId_;
};
