// dravel: runs the filter on Y4M video through its exported boundary, as a
// host does. Commands: process, preview, demo.
#include <cstdio>
#include <new>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "formats/output_file.h"

namespace {

const char kHelp[] =
    "usage: dravel COMMAND [OPTIONS]\n"
    "\n"
    "  process   crop and scale a Y4M stream by keyframes\n"
    "  preview   pictures as PNG: a frame with its clip beside the result, a\n"
    "            contact sheet of the result, or a plot of the margins\n"
    "  demo      run the built-in test clip through the filter\n"
    "\n"
    "dravel COMMAND --help lists the command's options; dravel --version (-V)\n"
    "prints the version.\n";

int Run(int argc, char **argv)
{
    if (argc < 2)
        return cli::UsageError("", "a command is needed: process, preview or demo");
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (command == "-V" || command == "--version") {
        std::printf("dravel %s\n", DRAVEL_VERSION);
        return 0;
    }
    if (command == "process")
        return cli::RunProcess(argc, argv);
    if (command == "preview")
        return cli::RunPreview(argc, argv);
    if (command == "demo")
        return cli::RunDemo(argc, argv);
    return cli::UsageError("", "unknown command '" + command + "'; the commands are process, preview and demo");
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
