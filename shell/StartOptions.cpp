/*
 * Reads the command line word by word into StartOptions, stopping at the first error. An address
 * is parsed at once, so a malformed one is reported here and not when connecting. A repeated
 * option replaces the earlier value.
 */
#include "shell/StartOptions.h"

#include "reader/Address.h"

namespace {
// The value of an option given as "--name VALUE" or "--name=VALUE"; advances index past it.
std::optional<QString> optionValue(const QStringList &words, qsizetype &index, const QString &name)
{
    const QString &word = words[index];
    if (word.startsWith(name + QLatin1Char('=')))
        return word.mid(name.size() + 1);
    if (word != name || index + 1 >= words.size())
        return std::nullopt;
    // Moves the caller's index onto the value, so the loop's own increment then passes it: with
    // "--connect" at 0 and its address at 1, index becomes 1 and the loop goes on at 2.
    return words[++index];
}
} // namespace

const char *const kStartUsage = "usage: korvan [--connect ADDRESS] [--language zh|en]\n"
                                "  --connect ADDRESS  connect at start: korvan://HOST[:PORT], llrp://HOST[:PORT],\n"
                                "                     tcp://HOST[:PORT] or serial://PATH[?baud=RATE]\n"
                                "  --language zh|en   Chinese or English for this run, whatever Language.dat says\n";

std::optional<ConnectionChoice> ParseConnectAddress(const QString &address, QString *problem)
{
    std::string why;
    const auto parsed = korvan::reader::parseReaderAddress(address.toStdString(), &why);
    if (!parsed) {
        // Written only on failure; a caller's preset text survives success.
        if (problem != nullptr)
            *problem = QString::fromStdString(why);
        return std::nullopt;
    }
    ConnectionChoice choice;
    choice.address = address;
    if (parsed->scheme == korvan::reader::AddressScheme::Serial) {
        choice.serial = true;
        choice.serialPort = QString::fromStdString(parsed->device);
        choice.baudRate = QString::number(parsed->baud);
    } else {
        choice.ipAddress = QString::fromStdString(parsed->host);
        choice.port = parsed->port;
    }
    return choice;
}

StartOptions ParseStartOptions(const QStringList &words)
{
    StartOptions options;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words[i];
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            options.help = true;
        } else if (word.startsWith(QLatin1String("--connect"))) {
            // The prefix test also lets in words such as "--connectx"; optionValue gives nothing
            // for them, so they end as errors.
            const std::optional<QString> address = optionValue(words, i, QStringLiteral("--connect"));
            // This text stands when there is no value at all; "--connect=" yields an empty value,
            // which goes to the parser.
            QString problem = QStringLiteral("no address given");
            options.connect = address ? ParseConnectAddress(*address, &problem) : std::nullopt;
            if (!options.connect)
                options.error = QStringLiteral("--connect: not a reader address: %1 (%2)")
                                    .arg(address.value_or(QString()), problem);
        } else if (word.startsWith(QLatin1String("--language"))) {
            const std::optional<QString> language = optionValue(words, i, QStringLiteral("--language"));
            // An empty optional equals neither word, so a missing value falls through to the
            // error.
            if (language == QLatin1String("zh"))
                options.language = 0;
            else if (language == QLatin1String("en"))
                options.language = 1;
            else
                options.error = QStringLiteral("--language takes zh or en");
        } else {
            options.error = QStringLiteral("unknown option \"%1\"").arg(word);
        }
        // Options read before the error stay set, so callers must look at error first.
        if (!options.error.isEmpty())
            break;
    }
    return options;
}
