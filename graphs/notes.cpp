// What a caller may ask to have written around a graph: the title and caption,
// the block of legend and summary lines under it, threshold lines with their
// labels, and arrows for samples beyond a fixed axis range. Draws through the
// gr layer in fonts 1 and 2; integers only, no allocation.
#include <cstring>

#include "graphs/graphs_private.h"

namespace
{

constexpr int32_t kCell = 8;         // fonts 1 and 2 are 8 pixels wide
constexpr int32_t kLineRows = 8;     // a font 1 line
constexpr int32_t kHeadingRows = 14; // a font 2 line
constexpr int32_t kChunkGap = 2;     // cells between chunks on a line

int32_t cellsOf(const GrNoteBlock &block)
{
    const int32_t width = block.right - block.left + 1;
    return width > 0 ? width / kCell : 0;
}

// Cells a chunk takes with its first length characters.
int32_t chunkCells(const GrNoteChunk &c, int32_t length)
{
    return (c.swatch != GR_NO_SWATCH ? 2 : 0) + length;
}

int32_t heightOfLine(const GrNoteBlock &block, int32_t line)
{
    for (int32_t i = 0; i < block.count; ++i) {
        if (block.chunk[i].line == line && block.chunk[i].heading)
            return kHeadingRows;
    }
    return kLineRows;
}

// From a line's top to the next one's: the line and half the taller cell of the two, the
// labels' spacing rule.
int32_t rowsOfLine(const GrNoteBlock &block, int32_t line)
{
    const int32_t own = heightOfLine(block, line);
    const int32_t next = line + 1 < block.lines ? heightOfLine(block, line + 1) : 0;
    return own + (own > next ? own : next) / 2;
}

// The block's rows with its first lines: a row above them and three under the last.
int32_t rowsOfLines(const GrNoteBlock &block, int32_t lines)
{
    int32_t rows = 0;
    for (int32_t k = 0; k + 1 < lines; ++k)
        rows += rowsOfLine(block, k);
    return lines > 0 ? 1 + rows + heightOfLine(block, lines - 1) + 3 : 0;
}

// Copy of text with its first length characters, and a '.' in place of the last when
// shortened.
void shortened(char *out, const char *text, int32_t length)
{
    const int32_t full = int32_t(std::strlen(text));
    std::memcpy(out, text, size_t(length));
    out[length] = '\0';
    if (length < full && length > 0)
        out[length - 1] = '.';
}

void appendText(char *out, size_t size, const char *text)
{
    const size_t at = std::strlen(out);
    size_t k = 0;
    for (; text[k] && at + k + 1 < size; ++k)
        out[at + k] = text[k];
    out[at + k] = '\0';
}

void addFigure(GrNoteBlock *block, const char *name, int64_t v, int32_t divisor, char mark,
               bool lineBreak)
{
    char text[GR_NOTE_TEXT] = "";
    char figure[GR_AXIS_LABEL_SIZE];
    GrFormatSample(figure, v, divisor, mark);
    appendText(text, sizeof text, name);
    appendText(text, sizeof text, " ");
    appendText(text, sizeof text, figure);
    GrNoteAdd(block, GR_NO_SWATCH, lineBreak, text);
}

// The rounded mean, halves away from zero.
int64_t meanOf(const GrSummary &s)
{
    const uint64_t n = uint32_t(s.known);
    const uint64_t magnitude = s.sum < 0 ? uint64_t(0) - uint64_t(s.sum) : uint64_t(s.sum);
    const int64_t rounded = int64_t((2 * magnitude + n) / (2 * n));
    return s.sum < 0 ? -rounded : rounded;
}

struct LabelBox {
    int32_t left, top, right, bottom;
};

} // namespace

void GrFormatSample(char out[GR_AXIS_LABEL_SIZE], int64_t v, int32_t divisor, char mark)
{
    GrFormatAxisValue(out, v * 10000 / (divisor > 0 ? divisor : 1), mark);
}

void GrNoteInit(GrNoteBlock *block, int32_t left, int32_t width)
{
    std::memset(block, 0, sizeof *block);
    block->left = left;
    block->right = width > left + 5 ? width - 5 : left - 1;
}

void GrNoteAdd(GrNoteBlock *block, int32_t swatch, bool lineBreak, const char *text)
{
    if (!text || block->count >= GR_NOTE_CHUNKS)
        return;
    GrNoteChunk &c = block->chunk[block->count++];
    std::memset(&c, 0, sizeof c);
    c.swatch = swatch;
    c.lineBreak = lineBreak;
    appendText(c.text, sizeof c.text, text);
}

void GrNoteAddSeries(GrNoteBlock *block, int32_t swatch, bool lineBreak, const char *name,
                     const char *unit)
{
    char text[GR_NOTE_TEXT] = "";
    appendText(text, sizeof text, name);
    if (unit && unit[0]) {
        appendText(text, sizeof text, " (");
        appendText(text, sizeof text, unit);
        appendText(text, sizeof text, ")");
    }
    GrNoteAdd(block, swatch, lineBreak, text);
}

void GrNoteAddHeading(GrNoteBlock *block, const char *text)
{
    const int32_t before = block->count;
    GrNoteAdd(block, GR_NO_SWATCH, true, text);
    if (block->count > before)
        block->chunk[before].heading = true;
}

void GrNoteAddCentred(GrNoteBlock *block, const char *text)
{
    const int32_t before = block->count;
    GrNoteAdd(block, GR_NO_SWATCH, true, text);
    if (block->count > before)
        block->chunk[before].centred = true;
}

GrSummary GrSummarise(const int32_t *values, int32_t n, int32_t unknown)
{
    GrSummary s = {0, 0, 0, 0, 0};
    for (int32_t i = 0; values && i < n; ++i) {
        const int32_t v = values[i];
        if (v == unknown)
            continue;
        if (s.known == 0) {
            s.last = s.lowest = s.highest = v;
        }
        s.lowest = v < s.lowest ? v : s.lowest;
        s.highest = v > s.highest ? v : s.highest;
        s.sum += v;
        ++s.known;
    }
    return s;
}

void GrNoteAddSummary(GrNoteBlock *block, const char *name, const GrSummary &s, int32_t divisor,
                      char mark, const char *unit)
{
    bool lineBreak = true;
    if (name) {
        GrNoteAdd(block, GR_NO_SWATCH, true, name);
        lineBreak = false;
    }
    if (s.known == 0) {
        GrNoteAdd(block, GR_NO_SWATCH, lineBreak, "no data");
        return;
    }
    addFigure(block, "last", s.last, divisor, mark, lineBreak);
    addFigure(block, "min", s.lowest, divisor, mark, false);
    addFigure(block, "avg", meanOf(s), divisor, mark, false);
    addFigure(block, "max", s.highest, divisor, mark, false);
    if (unit && unit[0])
        GrNoteAdd(block, GR_NO_SWATCH, false, unit);
}

void GrNoteLayout(GrNoteBlock *block)
{
    const int32_t capacity = cellsOf(*block);
    int32_t line = -1, cell = 0;
    bool lineAlone = false;
    for (int32_t i = 0; i < block->count; ++i) {
        GrNoteChunk &c = block->chunk[i];
        const int32_t full = int32_t(std::strlen(c.text));
        const int32_t room = c.heading ? capacity : capacity - chunkCells(c, 0);
        c.length = full < room ? full : room > 0 ? room : 0;
        const int32_t cells = chunkCells(c, c.length);
        const bool alone = c.heading || c.centred;
        const bool fits = line >= 0 && !c.lineBreak && !alone && !lineAlone &&
                          cell + kChunkGap + cells <= capacity;
        if (fits) {
            cell += kChunkGap;
        } else {
            ++line;
            cell = 0;
            lineAlone = alone;
        }
        c.line = line;
        c.cell = alone ? (capacity - cells) / 2 : cell;
        cell += cells;
    }
    block->lines = capacity > 0 ? line + 1 : 0;
    block->rows = rowsOfLines(*block, block->lines);
}

namespace
{

// A chunk's swatch and text at (x, y), when the cells of both keep the labels' rule.
void drawChunk(GC *gc, GrLabelSet *kept, const GrNoteChunk &c, int32_t x, int32_t y)
{
    if (c.length <= 0)
        return;
    char text[GR_NOTE_TEXT];
    shortened(text, c.text, c.length);
    GSetFont(gc, c.heading ? 2 : 1);
    const int32_t textX = c.swatch != GR_NO_SWATCH ? x + 2 * kCell : x;
    GRect box = GrLabelBox(gc, textX, y, text);
    box.left = x;
    if (!GrLabelFits(kept, gc, box))
        return;
    if (c.swatch != GR_NO_SWATCH) {
        grSetColor(gc, GR_FRAME);
        grSetFillColor(gc, uint32_t(c.swatch));
        grFillRect(gc, x, y, x + kCell - 2, y + kCell - 2);
        grRect(gc, x, y, x + kCell - 2, y + kCell - 2);
    }
    grSetColor(gc, GR_TEXT);
    GrDrawLabel(kept, gc, textX, y, text);
}

} // namespace

void GrNoteDraw(GC *gc, const GrNoteBlock &block, int32_t top, GrLabelSet *kept)
{
    grSetTextDirection(gc, 0);
    grSetTextAlign(gc, 0, 0);
    grSetLineWidth(gc, 1);
    grSetLineHeight(gc, 1);
    // The block's rows are the picture's too.
    kept->height = top + block.rows > kept->height ? top + block.rows : kept->height;
    int32_t lineTop = top + 1, line = 0;
    for (int32_t i = 0; i < block.count && block.chunk[i].line < block.lines; ++i) {
        const GrNoteChunk &c = block.chunk[i];
        for (; line < c.line; ++line)
            lineTop += rowsOfLine(block, line);
        drawChunk(gc, kept, c, block.left + c.cell * kCell, lineTop);
    }
}

void GrNotePlan(GrRequest *request, int32_t *height, GrNoteBlock *block, int32_t least)
{
    // A height the device refuses stays refused: no rows are added to it.
    if (*height < 1) {
        block->lines = block->rows = 0;
        request->extraRows = 0;
        return;
    }
    // In a picture of its own size the graph keeps at least least rows: the last lines
    // that would take them are left out.
    if (!request->notes.grow) {
        while (block->lines > 0 && *height - block->rows < least)
            block->rows = rowsOfLines(*block, --block->lines);
        *height -= block->rows;
    }
    request->extraRows = block->rows;
}

void GrPlanSeriesNotes(GrNoteBlock *block, GrRequest *request, int32_t width, int32_t *height,
                       const char *unitText, const GrSeriesNotes &series, int32_t count,
                       const int32_t *values)
{
    const GrNotes &n = request->notes;
    const int32_t known = values && count > 0 ? count : 0;
    GrNoteInit(block, 48, width);
    GrNoteAddCentred(block, n.caption);
    if (n.legend) {
        GrNoteAddSeries(block, series.swatch, true, series.name, unitText);
        if (GrHasUnknown(values, known, VEK_UNKNOWN_SAMPLE))
            GrNoteAdd(block, GR_PALE_YELLOW, false, "no data");
    }
    if (n.summary)
        GrNoteAddSummary(block, nullptr, GrSummarise(values, known, VEK_UNKNOWN_SAMPLE),
                         series.divisor, series.mark, unitText);
    GrNoteLayout(block);
    GrNotePlan(request, height, block, 80);
}

void GrDrawTitle(GC *gc, const char *title, int32_t left, int32_t right, int32_t bottom,
                 GrLabelSet *kept)
{
    GrNoteBlock block;
    GrNoteInit(&block, left + kCell / 2, right + 5);
    GrNoteAddHeading(&block, title);
    GrNoteLayout(&block);
    if (block.lines > 0)
        GrNoteDraw(gc, block, bottom - 14, kept);
}

namespace
{

bool onPlot(const GRect &plot, int32_t y)
{
    return y != INT32_MIN && y > plot.top && y < plot.bottom;
}

// Whether a label's patch stays on the plot and off every line, and its text keeps the
// labels' rule.
bool labelFits(GC *gc, const GRect &plot, const LabelBox &box, const GrLabelSet *kept,
               const int32_t rows[], int32_t count)
{
    if (box.top <= plot.top || box.bottom >= plot.bottom)
        return false;
    if (!GrLabelFits(kept, gc, {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}))
        return false;
    for (int32_t j = 0; j < count; ++j)
        if (onPlot(plot, rows[j]) && rows[j] >= box.top && rows[j] <= box.bottom)
            return false;
    return true;
}

} // namespace

void GrDrawThresholds(GC *gc, const GRect &plot, const GrNotes &notes, const int32_t rows[],
                      const char *const fallback[], GrLabelSet *kept)
{
    const int32_t count =
        notes.thresholdCount < VEK_MAX_THRESHOLDS ? notes.thresholdCount : VEK_MAX_THRESHOLDS;
    grSetLineWidth(gc, 1);
    grSetLineHeight(gc, 1);
    for (int32_t k = 0; k < count; ++k) {
        if (!onPlot(plot, rows[k]))
            continue;
        const uint32_t c = notes.thresholds[k].colour;
        const uint32_t colour = uint32_t(GR_PALETTE_SIZE + k);
        grSetColorEntry(gc, colour, int32_t(c >> 16 & 255), int32_t(c >> 8 & 255),
                        int32_t(c & 255));
        grSetColor(gc, colour);
        grLine(gc, plot.left + 1, rows[k], plot.right - 1, rows[k]);
    }
    // The labels after every line, so that no line crosses a label.
    GSetFont(gc, 1);
    grSetTextDirection(gc, 0);
    grSetTextAlign(gc, 0, 0);
    const int32_t room = (plot.right - plot.left - 4) / kCell;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t y = rows[k];
        const char *label = notes.thresholds[k].label ? notes.thresholds[k].label : fallback[k];
        int32_t length = label ? int32_t(std::strlen(label)) : 0;
        length = length < room ? length : room;
        length = length < GR_NOTE_TEXT - 1 ? length : GR_NOTE_TEXT - 1;
        if (!onPlot(plot, y) || length <= 0)
            continue;
        // The text's rows over the line, or under it.
        const int32_t x = plot.left + 3;
        LabelBox box = {x - 1, y - 11, x + length * kCell, y - 2};
        if (!labelFits(gc, plot, box, kept, rows, count)) {
            box.top = y + 1;
            box.bottom = y + 10;
            if (!labelFits(gc, plot, box, kept, rows, count))
                continue;
        }
        grSetColor(gc, GR_PLOT);
        grSetFillColor(gc, GR_PLOT);
        grFillRect(gc, box.left, box.top, box.right, box.bottom);
        char text[GR_NOTE_TEXT];
        shortened(text, label, length);
        grSetColor(gc, uint32_t(GR_PALETTE_SIZE + k));
        GrDrawLabel(kept, gc, x, box.top + 1, text);
    }
}

void GrMarkBeyond(const GrFrame *frame, const int32_t *values, int32_t count, int32_t lower,
                  int32_t upper, bool midSlot)
{
    GC *gc = frame->gc;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t v = values[i];
        if (v == VEK_UNKNOWN_SAMPLE || (v >= lower && v <= upper))
            continue;
        int32_t x = GrSampleColumn(frame, count, i);
        if (midSlot)
            x = (x + GrSampleColumn(frame, count, i - 1) + 1) >> 1;
        // A small arrow pointing up from the plot's top row, or down to its bottom row.
        const bool up = v > upper;
        const int32_t y = up ? frame->plot.top + 1 : frame->plot.bottom - 1, step = up ? 1 : -1;
        grSetColor(gc, GR_EVENTS_MANY);
        grSetLineWidth(gc, 1);
        grSetLineHeight(gc, 1);
        for (int32_t k = 0; k < 3; ++k)
            grLine(gc, x - k, y + step * k, x + k, y + step * k);
    }
}

void GrFixedRange(const GrNotes &notes, const int32_t *values, int32_t n, int32_t divisor,
                  int32_t *lower, int32_t *upper)
{
    const GrSummary s = GrSummarise(values, n, VEK_UNKNOWN_SAMPLE);
    const int64_t unit = divisor > 0 ? divisor : 1;
    // An end not given reaches the samples and zero, as the automatic axis does.
    int64_t lo = notes.hasLower ? notes.lower : s.known && s.lowest < 0 ? s.lowest : 0;
    int64_t hi = notes.hasUpper ? notes.upper : s.known && s.highest > 0 ? s.highest : 0;
    if (hi <= lo) { // the end not given moves
        if (notes.hasUpper)
            lo = hi - unit;
        else
            hi = lo + unit;
    }
    // Held to 32 bits the range stays open: at an end of the 32 bits it moves inwards.
    if (lo < INT32_MIN) {
        lo = INT32_MIN;
        hi = hi > lo ? hi : lo + unit;
    }
    if (hi > INT32_MAX) {
        hi = INT32_MAX;
        lo = lo < hi ? lo : hi - unit;
    }
    *lower = int32_t(lo);
    *upper = int32_t(hi);
}
