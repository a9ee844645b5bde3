/*
 * Sorts the arguments after the command name into valued options, flags and file names, and holds
 * the number parsers and error printers that go with them. ParseOptions only checks the form of
 * the command line and returns its message as text; what a value means is left to the caller, with
 * ParseCount and ParseSize to convert it. UsageError and Fail print to standard error and return
 * the exit status, so a caller can print and return in one statement.
 */
#include "cli/options.h"

#include <cstdio>

#include "formats/quote.h"

namespace cli {

std::string Options::Get(const std::string &name) const
{
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
}

bool Options::Flag(const std::string &name) const
{
    for (const std::string &f : flags)
        if (f == name)
            return true;
    return false;
}

namespace {

bool IsFlag(const std::string &a)
{
    return a == "-q" || a == "--quiet" || a == "-h" || a == "--help";
}

}  // namespace

bool ParseOptions(int argc, char **argv, std::initializer_list<const char *> valued, Options *o,
                  std::string *error, std::initializer_list<const char *> flags)
{
    // argv[0] is the program and argv[1] the command, so options start at 2.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            o->help = true;
            continue;
        }
        if (a == "-q" || a == "--quiet") {
            o->quiet = true;
            continue;
        }
        bool flag = false;
        for (const char *name : flags)
            flag = flag || a == name;
        if (flag) {
            // Only the command's own flags are refused when repeated; -q and -h may be given more
            // than once.
            if (o->Flag(a)) {
                *error = a + " is given twice";
                return false;
            }
            o->flags.push_back(a);
            continue;
        }
        bool known = false;
        for (const char *name : valued)
            known = known || a == name;
        if (known) {
            // "-" is a value (standard input or output); "--x" or a flag is
            // the next option, so this one's value is missing.
            const std::string next = i + 1 < argc ? argv[i + 1] : "";
            // Only "--" with something after it, or one of the shared flags, counts as an option
            // here. A value such as "-5" is taken, and judging it is up to whoever reads the
            // value.
            if (i + 1 >= argc || IsFlag(next) || (next.size() > 2 && next.compare(0, 2, "--") == 0)) {
                *error = a + " needs a value" + (i + 1 < argc ? " (found the option " + next + ")" : "");
                return false;
            }
            if (o->Given(a)) {
                *error = a + " is given twice (" + formats::Quoted(o->Get(a)) + " and " + formats::Quoted(next) + ")";
                return false;
            }
            o->values[a] = next;
            // Steps over the value, which would otherwise be read as an argument of its own.
            ++i;
            continue;
        }
        // The size test lets a lone "-" through as a file name.
        if (a.size() > 1 && a[0] == '-') {
            *error = "unknown option " + a + " for " + argv[1];
            return false;
        }
        o->positional.push_back(a);
    }
    return true;
}

int UsageError(const std::string &command, const std::string &message)
{
    const std::string help = command.empty() ? "dravel --help" : "dravel " + command + " --help";
    std::fprintf(stderr, "dravel: %s\n'%s' lists the options.\n", message.c_str(), help.c_str());
    return kUsageError;
}

int Fail(const std::string &message)
{
    std::fprintf(stderr, "dravel: %s\n", message.c_str());
    return kRunFailed;
}

bool ParseCount(const std::string &s, int64_t lo, int64_t hi, int64_t *v)
{
    // Ten digits at most keep n below 10^10, so the loop cannot overflow int64_t and the range can
    // wait until the end.
    if (s.empty() || s.size() > 10)
        return false;
    int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    if (n < lo || n > hi)
        return false;
    *v = n;
    return true;
}

bool ParseSize(const std::string &s, int32_t lo, int32_t hi, int32_t *w, int32_t *h, std::string *why)
{
    // 1280X720 is as plain a size as 1280x720.
    const size_t x = s.find_first_of("xX");
    int64_t a, b;
    // Splits at the first x, so "1280x720x2" fails because "720x2" is not all digits. The wide
    // range here lets a well-formed size such as "0x720" reach the range message below, and keeps
    // both sides within int32_t for the casts.
    if (x == std::string::npos || !ParseCount(s.substr(0, x), 0, 1 << 30, &a) ||
        !ParseCount(s.substr(x + 1), 0, 1 << 30, &b)) {
        *why = "expected WIDTHxHEIGHT, e.g. 1280x720";
        return false;
    }
    if (a < lo || a > hi || b < lo || b > hi) {
        *why = "each side must be " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
    }
    *w = static_cast<int32_t>(a);
    *h = static_cast<int32_t>(b);
    return true;
}

}  // namespace cli
