// The vekg command: reads the text inputs (samples, value pairs, the week CSV,
// event times) with messages that name the file, the line and the value.
// Comments start with '#'; blank lines are skipped.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>

#include "vekg_tool.h"

namespace vekgtool
{

namespace
{

const char *const kWeekColumns[] = {"downRate1",  "downRate2", "downRefRate", "downFillRate",
                                    "downBer",    "upRate1",   "upRate2",     "upRefRate",
                                    "upFillRate", "upBer"};

std::string trim(const std::string &text)
{
    const char *blanks = " \t\r\n\f\v";
    size_t start = text.find_first_not_of(blanks);
    if (start == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(blanks);
    return text.substr(start, end - start + 1);
}

std::vector<std::string> splitBlanks(const std::string &text)
{
    std::vector<std::string> words;
    size_t pos = 0;
    const char *blanks = " \t\r\n\f\v";
    while ((pos = text.find_first_not_of(blanks, pos)) != std::string::npos) {
        size_t end = text.find_first_of(blanks, pos);
        words.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end;
    }
    return words;
}

std::vector<std::string> splitCommas(const std::string &text)
{
    std::vector<std::string> fields;
    size_t pos = 0;
    for (;;) {
        size_t comma = text.find(',', pos);
        fields.push_back(trim(text.substr(pos, comma == std::string::npos ? comma : comma - pos)));
        if (comma == std::string::npos)
            return fields;
        pos = comma + 1;
    }
}

std::string where(const InputText &input, int line)
{
    return input.name + ":" + std::to_string(line) + ": ";
}

// A value of the line in [low, high], or an input failure naming it.
long long lineValue(const InputText &input, int line, const std::string &text, long long low,
                    long long high)
{
    long long number = 0;
    if (text.empty())
        failInput(where(input, line) + "empty value");
    if (!parseInteger(text, number))
        failInput(where(input, line) + "not a number: \"" + text + "\"");
    if (number < low || number > high)
        failInput(where(input, line) + "out of range: \"" + text + "\" (expected " +
                  std::to_string(low) + " to " + std::to_string(high) + ")");
    return number;
}

std::string plural(size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

InputText readInput(const std::string &path)
{
    InputText input;
    std::string line;
    if (path == "-") {
        input.name = "<stdin>";
        while (std::getline(std::cin, line))
            input.lines.push_back(line);
        if (std::cin.bad())
            failInput("cannot read standard input");
        return input;
    }
    input.name = path;
    std::ifstream file(path);
    if (!file)
        failInput("cannot read " + path + ": " + std::strerror(errno));
    while (std::getline(file, line))
        input.lines.push_back(line);
    if (file.bad())
        failInput("cannot read " + path + ": " + std::strerror(errno));
    return input;
}

std::vector<DataLine> dataLines(const InputText &input)
{
    std::vector<DataLine> lines;
    for (size_t i = 0; i < input.lines.size(); ++i) {
        std::string text = input.lines[i];
        size_t hash = text.find('#');
        if (hash != std::string::npos)
            text.resize(hash);
        text = trim(text);
        if (!text.empty())
            lines.push_back(DataLine{static_cast<int>(i + 1), text});
    }
    return lines;
}

std::vector<int32_t> readSamples(const InputText &input, size_t maxCount)
{
    std::vector<int32_t> samples;
    for (const DataLine &line : dataLines(input)) {
        std::vector<std::string> words = splitBlanks(line.text);
        if (words.size() != 1)
            failInput(where(input, line.number) + "expected one value per line, found " +
                      std::to_string(words.size()));
        if (samples.size() == maxCount)
            failInput(where(input, line.number) + "too many samples: at most " +
                      std::to_string(maxCount) + " expected");
        samples.push_back(static_cast<int32_t>(lineValue(input, line.number, words[0],
                                                         std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max())));
    }
    return samples;
}

void readPairs(const InputText &input, size_t maxCount, std::vector<uint16_t> &xs,
               std::vector<uint16_t> &ys)
{
    xs.clear();
    ys.clear();
    for (const DataLine &line : dataLines(input)) {
        std::vector<std::string> words = line.text.find(',') != std::string::npos
                                             ? splitCommas(line.text)
                                             : splitBlanks(line.text);
        if (words.size() != 2)
            failInput(where(input, line.number) + "expected two values (x y) per line, found " +
                      std::to_string(words.size()));
        if (xs.size() == maxCount)
            failInput(where(input, line.number) + "too many pairs: at most " +
                      std::to_string(maxCount) + " expected");
        xs.push_back(static_cast<uint16_t>(lineValue(input, line.number, words[0], 0, 65535)));
        ys.push_back(static_cast<uint16_t>(lineValue(input, line.number, words[1], 0, 65535)));
    }
}

WeekTable readWeekCsv(const InputText &input)
{
    WeekTable table;
    std::vector<DataLine> lines = dataLines(input);
    if (lines.empty())
        failInput(input.name + ": no header line: expected the column names, e.g. " +
                  "downRate1,downRate2,...,upBer");
    const DataLine &header = lines[0];
    for (const std::string &name : splitCommas(header.text)) {
        bool known = false;
        for (const char *column : kWeekColumns)
            known = known || name == column;
        if (!known) {
            std::string names;
            for (const char *column : kWeekColumns)
                names += std::string(names.empty() ? "" : ", ") + column;
            failInput(where(input, header.number) + "unknown column \"" + name +
                      "\" (expected some of " + names + ")");
        }
        for (const std::string &seen : table.columns)
            if (seen == name)
                failInput(where(input, header.number) + "column \"" + name + "\" given twice");
        table.columns.push_back(name);
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const DataLine &line = lines[i];
        if (table.rows.size() == VEK_HOURS)
            failInput(where(input, line.number) + "too many rows: at most " +
                      std::to_string(VEK_HOURS) + " expected (one per hour of the week)");
        std::vector<std::string> fields = splitCommas(line.text);
        if (fields.size() != table.columns.size())
            failInput(where(input, line.number) + "expected " +
                      plural(table.columns.size(), "value", "values") +
                      " (one per header column), found " + std::to_string(fields.size()));
        std::vector<int64_t> row;
        for (size_t c = 0; c < fields.size(); ++c) {
            bool ber = table.columns[c] == "downBer" || table.columns[c] == "upBer";
            long long low = ber ? 0 : std::numeric_limits<int32_t>::min();
            long long high =
                ber ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<int32_t>::max();
            row.push_back(lineValue(input, line.number, fields[c], low, high));
        }
        table.rows.push_back(row);
    }
    if (table.rows.empty())
        failInput(input.name + ": no data rows: expected 1 to " + std::to_string(VEK_HOURS) +
                  " rows after the header");
    return table;
}

// The series of the block that a column name stands for.
static void *weekSeries(VekData &data, const std::string &name)
{
    if (name == "downRate1")
        return data.downRate1;
    if (name == "downRate2")
        return data.downRate2;
    if (name == "downRefRate")
        return data.downRefRate;
    if (name == "downFillRate")
        return data.downFillRate;
    if (name == "downBer")
        return data.downBer;
    if (name == "upRate1")
        return data.upRate1;
    if (name == "upRate2")
        return data.upRate2;
    if (name == "upRefRate")
        return data.upRefRate;
    if (name == "upFillRate")
        return data.upFillRate;
    return data.upBer;
}

void fillWeek(const WeekTable &table, bool oldestFirst, VekData &data)
{
    size_t rows = table.rows.size();
    for (size_t c = 0; c < table.columns.size(); ++c) {
        const std::string &name = table.columns[c];
        bool ber = name == "downBer" || name == "upBer";
        void *series = weekSeries(data, name);
        for (size_t r = 0; r < rows; ++r) {
            size_t hour = oldestFirst ? rows - 1 - r : r;
            int64_t value = table.rows[r][c];
            if (ber)
                static_cast<uint32_t *>(series)[hour] = static_cast<uint32_t>(value);
            else
                static_cast<int32_t *>(series)[hour] = static_cast<int32_t>(value);
        }
    }
}

std::vector<int32_t> readEventTimes(const InputText &input)
{
    std::vector<int32_t> times;
    for (const DataLine &line : dataLines(input)) {
        std::vector<std::string> words = splitBlanks(line.text);
        if (words.size() != 1)
            failInput(where(input, line.number) +
                      "expected one time (seconds since the epoch) per line, found " +
                      std::to_string(words.size()));
        times.push_back(static_cast<int32_t>(lineValue(input, line.number, words[0],
                                                       std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max())));
    }
    return times;
}

} // namespace vekgtool
