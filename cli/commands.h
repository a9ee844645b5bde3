// The tool's commands, each given the whole command line (argv[1] is the
// command's name); each returns the exit status.
#pragma once

namespace cli {

int RunProcess(int argc, char **argv);
int RunPreview(int argc, char **argv);
int RunDemo(int argc, char **argv);

}  // namespace cli
