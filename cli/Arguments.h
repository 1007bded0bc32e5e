#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The words after a subcommand: options "--name VALUE" or "--name=VALUE", flags
// "--name", everything else positional; "--" ends the options. An option that
// the subcommand does not know, a flag given a value or an option without its
// value is a UsageError. When an option is given twice, the later one wins (values() has them all).
class Arguments {
public:
    Arguments(const std::vector<std::string> &words, const std::set<std::string> &options,
              const std::set<std::string> &flags);

    bool has(const std::string &name) const { return values_.count(name) != 0; }
    std::optional<std::string> value(const std::string &name) const;
    // Every value of an option that may be given more than once, in order.
    std::vector<std::string> values(const std::string &name) const;
    const std::vector<std::string> &positional() const { return positional_; }

    // The option's integer in min..max, or fallback when absent; a UsageError otherwise.
    long long integer(const std::string &name, long long min, long long max, long long fallback) const;

private:
    std::map<std::string, std::string> values_;
    std::map<std::string, std::vector<std::string>> everyValue_;
    std::vector<std::string> positional_;
};
