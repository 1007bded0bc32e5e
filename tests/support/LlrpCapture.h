#pragma once
// Captures the LLRP traffic of one test session on loopback and has
// Wireshark's LLRP dissector (tshark) check every frame: for the LLRP tests
// of the codec, the reader library and the virtual reader. Header-only, no
// test framework inside.
//
//   LlrpCapture capture(port);          // before the session connects
//   if (!capture.capturing())
//       GTEST_SKIP() << capture.whyNot(); // not root, or no dumpcap/tshark
//   ... the session with 127.0.0.1:port ...
//   const LlrpCapture::Report report = capture.finish();
//   EXPECT_TRUE(report.problems.empty()) << report.describe();
//   EXPECT_EQ(report.messageTypes.size(), messagesExchanged);
//
// Capturing on lo needs root. Every expert error of the dissection is a
// problem (malformed packets included) but two: see isKnownDissectorFault and
// isKnownVersionMessageFault.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ScratchDir.h"

class LlrpCapture {
public:
    struct Report {
        std::vector<unsigned> messageTypes; // every LLRP message the dissector found, in capture order
        std::vector<std::string> problems;  // "frame N: <expert error>"
        std::string dissection;             // tshark's field output, for failure messages

        std::string describe() const
        {
            std::string text;
            for (const std::string &problem : problems)
                text += problem + "\n";
            return text + dissection;
        }
    };

    explicit LlrpCapture(int port) : port_(port)
    {
        if (::geteuid() != 0) {
            whyNot_ = "capturing on loopback needs root";
            return;
        }
        if (findInPath("dumpcap").empty() || findInPath("tshark").empty()) {
            whyNot_ = "dumpcap or tshark is not installed";
            return;
        }
        dumpcap_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "dumpcap", "-q", "-i", "lo", "-f", "tcp port " + std::to_string(port), "-w", file()});
        if (!dumpcap_->waitForOutput("File: ", 20000))
            whyNot_ = "dumpcap did not start capturing: " + dumpcap_->output();
    }

    bool capturing() const { return whyNot_.empty(); }
    const std::string &whyNot() const { return whyNot_; }

    // Stops the capture and dissects it.
    Report finish()
    {
        Report report;
        if (!capturing()) {
            report.problems.push_back("no capture: " + whyNot_);
            return report;
        }
        // Let the last segments of the session reach the capture before it stops.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        dumpcap_->signal(SIGINT);
        dumpcap_->wait(20000);
        ChildProcess tshark({"tshark",
                             "-r",
                             file(),
                             "-d",
                             "tcp.port==" + std::to_string(port_) + ",llrp",
                             "-T",
                             "fields",
                             "-E",
                             "occurrence=a",
                             "-E",
                             "aggregator=|",
                             "-e",
                             "frame.number",
                             "-e",
                             "llrp.type",
                             "-e",
                             "llrp.tlv_type",
                             "-e",
                             "_ws.expert.message",
                             "-e",
                             "_ws.expert.severity"});
        if (tshark.wait(120000) != 0)
            report.problems.push_back("tshark failed: " + tshark.output());
        report.dissection = tshark.output();
        std::istringstream lines(report.dissection);
        for (std::string line; std::getline(lines, line);)
            readFrame(line, report);
        return report;
    }

    // Debian 12's tshark 4.0 LLRP dissector does not count the 2-byte length
    // of the Identification parameter's ReaderID byte array, so it reports a
    // correctly encoded Identification as "Incorrect length of parameter: 13
    // bytes decoded, but 15 bytes claimed" (for an 8-byte ReaderID; always 2
    // bytes short). That report is the dissector's own fault and is ignored,
    // once per Identification in the frame.
    static bool isKnownDissectorFault(const std::string &message)
    {
        static const std::regex pattern(
            R"(Incorrect length of parameter: (\d+) bytes decoded, but (\d+) bytes claimed\.?)");
        std::smatch match;
        return std::regex_match(message, match, pattern) && std::stoul(match[2]) == std::stoul(match[1]) + 2;
    }

    // The same tshark decodes no field of LLRP 1.1's SET_PROTOCOL_VERSION
    // (message type 47), whose one field is the ProtocolVersion byte, so it
    // reports every such message as "10 bytes decoded, but 11 bytes available".
    static bool isKnownVersionMessageFault(const std::string &message)
    {
        return message == "Incorrect length of message: 10 bytes decoded, but 11 bytes available.";
    }

private:
    static constexpr unsigned kIdentification = 218;
    static constexpr unsigned kSetProtocolVersion = 47;
    static constexpr unsigned long kSeverityError = 0x00800000;

    std::string file() const { return dir_.file("llrp.pcapng"); }

    static std::vector<std::string> split(const std::string &text, char separator)
    {
        std::vector<std::string> parts;
        std::istringstream stream(text);
        for (std::string part; std::getline(stream, part, separator);)
            parts.push_back(part);
        return parts;
    }

    // One line of tshark's fields: frame, message types, TLV types, expert
    // messages, expert severities.
    static void readFrame(const std::string &line, Report &report)
    {
        const auto columns = split(line, '\t');
        if (columns.empty() || columns[0].empty() || columns[0].find_first_not_of("0123456789") != std::string::npos)
            return; // tshark's own remarks
        const auto column = [&](std::size_t i) {
            return i < columns.size() ? split(columns[i], '|') : std::vector<std::string>{};
        };
        std::size_t versionMessages = 0;
        for (const std::string &type : column(1)) {
            report.messageTypes.push_back(static_cast<unsigned>(std::stoul(type)));
            versionMessages += std::stoul(type) == kSetProtocolVersion;
        }
        std::size_t identifications = 0;
        for (const std::string &type : column(2))
            identifications += std::stoul(type) == kIdentification;
        const auto messages = column(3);
        const auto severities = column(4);
        for (std::size_t i = 0; i < messages.size() && i < severities.size(); ++i) {
            if (std::stoul(severities[i]) != kSeverityError)
                continue;
            if (identifications > 0 && isKnownDissectorFault(messages[i])) {
                --identifications;
                continue;
            }
            if (versionMessages > 0 && isKnownVersionMessageFault(messages[i])) {
                --versionMessages;
                continue;
            }
            report.problems.push_back("frame " + columns[0] + ": " + messages[i]);
        }
    }

    ScratchDir dir_;
    int port_;
    std::unique_ptr<ChildProcess> dumpcap_;
    std::string whyNot_;
};
