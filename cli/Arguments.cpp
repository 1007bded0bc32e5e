/*
 * Sorts a subcommand's words in one pass into named values, a list per option and the positional
 * words, which the lookups then read without changing. The constructor throws at the first word it
 * can't accept, so a finished object holds only known names; whether a value is a number is
 * checked when integer() asks.
 */
#include "cli/Arguments.h"

#include "cli/Failure.h"
#include "core/DecimalText.h"

Arguments::Arguments(const std::vector<std::string> &words, const std::set<std::string> &options,
                     const std::set<std::string> &flags)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (word == "--") {
            positional_.insert(positional_.end(), words.begin() + static_cast<long>(i) + 1, words.end());
            return;
        }
        if (word.size() < 3 || word.compare(0, 2, "--") != 0) {
            positional_.push_back(word);
            continue;
        }
        const std::size_t equals = word.find('=');
        // For "--tcp=host" the first '=' is at index 5, so the name is the 3 characters from index
        // 2; later '=' signs stay in the value.
        const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        if (flags.count(name)) {
            if (equals != std::string::npos)
                throw UsageError("--" + name + " takes no value");
            // The empty entry is what has() finds; a flag gets no everyValue_ list.
            values_[name] = "";
        } else if (options.count(name)) {
            // The following word is consumed even if it starts with "--", and ++i keeps the loop
            // from parsing it again.
            if (equals != std::string::npos)
                values_[name] = word.substr(equals + 1);
            else if (i + 1 < words.size())
                values_[name] = words[++i];
            else
                throw UsageError("--" + name + " needs a value");
            everyValue_[name].push_back(values_[name]);
        } else {
            throw UsageError("unknown option --" + name);
        }
    }
}

std::optional<std::string> Arguments::value(const std::string &name) const
{
    const auto found = values_.find(name);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> Arguments::values(const std::string &name) const
{
    const auto found = everyValue_.find(name);
    return found == everyValue_.end() ? std::vector<std::string>{} : found->second;
}

long long Arguments::integer(const std::string &name, long long min, long long max, long long fallback) const
{
    // The fallback skips the range check, so it may lie outside min..max.
    const auto text = value(name);
    if (!text)
        return fallback;
    const auto number = ParseInteger(*text, min, max);
    if (!number)
        throw UsageError("--" + name + " takes a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not \"" + *text + "\"");
    return *number;
}
