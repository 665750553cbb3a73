// The vekg command: option parsing and strict number checks shared by the
// subcommands, and the failure record. Options take "--name VALUE",
// "--name=VALUE" or "-x VALUE"; "--" ends the options.
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vekg_tool.h"

namespace vekgtool
{

namespace
{

// Long enough for a message naming a file of the longest path.
char gFailureMessage[8192];

// Each failure overwrites the one before, so only the last message is kept. Text that does not fit
// is cut, and the buffer still ends in NUL.
void recordMessage(const char *format, va_list args)
{
    vsnprintf(gFailureMessage, sizeof gFailureMessage, format, args);
}

} // namespace

int fail(int status, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    recordMessage(format, args);
    va_end(args);
    return status;
}

// The message is formatted into its own buffer first, because fail() writes gFailureMessage and
// adds the command name and the hint around it. A very long message can push the hint out of the
// record.
int failUsage(const char *command, const char *format, ...)
{
    char message[sizeof gFailureMessage];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    return fail(EXIT_BAD_INPUT, "%s: %s\nTry 'vekg %s --help' for more information.", command,
                message, command);
}

int failInput(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    recordMessage(format, args);
    va_end(args);
    return EXIT_BAD_INPUT;
}

// The pointer leads to the shared buffer, so a later failure changes the text behind it. Before
// any failure the text is empty.
const char *failureMessage()
{
    return gFailureMessage;
}

int printText(const char *text, const char *more)
{
    fputs(text, stdout);
    if (more != nullptr)
        fputs(more, stdout);
    // Flushing here brings a buffered write error out while the exit status can still report it.
    // ferror also catches a failed fputs, whose result is not checked above.
    if (fflush(stdout) != 0 || ferror(stdout))
        return fail(EXIT_NOT_WRITTEN, "cannot write standard output: %s", strerror(errno));
    return EXIT_OK;
}

namespace
{

// Treats the two tables as one run of indexes, the same that given[] and values[] use: with 3 own
// options, index 4 is shared[1]. The index must be below optionCount.
const OptionDef &optionAt(const ParsedArgs &args, size_t index)
{
    return index < args.ownCount ? args.own[index] : args.shared[index - args.ownCount];
}

size_t optionCount(const ParsedArgs &args)
{
    return args.ownCount + args.sharedCount;
}

// The index of the option of that long name (up to length bytes), or -1.
int findLong(const ParsedArgs &args, const char *name, size_t length)
{
    // Own options come first, so an own option hides a shared one of the same name.
    for (size_t i = 0; i < optionCount(args); ++i) {
        const char *known = optionAt(args, i).name;
        if (strlen(known) == length && memcmp(known, name, length) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int findShort(const ParsedArgs &args, char name)
{
    for (size_t i = 0; i < optionCount(args); ++i)
        if (optionAt(args, i).shortName != 0 && optionAt(args, i).shortName == name)
            return static_cast<int>(i);
    return -1;
}

// An option word split into its definition (-1 for an unknown name) and the value
// written into the word itself ("--name=value", "-nvalue").
struct OptionWord {
    int option;
    const char *inlineValue; // null when there is none
};

OptionWord splitOptionWord(const ParsedArgs &args, const char *word)
{
    OptionWord split = {-1, nullptr};
    // A short option takes the rest of its word as the value: "-ofile" is o with "file". Short
    // flags therefore cannot be joined, as the second letter would count as a value. Reading
    // word[1] and word[2] relies on parseArgs passing words of two characters or more.
    if (word[1] != '-') {
        split.option = findShort(args, word[1]);
        if (split.option >= 0 && word[2] != '\0')
            split.inlineValue = word + 2;
        return split;
    }
    const char *name = word + 2;
    const char *equals = strchr(name, '=');
    // For "--size=600x300" the name is the 4 bytes before the sign. "--size=" yields an empty
    // value, not null, so it counts as having one.
    size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : strlen(name);
    if (equals != nullptr)
        split.inlineValue = equals + 1;
    split.option = findLong(args, name, length);
    return split;
}

// Record one option word; a value in the next word moves *i past it.
int storeOption(const char *command, const char *word, const OptionWord &split, int argc,
                char **argv, int *i, ParsedArgs &args)
{
    if (split.option < 0)
        return failUsage(command, "unknown option %s", word);
    const OptionDef &option = optionAt(args, static_cast<size_t>(split.option));
    if (args.given[split.option])
        return failUsage(command, "option --%s given twice", option.name);
    args.given[split.option] = true;
    if (!option.takesValue) {
        if (split.inlineValue != nullptr)
            return failUsage(command, "option --%s takes no value", option.name);
    } else if (split.inlineValue != nullptr) {
        args.values[split.option] = split.inlineValue;
    } else if (*i + 1 < argc) {
        // The next word is taken whatever it looks like, so "-o -" and negative numbers work as
        // values. Advancing the caller's index keeps parseArgs from reading that word again.
        args.values[split.option] = argv[++*i];
    } else {
        return failUsage(command, "option %s needs a value", word);
    }
    return EXIT_OK;
}

} // namespace

bool hasOption(const ParsedArgs &args, const char *name)
{
    // Help is in neither table; parseArgs keeps it in a field of its own.
    if (strcmp(name, "help") == 0)
        return args.help;
    int index = findLong(args, name, strlen(name));
    return index >= 0 && args.given[index];
}

// Null also comes back for a flag that was given and for a name in neither table; hasOption tells
// a given flag apart.
const char *optionValue(const ParsedArgs &args, const char *name)
{
    int index = findLong(args, name, strlen(name));
    return index >= 0 ? args.values[index] : nullptr;
}

int parseArgs(const char *command, int argc, char **argv, int first, const OptionDef *own,
              size_t ownCount, const OptionDef *shared, size_t sharedCount, ParsedArgs &args)
{
    // Clears marks and values from an earlier parse. The record then holds pointers into the
    // tables and argv, which must outlive it.
    args = ParsedArgs{};
    args.own = own;
    args.ownCount = ownCount;
    args.shared = shared;
    args.sharedCount = sharedCount;
    // given[] and values[] have kMaxOptions entries, so this check must come before any option is
    // stored.
    if (ownCount + sharedCount > kMaxOptions)
        return fail(EXIT_BAD_INPUT, "%s: more than %d options defined", command, kMaxOptions);
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const char *word = argv[i];
        if (optionsEnded || strcmp(word, "-") == 0 || strlen(word) < 2 || word[0] != '-') {
            if (args.positionalCount < kMaxPositional)
                args.positional[args.positionalCount] = word;
            // Counts words beyond the array too, so a caller can detect surplus ones but must not
            // index positional[] by this count alone.
            ++args.positionalCount;
        } else if (strcmp(word, "--") == 0) {
            optionsEnded = true;
        } else if (strcmp(word, "--help") == 0 || strcmp(word, "-h") == 0) {
            // Parsing goes on after help, so a bad option later in the line still fails.
            args.help = true;
        } else {
            VEKG_TRY(storeOption(command, word, splitOptionWord(args, word), argc, argv, &i, args));
        }
    }
    return EXIT_OK;
}

namespace
{

// The integer of the first length bytes of text.
bool parseIntegerSpan(const char *text, size_t length, long long &result)
{
    // A sign alone, or an empty span, leaves no digits and is refused below.
    size_t start = length > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (start == length)
        return false;
    // strtoll would skip leading blanks; this loop refuses them.
    for (size_t i = start; i < length; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would look
    // like a new one.
    errno = 0;
    char *end = nullptr;
    result = strtoll(text, &end, 10);
    // strtoll knows nothing of length, so the span must end at a non-digit: in "600x300" with
    // length 3 it stops at the x.
    return errno == 0 && end == text + length;
}

} // namespace

bool parseInteger(const char *text, long long &result)
{
    return parseIntegerSpan(text, strlen(text), result);
}

int integerOption(const char *command, const ParsedArgs &args, const char *name, long long fallback,
                  long long low, long long high, long long &result)
{
    const char *text = optionValue(args, name);
    // Set before the checks, so result holds the fallback after a failure too. The fallback itself
    // is not checked against low and high.
    result = fallback;
    if (text == nullptr)
        return EXIT_OK;
    long long number = 0;
    if (!parseInteger(text, number))
        return failUsage(command, "--%s: not a number: \"%s\"", name, text);
    if (number < low || number > high)
        return failUsage(command, "--%s: %s is out of range (%lld to %lld)", name, text, low, high);
    result = number;
    return EXIT_OK;
}

int sizeOption(const char *command, const ParsedArgs &args, Size fallback, Size minimum, Size &size)
{
    const long long maxSide = 4096;
    const char *text = optionValue(args, "size");
    size = fallback;
    if (text == nullptr)
        return EXIT_OK;
    // "600x300" splits at the first x into 600 and 300. In "600x300x2" the second part is "300x2",
    // which parseInteger refuses.
    const char *cross = strchr(text, 'x');
    long long width = 0;
    long long height = 0;
    if (cross == nullptr || !parseIntegerSpan(text, static_cast<size_t>(cross - text), width) ||
        !parseInteger(cross + 1, height))
        return failUsage(command, "--size: expected WIDTHxHEIGHT, e.g. 600x300, not \"%s\"", text);
    if (width < minimum.width || height < minimum.height || width > maxSide || height > maxSide)
        return failUsage(command, "--size: %s is out of range (%dx%d to %lldx%lld)", text,
                         static_cast<int>(minimum.width), static_cast<int>(minimum.height), maxSide,
                         maxSide);
    // The range check above makes both casts lossless.
    size = Size{static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return EXIT_OK;
}

} // namespace vekgtool
