/*
 * Keeps, per scheme and key, the next serial to offer. A confirmed write is turned into its
 * successor by NextSerial, weighed against what is already stored, and the later of the two is
 * saved and returned. Both functions build the same settings path from the inputs, so a serial is
 * found again only under the same scheme, key and extra field.
 */
#include "gen2/EncodeSerials.h"

#include <QSettings>

namespace {
QString settingsKey(const EncodeInputs &inputs)
{
    const std::string key = inputs.extra.empty() ? inputs.key : inputs.key + "." + inputs.extra;
    return QStringLiteral("encodeSerials/%1/%2")
        .arg(QString::fromStdString(inputs.scheme), QString::fromStdString(key));
}

std::string withoutLeadingZeros(const std::string &digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    // A serial of zeros only becomes the empty string, so it sorts below every other number.
    return first == std::string::npos ? std::string() : digits.substr(first);
}

// Whether decimal serial a comes after b ("10" after "9", "0010" after "9").
bool serialAfter(const std::string &a, const std::string &b)
{
    const std::string x = withoutLeadingZeros(a), y = withoutLeadingZeros(b);
    // Comparing length first avoids integer conversion, so long serials cannot overflow.
    return x.size() != y.size() ? x.size() > y.size() : x > y;
}
} // namespace

std::optional<std::string> RememberedNextSerial(const EncodeInputs &inputs)
{
    if (inputs.key.empty())
        return std::nullopt;
    const QSettings settings(QStringLiteral("Korvan"), QStringLiteral("Korvan"));
    const std::string stored = settings.value(settingsKey(inputs)).toString().toStdString();
    // Anything but digits was not written here: it is no serial to offer.
    return NextSerial(stored) ? std::optional(stored) : std::nullopt;
}

std::optional<std::string> RememberWrittenSerial(const EncodeInputs &written)
{
    std::optional<std::string> next = NextSerial(written.serial);
    if (!next)
        return std::nullopt;
    // Rewriting an older serial must not move the count back: with "0100" remembered, writing
    // "0041" yields "0042", and "0100" is kept.
    if (const std::optional<std::string> remembered = RememberedNextSerial(written);
        remembered && serialAfter(*remembered, *next))
        next = remembered;
    QSettings settings(QStringLiteral("Korvan"), QStringLiteral("Korvan"));
    settings.setValue(settingsKey(written), QString::fromStdString(*next));
    return next;
}
