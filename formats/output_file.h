// Output that never leaves a half-written file behind: it goes to a
// temporary file beside the target and replaces the target only when
// complete, keeping its permission bits (and owner where allowed). A
// symbolic link is followed and its target replaced. A character device, a
// FIFO or a socket is written straight through, as is "-", standard output;
// a directory is refused.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace formats {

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
    std::string path_;    // as given, for messages
    std::string target_;  // what is replaced: path_ with its links followed
    std::string temp_;
    int held_ = -1;  // temp_'s slot for the interrupt handler
    FILE *stream_ = nullptr;
    std::vector<char> buffer_;  // the stream's, outliving it (closed in Commit or Abandon)
    bool straight_ = false;  // written in place, nothing to rename
};

/// Removes every open temporary file on SIGINT, SIGTERM, SIGHUP or SIGPIPE,
/// then ends by the signal as if it had not been caught. A signal the tool
/// was started with ignored stays ignored.
void RemovePartialOutputOnInterrupt();

/// True when standard output is a terminal (on Windows, a console), where
/// binary output is only noise.
bool StandardOutputIsTerminal();

/// Opens `path` for reading ("-" is standard input), in binary mode.
FILE *OpenInput(const std::string &path, std::string *error);

/// Gives the run's one frame input, fresh from OpenInput, a large buffer
/// (and, as a pipe, a large pipe), kept to the end of the program.
void BufferFrameInput(FILE *in);

}  // namespace formats
