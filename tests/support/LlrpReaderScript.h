#pragma once
// Starts the LLRP reader played by llrpjs (tests/reader/llrp/llrp_reader.js)
// with a scenario for one test; it ends with the object. Node is found through
// PATH; available() says whether the reader runs, whyNot() why not.
// Header-only, no test framework inside.
//
//   LlrpReaderScript reader(R"({"tags": [{"epc": "E200...", "antenna": 2}]})");
//   if (!reader.available()) GTEST_SKIP() << reader.whyNot();
//   Socket_ConnectSocket(&handle, "127.0.0.1", reader.port());
//   reader.waitForGreeting();
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ScratchDir.h"

class LlrpReaderScript {
public:
    // `scenario` is a JSON object (see the script); the path of the message log is added to it.
    // `script`: the llrpjs reader by default, or another built on it (quirky_reader.js).
    explicit LlrpReaderScript(const std::string &scenario, int startTimeoutMs = 20000,
                              const char *script = KORVAN_LLRP_READER_SCRIPT)
    {
        const std::string rest = scenario.substr(scenario.find('{') + 1);
        const bool empty = rest.find_first_not_of(" \n\t") == rest.find('}');
        std::ofstream(dir_.file("scenario.json")) << "{\"log\": \"" << logPath() << "\"" << (empty ? "" : ", ") << rest;
        node_ = std::make_unique<ChildProcess>(std::vector<std::string>{"node", script, dir_.file("scenario.json")});
        if (!node_->started() || !node_->waitForOutput(" ready\n", startTimeoutMs)) {
            whyNot_ = "the LLRP reader script did not start: " + node_->output();
            return;
        }
        const std::string &output = node_->output();
        port_ = std::atoi(output.c_str() + output.find("listening ") + 10);
    }

    bool available() const { return port_ != 0; }
    const std::string &whyNot() const { return whyNot_; }
    int port() const { return port_; }

    // Waits until the reader has sent the greeting of its n-th connection.
    bool waitForGreeting(int connection = 1, int timeoutMs = 20000)
    {
        return node_->waitForOutput("greeted " + std::to_string(connection) + "\n", timeoutMs);
    }

    // One JSON line per message the reader received so far (name, id, data).
    std::vector<std::string> messages() const
    {
        std::vector<std::string> lines;
        std::ifstream in(logPath());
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
    std::string logPath() const { return dir_.file("messages.jsonl"); }

    ScratchDir dir_;
    std::unique_ptr<ChildProcess> node_;
    int port_ = 0;
    std::string whyNot_;
};
