#include "shell/StartOptions.h"

#include <QHostAddress>
#include <algorithm>
#include <array>

namespace {
constexpr int kKorvanPort = 4001;
constexpr int kLlrpPort = 5084;
constexpr std::array<int, 10> kBaudRates{300, 600, 1200, 2400, 9600, 14400, 19200, 38400, 57600, 115200};

std::optional<ConnectionChoice> networkChoice(const QString &hostAndPort, int defaultPort)
{
    const QStringList parts = hostAndPort.split(QLatin1Char(':'));
    if (parts.size() > 2)
        return std::nullopt;
    QHostAddress host;
    if (!host.setAddress(parts[0]) || host.protocol() != QAbstractSocket::IPv4Protocol ||
        parts[0].count(QLatin1Char('.')) != 3)
        return std::nullopt;
    bool numeric = true;
    const int port = parts.size() == 2 ? parts[1].toInt(&numeric) : defaultPort;
    if (!numeric || port < 1 || port > 65535)
        return std::nullopt;
    return ConnectionChoice{false, parts[0], port, {}, {}};
}

std::optional<ConnectionChoice> serialChoice(const QString &pathAndQuery)
{
    const qsizetype question = pathAndQuery.indexOf(QLatin1Char('?'));
    const QString path = pathAndQuery.left(question);
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    int baud = 115200;
    if (question >= 0) {
        const QString query = pathAndQuery.mid(question + 1);
        if (!query.startsWith(QLatin1String("baud=")))
            return std::nullopt;
        bool numeric = false;
        baud = query.mid(5).toInt(&numeric);
        if (!numeric || std::find(kBaudRates.begin(), kBaudRates.end(), baud) == kBaudRates.end())
            return std::nullopt;
    }
    return ConnectionChoice{true, {}, 0, path, QString::number(baud)};
}

// The value of an option given as "--name VALUE" or "--name=VALUE"; advances index past it.
std::optional<QString> optionValue(const QStringList &words, qsizetype &index, const QString &name)
{
    const QString &word = words[index];
    if (word.startsWith(name + QLatin1Char('=')))
        return word.mid(name.size() + 1);
    if (word != name || index + 1 >= words.size())
        return std::nullopt;
    return words[++index];
}
} // namespace

const char *const kStartUsage = "usage: korvan [--connect ADDRESS] [--language zh|en]\n"
                                "  --connect ADDRESS  connect at start: korvan://HOST[:PORT], llrp://HOST[:PORT]\n"
                                "                     or serial://PATH[?baud=RATE]\n"
                                "  --language zh|en   Chinese or English for this run, whatever Language.dat says\n";

std::optional<ConnectionChoice> ParseConnectAddress(const QString &address)
{
    if (address.size() > 1024)
        return std::nullopt;
    if (address.startsWith(QLatin1String("korvan://")))
        return networkChoice(address.mid(9), kKorvanPort);
    if (address.startsWith(QLatin1String("llrp://")))
        return networkChoice(address.mid(7), kLlrpPort);
    if (address.startsWith(QLatin1String("serial://")))
        return serialChoice(address.mid(9));
    return std::nullopt;
}

StartOptions ParseStartOptions(const QStringList &words)
{
    StartOptions options;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words[i];
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            options.help = true;
        } else if (word.startsWith(QLatin1String("--connect"))) {
            const std::optional<QString> address = optionValue(words, i, QStringLiteral("--connect"));
            options.connect = address ? ParseConnectAddress(*address) : std::nullopt;
            if (!options.connect)
                options.error = QStringLiteral("--connect: not a reader address: %1").arg(address.value_or(QString()));
        } else if (word.startsWith(QLatin1String("--language"))) {
            const std::optional<QString> language = optionValue(words, i, QStringLiteral("--language"));
            if (language == QLatin1String("zh"))
                options.language = 0;
            else if (language == QLatin1String("en"))
                options.language = 1;
            else
                options.error = QStringLiteral("--language takes zh or en");
        } else {
            options.error = QStringLiteral("unknown option \"%1\"").arg(word);
        }
        if (!options.error.isEmpty())
            break;
    }
    return options;
}
