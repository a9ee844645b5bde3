// The command line of one command: its options, its file names, and the
// two-line usage error (what is wrong, then where the help is).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace cli {

/// Exit statuses: a run that failed, and a command line that is wrong.
constexpr int kRunFailed = 1;
constexpr int kUsageError = 2;

struct Options {
    std::map<std::string, std::string> values;  // valued options given, by name
    bool quiet = false, help = false;
    std::vector<std::string> flags;  // the command's own flags given
    std::vector<std::string> positional;

    bool Given(const std::string &name) const { return values.count(name) != 0; }
    /// The value, or "" when the option was not given.
    std::string Get(const std::string &name) const;
    bool Flag(const std::string &name) const;
};

/// Parses argv[2..] of `command`, which takes the valued options `valued`,
/// the flags -q and -h/--help and its own `flags`. False with a message for
/// an option the command does not take, one given twice, or one without
/// its value (the end of the line, or another option where the value
/// belongs).
bool ParseOptions(int argc, char **argv, std::initializer_list<const char *> valued, Options *o,
                  std::string *error, std::initializer_list<const char *> flags = {});

/// "dravel: MESSAGE" and a line pointing to `command`'s help; returns
/// kUsageError. `command` may be empty for the tool's own help.
int UsageError(const std::string &command, const std::string &message);
/// "dravel: MESSAGE"; returns kRunFailed.
int Fail(const std::string &message);

/// Digits only, lo..hi.
bool ParseCount(const std::string &s, int64_t lo, int64_t hi, int64_t *v);
/// WIDTHxHEIGHT (or WIDTHXHEIGHT), each side lo..hi. False with what is wrong ("expected
/// WIDTHxHEIGHT..." or the range) in `why`.
bool ParseSize(const std::string &s, int32_t lo, int32_t hi, int32_t *w, int32_t *h, std::string *why);

}  // namespace cli
