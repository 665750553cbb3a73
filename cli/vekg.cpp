// The vekg command: draws the library's graphs from text files, for shell
// scripts, CGI scripts and cron jobs. This file dispatches the subcommands
// and prints the message of a failure with its exit status (0, 1 not written, 2 bad
// usage or input).
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "vekg_tool.h"

namespace
{

// Looks up the first argument in a table of subcommands and runs the function found there.
// runCommand wraps the call, so a failure message that the subcommand left behind is printed in
// one place. The functions receive the full argument list, with the subcommand's name still at
// index 1. Bad usage found here prints to standard error and returns the same status as bad input.
const char *const kUsage =
    "Usage: vekg COMMAND [OPTIONS] ...\n"
    "Draw statistics graphs as 8-bit palette PNG (or BMP) files.\n"
    "\n"
    "Commands:\n"
    "  linestats    a week of hourly line rates and error ratios, from a CSV file\n"
    "  history      a value history, from one sample per line\n"
    "  temperature  a temperature history, from one sample per line\n"
    "  powerline    a scatter graph of value pairs, from two columns per line\n"
    "  demo [DIR]   sample pictures of all four graphs in DIR (default out)\n"
    "\n"
    "Run 'vekg COMMAND --help' for the options of a command.\n"
    "  --version    print the version\n"
    "Exit status: 0 written, 1 the picture could not be written, 2 bad usage or input.\n";

struct Command {
    const char *name;
    int (*run)(int argc, char **argv);
};

// A new subcommand needs a row here and a line in kUsage, which is a separate text.
const Command kCommands[] = {
    {"linestats", vekgtool::runLinestats},
    {"history", vekgtool::runHistory},
    {"temperature", vekgtool::runTemperature},
    {"powerline", vekgtool::runPowerline},
    {"demo", vekgtool::runDemo},
};

const Command *findCommand(const char *name)
{
    for (const Command &command : kCommands)
        if (strcmp(command.name, name) == 0)
            return &command;
    return nullptr;
}

int printVersion(int, char **)
{
    // The library a program runs with may be another than its header's.
    if (strcmp(VekVersion(), VEKG_VERSION_STRING) == 0)
        return vekgtool::printText("vekg " VEKG_VERSION_STRING "\n");
    char inUse[128];
    snprintf(inUse, sizeof inUse, "libvekg %s (in use)\n", VekVersion());
    return vekgtool::printText("vekg " VEKG_VERSION_STRING "\n", inUse);
}

int printUsage(int, char **)
{
    return vekgtool::printText(kUsage);
}

int runCommand(int (*run)(int, char **), int argc, char **argv)
{
    int status = run(argc, argv);
    // Read after the run, because the subcommand sets it. A failure that left no message ends with
    // its status alone.
    const char *message = vekgtool::failureMessage();
    if (status != vekgtool::EXIT_OK && message[0] != '\0')
        fprintf(stderr, "vekg: %s\n", message);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // Loads the time zone from TZ before any subcommand runs; localtime_r is not required to do
    // that itself.
    tzset();
    if (argc < 2) {
        fputs(kUsage, stderr);
        return vekgtool::EXIT_BAD_INPUT;
    }
    const char *word = argv[1];
    if (strcmp(word, "--help") == 0 || strcmp(word, "-h") == 0)
        return runCommand(printUsage, argc, argv);
    if (strcmp(word, "--version") == 0)
        return runCommand(printVersion, argc, argv);
    // "vekg help history" becomes "vekg history --help". With an unknown name or another number of
    // words this is skipped, and "help" is then reported as an unknown command.
    if (strcmp(word, "help") == 0 && argc == 3 && findCommand(argv[2]) != nullptr) {
        // A writable array, because the subcommands take char ** and a string literal is const.
        char help[] = "--help";
        char *helpArgs[] = {argv[0], argv[2], help, nullptr};
        return runCommand(findCommand(argv[2])->run, 3, helpArgs);
    }
    const Command *command = findCommand(word);
    if (command == nullptr) {
        fprintf(stderr, "vekg: unknown command \"%s\"\nTry 'vekg --help'.\n", word);
        return vekgtool::EXIT_BAD_INPUT;
    }
    return runCommand(command->run, argc, argv);
}
