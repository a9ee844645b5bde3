// Output that never leaves a half-written file behind: it goes to a
// temporary file beside the target and replaces the target only when
// complete. "-" is standard output, written as it comes.
#pragma once

#include <cstdio>
#include <string>

namespace cli {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // abandons the file unless it was committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    /// False with "PATH: reason" when the temporary file cannot be made.
    bool Open(const std::string &path, std::string *error);
    FILE *stream() const { return stream_; }

    /// Flushes, closes and moves the file into place. False with a message
    /// (and the temporary file removed) when any of that fails.
    bool Commit(std::string *error);
    void Abandon();

private:
    std::string path_;
    std::string temp_;
    FILE *stream_ = nullptr;
    bool isStdout_ = false;
};

/// Removes every open temporary file when the user interrupts the tool.
void RemovePartialOutputOnInterrupt();

/// Opens `path` for reading ("-" is standard input), in binary mode.
FILE *OpenInput(const std::string &path, std::string *error);

}  // namespace cli
