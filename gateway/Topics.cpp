/*
 * Finds the reader id in a command topic by cutting off the prefix and the leaf.
 */
#include "gateway/Topics.h"

std::string Topics::readerOfCommand(const std::string &topic) const
{
    static const std::string kLeaf = "/command";
    // The length test comes first, so the character after the prefix exists and the id is not
    // empty.
    if (topic.size() <= prefix_.size() + 1 + kLeaf.size() || topic.compare(0, prefix_.size(), prefix_) != 0 ||
        topic[prefix_.size()] != '/' || !topic.ends_with(kLeaf))
        return {};
    const std::string reader = topic.substr(prefix_.size() + 1, topic.size() - prefix_.size() - 1 - kLeaf.size());
    return reader.find('/') == std::string::npos ? reader : std::string();
}
