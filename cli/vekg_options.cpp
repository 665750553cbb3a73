// The vekg command: option parsing and strict number checks shared by the
// subcommands. Options take "--name VALUE", "--name=VALUE" or "-x VALUE";
// "--" ends the options.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "vekg_tool.h"

namespace vekgtool
{

// Throws rather than returns, and the checks below rely on that: the code after a failed check
// runs as if the check had passed.
void failUsage(const std::string &command, const std::string &message)
{
    throw Failure{EXIT_BAD_INPUT, command + ": " + message + "\nTry 'vekg " + command +
                                      " --help' for more information."};
}

void failInput(const std::string &message)
{
    throw Failure{EXIT_BAD_INPUT, message};
}

// Flushes before testing for errors, because text still sitting in the stdio buffer can fail only
// when it is written out. The ferror test also catches an fputs that failed earlier.
void printText(std::initializer_list<const char *> texts)
{
    for (const char *text : texts)
        std::fputs(text, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw Failure{EXIT_NOT_WRITTEN,
                      std::string("cannot write standard output: ") + std::strerror(errno)};
}

// Looks in both maps, so one call answers for options with and without a value.
bool ParsedArgs::has(const std::string &name) const
{
    return flags.count(name) != 0 || values.count(name) != 0;
}

// Null means the option was not given, which differs from an empty value such as "--name=". The
// pointer refers into args, so it must not outlive it.
const std::string *ParsedArgs::value(const std::string &name) const
{
    auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
}

static const OptionDef *findLong(const std::vector<OptionDef> &options, const std::string &name)
{
    for (const OptionDef &option : options)
        if (name == option.name)
            return &option;
    return nullptr;
}

// A shortName of 0 marks an option that has only a long form. The result points into the caller's
// table, as in findLong.
static const OptionDef *findShort(const std::vector<OptionDef> &options, char name)
{
    for (const OptionDef &option : options)
        if (option.shortName != 0 && option.shortName == name)
            return &option;
    return nullptr;
}

// An option word split into its definition (null for an unknown name) and the value
// written into the word itself ("--name=value", "-nvalue").
struct OptionWord {
    const OptionDef *option = nullptr;
    std::string inlineValue;
    // Needed beside inlineValue because "--name=" carries a value that is empty.
    bool hasInlineValue = false;
};

// Reads word[1] unchecked, so the word must have at least two characters; parseArgs filters out
// shorter ones first.
static OptionWord splitOptionWord(const std::vector<OptionDef> &options, const std::string &word)
{
    OptionWord split;
    if (word[1] != '-') {
        split.option = findShort(options, word[1]);
        if (split.option != nullptr && word.size() > 2) {
            split.inlineValue = word.substr(2);
            split.hasInlineValue = true;
        }
        return split;
    }
    std::string name = word.substr(2);
    // Only the first '=' splits: "--title=a=b" gives the name "title" and the value "a=b".
    size_t equals = name.find('=');
    if (equals != std::string::npos) {
        split.inlineValue = name.substr(equals + 1);
        split.hasInlineValue = true;
        name.resize(equals);
    }
    split.option = findLong(options, name);
    return split;
}

// Record one option word; a value in the next word moves *i past it.
static void storeOption(const std::string &command, const std::string &word,
                        const OptionWord &split, int argc, char **argv, int *i, ParsedArgs &args)
{
    if (split.option == nullptr)
        failUsage(command, "unknown option " + word);
    // Both spellings are stored under the long name, so "-x 1 --name 2" counts as a duplicate when
    // x is the short form of name.
    std::string name = split.option->name;
    if (args.has(name))
        failUsage(command, "option --" + name + " given twice");
    if (!split.option->takesValue) {
        if (split.hasInlineValue)
            failUsage(command, "option --" + name + " takes no value");
        args.flags[name] = true;
    } else if (split.hasInlineValue) {
        args.values[name] = split.inlineValue;
    } else if (*i + 1 < argc) {
        // The next word is taken as it stands, even with a leading dash, so "-o -" and a negative
        // number work as values.
        args.values[name] = argv[++*i];
    } else {
        failUsage(command, "option " + word + " needs a value");
    }
}

ParsedArgs parseArgs(const std::string &command, int argc, char **argv, int first,
                     const std::vector<OptionDef> &options)
{
    ParsedArgs args;
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        std::string word = argv[i];
        // A lone "-" and an empty word are positional. The size test comes before word[0] is
        // examined.
        if (optionsEnded || word == "-" || word.size() < 2 || word[0] != '-')
            args.positional.push_back(word);
        else if (word == "--")
            optionsEnded = true;
        else if (word == "--help" || word == "-h")
            args.flags["help"] = true;
        else
            storeOption(command, word, splitOptionWord(options, word), argc, argv, &i, args);
    }
    return args;
}

bool parseInteger(const std::string &text, long long &result)
{
    size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (start == text.size())
        return false;
    // Checking digits first rejects what strtoll would accept or ignore, such as leading spaces or
    // the tail of "12abc".
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    // strtoll reports overflow through errno but never clears it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    char *end = nullptr;
    result = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// Both bounds are inclusive. The fallback is returned without a range check, so callers must pass
// a suitable one.
long long integerOption(const std::string &command, const ParsedArgs &args, const std::string &name,
                        long long fallback, long long low, long long high)
{
    const std::string *text = args.value(name);
    if (text == nullptr)
        return fallback;
    long long number = 0;
    if (!parseInteger(*text, number))
        failUsage(command, "--" + name + ": not a number: \"" + *text + "\"");
    if (number < low || number > high)
        failUsage(command, "--" + name + ": " + *text + " is out of range (" + std::to_string(low) +
                               " to " + std::to_string(high) + ")");
    return number;
}

Size sizeOption(const std::string &command, const ParsedArgs &args, Size fallback, Size minimum)
{
    const long long maxSide = 4096;
    const std::string *text = args.value("size");
    if (text == nullptr)
        return fallback;
    size_t cross = text->find('x');
    long long width = 0;
    long long height = 0;
    // For "600x300" cross is 3, giving "600" and "300". "600x300x2" fails because the second part
    // is "300x2". The npos test must come first, since both substr calls depend on a real
    // position.
    if (cross == std::string::npos || !parseInteger(text->substr(0, cross), width) ||
        !parseInteger(text->substr(cross + 1), height))
        failUsage(command, "--size: expected WIDTHxHEIGHT, e.g. 600x300, not \"" + *text + "\"");
    if (width < minimum.width || height < minimum.height || width > maxSide || height > maxSide)
        failUsage(command, "--size: " + *text + " is out of range (" +
                               std::to_string(minimum.width) + "x" +
                               std::to_string(minimum.height) + " to " + std::to_string(maxSide) +
                               "x" + std::to_string(maxSide) + ")");
    // Neither side exceeds 4096 here, so large input cannot overflow the narrowing casts.
    return Size{static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

} // namespace vekgtool
