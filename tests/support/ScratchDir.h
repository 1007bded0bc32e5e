#pragma once
// A private scratch directory under the system's temporary directory, removed
// with everything in it at the end of its scope. Header-only, no test
// framework inside. Tests never share a fixed path: up to eight people run
// them on one machine at once.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvan-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a scratch directory");
        path_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A scratch directory that is the working directory for its lifetime, so that
// the main window reads ./Language.dat only when the test wrote one there.
class ScratchWorkingDir : public ScratchDir {
public:
    ScratchWorkingDir() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(path()); }
    ~ScratchWorkingDir() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};
