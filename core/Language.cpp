#include "core/Language.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {
// Enough for one integer with some blanks around it; the rest of a file is never read.
constexpr std::size_t kLanguageFileBytes = 32;
} // namespace

int ReadLanguageFile(const std::string &path, int fallback)
{
    // Only a regular file counts: opening or reading a FIFO or a device could block start-up.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return fallback;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fallback;
    char text[kLanguageFileBytes + 1] = {};
    ssize_t length = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        length = ::read(fd, text, kLanguageFileBytes);
    ::close(fd);
    int value = fallback;
    if (length <= 0 || std::sscanf(text, "%d", &value) != 1)
        value = fallback;
    return value;
}

CaptionSet CaptionSetFor(int languageFlag)
{
    if (languageFlag == 0)
        return CaptionSet::Chinese;
    if (languageFlag == 1)
        return CaptionSet::English;
    return CaptionSet::Template;
}
