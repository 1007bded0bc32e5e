/*
 * Reads a language number from a text file and maps such a number to a caption set.
 */
#include "app/Language.h"

#include <cstdio>

int LanguageFlag = 0;

int ReadLanguageFile(const std::string &path, int fallback)
{
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return fallback;
    int value = fallback;
    // An empty or non-numeric file gives the fallback, while "1 abc" still reads as 1.
    if (std::fscanf(file, "%d", &value) != 1)
        value = fallback;
    std::fclose(file);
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
