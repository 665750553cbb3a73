// Reads a value axis of the history and temperature graphs back from a
// picture: the even grid lines by their ticks left of the axis, the five
// labels at them, and the value a reader takes off the axis at a row.
#ifndef VEKG_TEST_VALUE_AXIS_READING_H
#define VEKG_TEST_VALUE_AXIS_READING_H

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "graph_checks.h"
#include "support/text_reader.h"

namespace axisread
{

using graphcheck::colour;

struct AxisLabel {
    int32_t row;
    std::string text;
    LabelValue value;
};

// The even grid lines by their ticks left of the axis (bottom first), and the labels at the
// first five of them.
inline ::testing::AssertionResult readValueAxis(const DecodedPng &png, int32_t left,
                                                char decimalMark, std::vector<AxisLabel> *labels,
                                                int32_t *topRow)
{
    std::vector<int32_t> rows;
    for (int32_t y = int32_t(png.height) - 1; y >= 0; --y)
        if (png.at(uint32_t(left - 2), uint32_t(y)) == colour(2))
            rows.push_back(y);
    if (rows.size() != 6)
        return ::testing::AssertionFailure() << rows.size() << " value ticks, expected 6";
    labels->clear();
    for (size_t k = 0; k < 5; ++k) {
        const ReadText t = readTextEndingAt(png, colour(1), 2, left - 3, rows[k] - 13);
        if (!t.ok || t.text.empty())
            return ::testing::AssertionFailure() << "label " << k << " at row " << rows[k] << ": "
                                                 << (t.ok ? "missing" : t.error);
        if (t.cells.front().left < 0)
            return ::testing::AssertionFailure() << "label \"" << t.text << "\" leaves the picture";
        const LabelValue v = parseLabel(t.text, decimalMark);
        if (!v.ok)
            return ::testing::AssertionFailure() << "label \"" << t.text << "\" is no number";
        labels->push_back({rows[k], t.text, v});
    }
    *topRow = rows[5];
    return ::testing::AssertionSuccess();
}

inline std::string show(const std::vector<AxisLabel> &labels)
{
    std::string s;
    for (const AxisLabel &l : labels)
        s += "\"" + l.text + "\" ";
    return s;
}

// Evenly spaced grid lines carry evenly spaced labels: each label is the value its line
// stands for on the axis through the lowest and the highest label, to its own precision.
inline ::testing::AssertionResult labelsAreLinear(const std::vector<AxisLabel> &labels)
{
    const double v0 = labels[0].value.value, v4 = labels[4].value.value;
    if (!(v4 > v0))
        return ::testing::AssertionFailure() << "labels do not rise: " << show(labels);
    for (size_t k = 1; k < 4; ++k) {
        const double want = v0 + (v4 - v0) * double(k) / 4;
        const double slack = labels[k].value.precision / 2 + 1e-9 * std::fabs(want);
        if (std::fabs(labels[k].value.value - want) > slack)
            return ::testing::AssertionFailure()
                   << "label " << k << " should read " << want << ": " << show(labels);
    }
    return ::testing::AssertionSuccess();
}

// The value a reader takes off the axis at row y: interpolated between the labelled grid
// lines around it (above the highest label, towards the unlabelled top line).
inline double valueAtRow(const std::vector<AxisLabel> &labels, int32_t topRow, int32_t y)
{
    std::vector<std::pair<int32_t, double>> marks;
    for (const AxisLabel &l : labels)
        marks.push_back({l.row, l.value.value});
    const double fifth = (labels[4].value.value - labels[0].value.value) / 4;
    marks.push_back({topRow, labels[4].value.value + fifth});
    size_t k = 0;
    while (k + 2 < marks.size() && y < marks[k + 1].first)
        ++k;
    const auto &a = marks[k], &b = marks[k + 1];
    return a.second + (b.second - a.second) * double(a.first - y) / double(a.first - b.first);
}

} // namespace axisread

#endif
