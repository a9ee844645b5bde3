// dravel: runs the filter on Y4M video through its exported boundary, as a
// host does. Commands: process, preview, demo.
#include <cstdio>
#include <new>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "formats/output_file.h"

namespace {

// The commands, in the order the usage and the messages name them.
struct Command {
    const char *name;
    const char *summary;  ///< its lines of the usage, indented past the name
    int (*run)(int argc, char **argv);
};

constexpr Command kCommands[] = {
    {"process", "crop and scale a Y4M stream by keyframes\n", cli::RunProcess},
    {"preview",
     "pictures as PNG: a frame with its clip beside the result, a\n"
     "            contact sheet of the result, or a plot of the margins\n",
     cli::RunPreview},
    {"demo", "run the built-in test clip through the filter\n", cli::RunDemo},
};

// The names in order, the last one joined by `lastJoin`: "a, b or c".
std::string CommandList(const char *lastJoin)
{
    std::string list;
    const size_t n = sizeof kCommands / sizeof kCommands[0];
    for (size_t i = 0; i < n; ++i)
        list += std::string(i == 0 ? "" : i + 1 == n ? lastJoin : ", ") + kCommands[i].name;
    return list;
}

void PrintHelp()
{
    std::string help = "usage: dravel COMMAND [OPTIONS]\n\n";
    for (const Command &c : kCommands)
        help += "  " + std::string(c.name) + std::string(10 - std::string(c.name).size(), ' ') + c.summary;
    help += "\n"
            "dravel COMMAND --help lists the command's options; dravel --version (-V)\n"
            "prints the version.\n";
    std::fputs(help.c_str(), stdout);
}

int Run(int argc, char **argv)
{
    if (argc < 2)
        return cli::UsageError("", "a command is needed: " + CommandList(" or "));
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        PrintHelp();
        return 0;
    }
    if (command == "-V" || command == "--version") {
        std::printf("dravel %s\n", DRAVEL_VERSION);
        return 0;
    }
    for (const Command &c : kCommands)
        if (command == c.name)
            return c.run(argc, argv);
    return cli::UsageError("", "unknown command '" + command + "'; the commands are " + CommandList(" and "));
}

}  // namespace

int main(int argc, char **argv)
{
    formats::RemovePartialOutputOnInterrupt();
    // Whatever ran short was unwound, its temporary files removed.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fputs("dravel: out of memory\n", stderr);
        return 1;
    }
}
