/*
 * Runs the one-tag subcommands of korvan-cli, which read, write, lock or kill a tag or give it a
 * new GS1 EPC. Each run function turns its words into checked values first and connects to the
 * reader only then, so bad usage is reported by a UsageError before a link is opened. Read, write,
 * lock and kill hand their library call to TagAim as a lambda, while the EPC write takes its aim
 * to WriteEpcBank and checks the outcome step by step. Failures leave as exceptions, which main
 * turns into an exit status; a normal return is kExitOk.
 */
#include "cli/TagCommands.h"

#include <array>
#include <cstdint>
#include <iostream>

#include "cli/Arguments.h"
#include "cli/Failure.h"
#include "cli/ReaderLink.h"
#include "cli/TagAim.h"
#include "core/EpcBankWrite.h"
#include "core/HexText.h"
#include "epc/Encode.h"
#include "reader/RFID_StandardProtocol.h"

// These texts are macros rather than constants because the help strings below are built by joining
// adjacent string literals, which works for literals only.
#define KORVAN_TAG_READER_LINE                                                                                         \
    "READER is --reader ADDRESS (korvan://, llrp://, tcp:// or serial://), --tcp HOST[:PORT]\n"                        \
    "(port 4001 by default) or --serial DEVICE [--baud N].\n"
#define KORVAN_TAG_PASSWORD_LINE "  --password HEX  the access password, 8 hex digits (default 00000000)\n"
#define KORVAN_TAG_AIM_LINES                                                                                           \
    "  --epc HEX       act on the tag with this EPC only (whole words of hex)\n"                                       \
    "  --any           act on whichever tag the reader picks, even among several\n"
#define KORVAN_TAG_SEVERAL_LINE "Without --epc or --any, nothing is changed when more than one tag is in the field.\n"

// A const pointer at namespace scope would be private to this file; the extern declarations in the
// included header are what let main.cpp link to the help texts.
const char *const kReadHelp =
    "usage: korvan-cli read READER --bank B --start W --words N [--password HEX] [--epc HEX]\n\n"
    "Reads N words (1 to 35) of bank B (reserved, epc, tid, user) from word W (0 to 35)\n"
    "of the tag in the field and prints them as hex.\n" KORVAN_TAG_PASSWORD_LINE KORVAN_TAG_AIM_LINES
    "\n" KORVAN_TAG_READER_LINE;
const char *const kWriteHelp =
    "usage: korvan-cli write READER --bank B --start W --data HEX [--password HEX] [--epc HEX | --any]\n\n"
    "Writes HEX (whole words: 4 hex digits each, 1 to 35 words) into bank B\n"
    "(reserved, epc, tid, user) from word W (0 to 35) of the tag in the field.\n" KORVAN_TAG_PASSWORD_LINE
        KORVAN_TAG_AIM_LINES KORVAN_TAG_SEVERAL_LINE "\n" KORVAN_TAG_READER_LINE;
const char *const kLockHelp =
    "usage: korvan-cli lock READER --area A --level L [--password HEX] [--epc HEX | --any]\n\n"
    "Locks area A (user, tid, epc, access-password, kill-password) of the tag in the\n"
    "field at level L (unlock, unlock-forever, secured, lock-forever). Forever is forever.\n" KORVAN_TAG_PASSWORD_LINE
        KORVAN_TAG_AIM_LINES KORVAN_TAG_SEVERAL_LINE "\n" KORVAN_TAG_READER_LINE;
const char *const kKillHelp =
    "usage: korvan-cli kill READER --password HEX --yes [--epc HEX | --any]\n\n"
    "Kills the tag in the field with its kill password (8 hex digits): the tag never\n"
    "answers again. Nothing is sent without --yes.\n" KORVAN_TAG_AIM_LINES KORVAN_TAG_SEVERAL_LINE
    "\n" KORVAN_TAG_READER_LINE;

const char *const kWriteEpcHelp =
    "usage: korvan-cli write-epc READER --uri TAG-URI [--password HEX] [--epc HEX | --any]\n\n"
    "Encodes the GS1 tag URI (urn:epc:tag:sgtin-96:3.0614141.812345.6789) and writes it\n"
    "into the EPC bank of the tag in the field: the PC word (its length bits; the\n"
    "rest zero: a GS1 numbering) and the EPC words. Reads the bank back to confirm\n"
    "and prints the EPC written as hex. A URI that cannot be encoded is bad usage.\n" KORVAN_TAG_PASSWORD_LINE
        KORVAN_TAG_AIM_LINES KORVAN_TAG_SEVERAL_LINE "\n" KORVAN_TAG_READER_LINE;

namespace {
constexpr int kMaxWord = 35; // the start and count lists of the EPC GEN2 page
using Password = AccessPassword;

// Returns the position of the option's value in names, and callers pass that position to the
// reader library as its code, so the order of each list matters: "--bank tid" gives 2 from
// {reserved, epc, tid, user}. Reordering a list would silently act on another bank, area or level.
int choice(const Arguments &arguments, const std::string &name, const std::vector<std::string> &names)
{
    const auto text = arguments.value(name);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text && *text == names[i])
            return static_cast<int>(i);
        // The list of names grows while searching and is complete only when nothing matched, which
        // is when the message needs it.
        list += (i ? ", " : "") + names[i];
    }
    throw UsageError("--" + name + (text ? " \"" + *text + "\" is not one of " : " is needed: one of ") + list);
}

int bankOf(const Arguments &arguments) { return choice(arguments, "bank", {"reserved", "epc", "tid", "user"}); }

Password passwordOf(const Arguments &arguments)
{
    // A missing option falls back to eight zeros here, so a command that must not use that default
    // has to check for the option itself, as kill does.
    const std::string text = arguments.value("password").value_or("00000000");
    const auto bytes = StrictHexBytes(text);
    // Eight digits make four bytes, the exact number the return below indexes; "12345678" becomes
    // 0x12, 0x34, 0x56, 0x78.
    if (!bytes || bytes->size() != 4)
        throw UsageError("--password takes 8 hex digits, not \"" + text + "\"");
    return {(*bytes)[0], (*bytes)[1], (*bytes)[2], (*bytes)[3]};
}

int required(const Arguments &arguments, const std::string &name, int min, int max)
{
    // The check comes first because integer is given a fallback of 0, which would hide a missing
    // option: a forgotten --start must not turn into word 0.
    if (!arguments.has(name))
        throw UsageError("--" + name + " is needed (" + std::to_string(min) + " to " + std::to_string(max) + ")");
    return static_cast<int>(arguments.integer(name, min, max, 0));
}

// Takes the sets by value, so the reader and aim options common to these commands are merged into
// copies. Callers name only what is their own.
Arguments parse(const std::vector<std::string> &words, std::set<std::string> options, std::set<std::string> flags = {})
{
    options.insert(ReaderOptions().begin(), ReaderOptions().end());
    options.insert(TagAim::options().begin(), TagAim::options().end());
    flags.insert(TagAim::flags().begin(), TagAim::flags().end());
    const Arguments arguments(words, options, flags);
    // These commands work with named options only, so a stray word is refused rather than ignored;
    // it may be a value whose option was mistyped.
    if (!arguments.positional().empty())
        throw UsageError("unexpected argument \"" + arguments.positional()[0] + "\"");
    return arguments;
}
} // namespace

int RunTagRead(const std::vector<std::string> &words)
{
    const Arguments arguments = parse(words, {"bank", "start", "words", "password"});
    const int bank = bankOf(arguments);
    const int start = required(arguments, "start", 0, kMaxWord);
    const int count = required(arguments, "words", 1, kMaxWord);
    const Password password = passwordOf(arguments);
    const TagAim aim(arguments);
    // Opened after the last check of the arguments and held in a local, so the link outlives the
    // aimed call below, whose lambda uses its session.
    ReaderLink link(ReaderAddressFrom(arguments));
    const ReaderHandles h = link.session().handles();
    std::array<unsigned char, RFID_SINGLE_TAG_BUFFER> data{};
    // The false marks an operation that does not change the tag; write, lock and kill pass true
    // here. The lambda returns the library's result to run, and since the result of run is not
    // looked at here, a failure has to arrive as an exception for the print below to be skipped.
    aim.run(link.session(), false, "tag read", [&] {
        return link.session().library().GEN2_SecRead(h.serial, h.socket, bank, password.data(), start, count,
                                                     data.data(), kReaderAddress);
    });
    // A word is two bytes, so --words 6 prints 12 bytes, that is 24 hex digits. Only the requested
    // part of the buffer is printed.
    std::cout << BytesToHex(data.data(), 2 * count) << '\n';
    return kExitOk;
}

int RunTagWrite(const std::vector<std::string> &words)
{
    const Arguments arguments = parse(words, {"bank", "start", "data", "password"});
    const int bank = bankOf(arguments);
    const int start = required(arguments, "start", 0, kMaxWord);
    const std::string text = arguments.value("data").value_or("");
    const auto data = StrictHexBytes(text);
    // The empty case needs its own test because 0 % 2 is 0. The upper limit is 2 * 35 = 70 bytes,
    // the 140 digits of the message; "12345" or "123456" is refused as it does not fill whole
    // words.
    if (!data || data->empty() || data->size() % 2 != 0 || data->size() > 2 * kMaxWord)
        throw UsageError("--data takes whole words of hex, 4 to 140 digits in steps of 4, not \"" + text + "\"");
    const Password password = passwordOf(arguments);
    const TagAim aim(arguments);
    ReaderLink link(ReaderAddressFrom(arguments));
    const ReaderHandles h = link.session().handles();
    aim.run(link.session(), true, "tag write", [&] {
        // The library counts in words, the vector in bytes: 8 hex digits are 4 bytes and go out as
        // a count of 2.
        return link.session().library().GEN2_SecWrite(h.serial, h.socket, bank, password.data(), start,
                                                      static_cast<int>(data->size() / 2), data->data(), kReaderAddress);
    });
    return kExitOk;
}

int RunTagLock(const std::vector<std::string> &words)
{
    const Arguments arguments = parse(words, {"area", "level", "password"});
    // The positions in these two lists are the area and level codes given to GEN2_SecLock. User
    // comes first here but last in the bank list, so the two numberings must not be mixed.
    const int area = choice(arguments, "area", {"user", "tid", "epc", "access-password", "kill-password"});
    const int level = choice(arguments, "level", {"unlock", "unlock-forever", "secured", "lock-forever"});
    const Password password = passwordOf(arguments);
    const TagAim aim(arguments);
    ReaderLink link(ReaderAddressFrom(arguments));
    const ReaderHandles h = link.session().handles();
    aim.run(link.session(), true, "tag lock", [&] {
        return link.session().library().GEN2_SecLock(h.serial, h.socket, area, password.data(), level, kReaderAddress);
    });
    return kExitOk;
}

int RunTagKill(const std::vector<std::string> &words)
{
    const Arguments arguments = parse(words, {"password"}, {"yes"});
    // Asked for explicitly, since passwordOf would otherwise supply its default of zeros for a
    // kill that named no password.
    if (!arguments.has("password"))
        throw UsageError("--password (the kill password) is needed");
    const Password password = passwordOf(arguments);
    // Stands before the link is opened, so without --yes the reader is not even contacted.
    if (!arguments.has("yes"))
        throw UsageError("kill destroys the tag for good: add --yes to go ahead");
    const TagAim aim(arguments);
    ReaderLink link(ReaderAddressFrom(arguments));
    const ReaderHandles h = link.session().handles();
    aim.run(link.session(), true, "tag kill",
            [&] { return link.session().library().GEN2_KillTag(h.serial, h.socket, password.data(), kReaderAddress); });
    return kExitOk;
}

int RunWriteEpc(const std::vector<std::string> &words)
{
    const Arguments arguments = parse(words, {"uri", "password"});
    const std::string uri = arguments.value("uri").value_or("");
    if (uri.empty())
        throw UsageError("--uri (a GS1 tag URI, urn:epc:tag:...) is needed");
    const korvan::epc::Encoded encoded = korvan::epc::encodeTagUri(uri);
    if (!encoded.ok())
        throw UsageError("--uri \"" + uri + "\": " + encoded.error);
    // The dereference relies on encodeTagUri delivering valid hex whenever ok() holds.
    const std::vector<std::uint8_t> epc = *StrictHexBytes(encoded.hex);
    // The length field of a PC word has 5 bits, hence at most 31 words. An sgtin-96 needs 96 / 16
    // = 6.
    if (!FitsEpcBank(epc))
        throw UsageError("--uri \"" + uri + "\": the EPC is longer than a PC word can announce (31 words)");
    const Password password = passwordOf(arguments);
    const TagAim aim(arguments);
    ReaderLink link(ReaderAddressFrom(arguments));
    // This command does not go through aim.run, so the refusal to change a tag that was not
    // singled out is asked for here, before the first write.
    aim.refuseUnaimedChange(link.session(), "EPC write");
    const EpcBankWrite written = WriteEpcBank(link.session(), aim.target(), password, epc);
    // At most one of these two steps is recorded as failed, and each is reported under its own
    // name. A failed write is still judged with the original aim.
    if (written.failed == EpcBankWrite::Step::Write)
        aim.require(written.result, "EPC write");
    if (written.failed == EpcBankWrite::Step::ReadBack)
        aim.afterEpcChange(epc).require(written.result, "EPC read-back");
    // Reached when neither step reported a failure, yet the bank can still differ from what was
    // sent. Both contents go into the message, and the EPC is printed only after they agree.
    if (!written.confirmed())
        throw ReaderError("EPC read-back: the tag holds " +
                          BytesToHex(written.read.data(), static_cast<int>(written.read.size())) + " after writing " +
                          BytesToHex(written.written.data(), static_cast<int>(written.written.size())));
    std::cout << encoded.hex << '\n';
    return kExitOk;
}
