// What the graph renderers share: the plot frame, the series plotters, the
// scale picker, the graph palette, the label tables and local time.
// Internal to the library; tests include it too.
#ifndef VEKG_GRAPHS_PRIVATE_H
#define VEKG_GRAPHS_PRIVATE_H

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "gc/gc_private.h"
#include "include/vekg.h"

// One plot area: maps data points (x, y) onto the pixels of plot.
struct GrFrame {
    GC *gc;
    GRect plot;         // plot area in pixels
    GRect view;         // data window: left/right lowest/highest x, top/bottom lowest/highest y
    int32_t multiplier; // series values are multiplied by it before mapping
    int32_t xMin;       // explicit x window, used when xMin != xMax
    int32_t xMax;
    int32_t yMin; // value range; scanning only widens it
    int32_t yMax;
    int32_t sqrtScale;   // non-zero: square-root y mapping
    int32_t growUp;      // non-zero: low values at plot.bottom
    int32_t valueOffset; // kept for the renderer (the temperature offset)
    int32_t clampLimit;  // non-zero: GrFrameScan clamps into 0..clampLimit
    int32_t floorZero;   // non-zero: the series plotters draw values below 0 as 0
    int32_t divisor;     // above 1: series values are divided by it after the multiplier
    char decimalMark;    // the mark of every decimal label; 0: as the graph formats it
    int32_t cut;         // non-zero: GrSeriesValue holds values to cutLow..cutHigh
    int32_t cutLow;
    int32_t cutHigh;
};

// label with its decimal mark (a '.' or ',') made mark, into buf; label itself when mark
// is 0 or buf too small.
const char *GrWithMark(const char *label, char mark, char *buf, size_t size);

// The graph palette by role: the indices of the gr palette entries that
// GrSetupPalette loads (its table, kGraphPalette, is in graphs/toolkit.cpp).
enum GrColour : uint32_t {
    GR_BLACK = 0,             // ticks, hour labels, day separators, curve outlines
    GR_TEXT = 1,              // grey: labels, captions and titles
    GR_FRAME = 2,             // light grey: plot frames, axes and ticks
    GR_PLOT = 3,              // near white: plot backgrounds
    GR_EVENTS_FEW = 4,        // blue: event marks of up to 10 events
    GR_REF_RATE = 5,          // green: the reference rate
    GR_CURVE = 6,             // teal: the history curve, the fill-rate line
    GR_ORANGE = 7,            // temperature curve, older bars, BER areas and their axis
    GR_DARK_ORANGE = 8,       // (not drawn with)
    GR_PALE_YELLOW = 9,       // bands over the columns of unknown samples
    GR_WHITE = 10,            // the powerline picture around its plot
    GR_PALE_CYAN = 11,        // (not drawn with)
    GR_AREA = 12,             // pale green: areas under the curves
    GR_RATE2 = 13,            // blue: the second rate
    GR_RATE1 = 14,            // light blue: the first rate
    GR_EVENTS_MANY = 15,      // red: event marks of more than 10 events
    GR_BACKGROUND = 16,       // white, transparent in the week graph: the picture
    GR_DAY_ODD = 17,          // light grey band of a day with an odd day number (translucent)
    GR_DAY_EVEN = 18,         // grey band of a day with an even one (translucent)
    GR_HIGHLIGHT = 19,        // sky blue: highlighted time-axis lines
    GR_NEWEST_BAR = 20,       // the newest bar of the history
    GR_GRID = 21,             // grid lines
    GR_DOT_IN_ZONE = 22,      // powerline dot outline inside the limit zone
    GR_DOT = 23,              // powerline dot outline outside it
    GR_DOT_FILL_IN_ZONE = 24, // powerline dot fill inside the limit zone
    GR_DOT_FILL = 25,         // powerline dot fill outside it
    GR_PALETTE_SIZE = 26
};

// Series plotter styles.
enum { GR_STYLE_SEGMENTS = 0, GR_STYLE_DASHES = 1, GR_STYLE_STEPS = 2 };

void GrFrameInit(GrFrame *frame, GC *gc, const GRect *plot, int32_t growUp);
// Widen yMin/yMax over a series, or with clampLimit clamp it in place.
void GrFrameScan(GrFrame *frame, int32_t *values, int32_t n);
// The data window: x from xMin..xMax (when they differ) or 0..n, y from yMin..yMax.
void GrFrameSetView(GrFrame *frame, int32_t n);
// value x multiplier (/ divisor) as a series plotter maps it: saturated to 32 bits,
// and floored at 0 when the frame asks for it.
int32_t GrSeriesValue(const GrFrame *frame, int32_t value);
// Data point to pixel; in and out may be the same point.
void GrFrameMapPoint(const GrFrame *frame, const GPoint *in, GPoint *out);
// v from lo..hi onto p0..p1 on a square-root scale: p0 + (p1 - p0) * sqrt((v - lo) / (hi - lo))
// truncated towards zero and held to 32 bits, exactly, in integers; p0 below lo or for lo = hi.
int32_t GrSqrtScale(int32_t v, int32_t lo, int32_t hi, int32_t p0, int32_t p1);
// The area between the curve of a series and the frame's baseline.
void GrFrameFillSeries(GrFrame *frame, const int32_t *values, int32_t n, uint32_t colour,
                       int32_t style);
// GDrawLineCB callback of GrFrameFillSeries: a line down (or up) to the baseline.
void GrFillToBaseline(GC *gc, int32_t x, int32_t y);
// A series as a polyline, level dashes or steps.
void GrFrameDrawSeries(GrFrame *frame, const int32_t *values, int32_t n, uint32_t colour,
                       int32_t pen, int32_t style);
// Lines through the data origin across and along the plot.
void GrFrameDrawZeroAxes(const GrFrame *frame);
// The scale code of value / divisor by the threshold ladder, exactly; a divisor below 1
// counts as 1.
int32_t GrChooseScale(int32_t value, int32_t divisor);
// The next code up the ladder; the largest code stays.
int32_t GrCoarserScale(int32_t code);
// Whether each of the five labels is at most room pixels wide in the GC's font.
bool GrLabelsFit(GC *gc, const char *const labels[5], int32_t room);
// 1 when p lies in the bounding box of the slanted segment a-b.
int32_t GrPointInSegmentBox(const GPoint *p, const GPoint *a, const GPoint *b);
// Palette entries 0 to 25 of the gr layer.
void GrSetupPalette(GC *gc, int32_t transparent);
// The same in a theme's colours (VEK_THEME_*).
void GrSetupThemePalette(GC *gc, int32_t transparent, int32_t theme);
// Limit drawing to the frame's plot rectangle; returns the clip rectangle to restore.
GRect GrClipToPlot(const GrFrame *frame);
// What a picture is drawn for: where it goes, the time its axis is labelled
// from, and the caller's choices.
// The texts and lines the caller asked for around the plot (all zero: none).
struct GrNotes {
    int32_t legend, summary, grow;
    const char *title, *caption;
    int32_t hasLower, hasUpper, lower, upper;
    int32_t thresholdCount;
    VekThreshold thresholds[VEK_MAX_THRESHOLDS];
};
struct GrRequest {
    VekTarget target;
    int64_t now;
    char decimalMark;    // 0: the graph's own
    int32_t compression; // VEK_COMPRESSION_*
    int32_t scale = 1;   // 1 to 4: each pixel written as a scale x scale block
    int32_t theme = 0;   // VEK_THEME_*: the colours
    GrNotes notes = {};
    int32_t extraRows = 0; // rows the picture has below the height its graph is laid out in
};
// The request of a legacy entry: the file "<baseName>.png" (or ".bmp"), drawn at now.
GrRequest GrFileRequest(const char *baseName, int32_t png, int64_t now);
// Open a graph picture on the request's target (height plus its extra rows): grInitTarget,
// the graph palette, the whole image in colour 16.
GC *GrOpenPicture(const GrRequest &request, int32_t width, int32_t height, int32_t transparent);

// Write the picture (grClose); 0 when the file is in place, -1 otherwise.
int32_t GrFinish(GC *gc);
// Local time of t into out. A time without a broken-down form (or beyond time_t) gives all
// zeros, or with keepOnNull leaves out as it was.
void GrLocalTime(int64_t t, std::tm *out, bool keepOnNull);
// GrLocalTime without reading TZ again: for the later conversions of one
// drawing, after a GrLocalTime call has read the zone. True when t converted.
bool GrLocalTimeSameZone(int64_t t, std::tm *out, bool keepOnNull);

// ---- Labels: one spacing rule for every graph ----

// The labels kept on a picture. A label is kept only whole inside the picture and at
// least half a character cell (half the font's cell width across, half its height down)
// from every label kept before; one left out leaves its tick and grid line.
enum { GR_LABELS_MAX = 160 };
struct GrLabelSet {
    int32_t width, height; // the picture's
    int32_t count;
    GRect box[GR_LABELS_MAX]; // the cells of the non-blank characters
    int16_t halfW[GR_LABELS_MAX], halfH[GR_LABELS_MAX];
};
void GrLabelsInit(GrLabelSet *set, int32_t width, int32_t height);
// The cells of the non-blank characters of text at (x, y) in the GC's font, alignment
// and direction; empty (left > right) for a text of blanks.
GRect GrLabelBox(GC *gc, int32_t x, int32_t y, const char *text);
// Whether a label of the GC's font with that box may be kept.
bool GrLabelFits(const GrLabelSet *set, GC *gc, const GRect &box);
// Keeps the label at (x, y) and draws it when it fits; whether it did.
bool GrDrawLabel(GrLabelSet *set, GC *gc, int32_t x, int32_t y, const char *text);
// Keeps the label without drawing it, when it fits (for lines drawn before it).
bool GrKeepLabel(GrLabelSet *set, GC *gc, int32_t x, int32_t y, const char *text);
// The stride over candidate labels that stand candidates to span pixels (each anchor
// rounded down to its pixel, so that any two k apart are at least floor(k x span /
// candidates) apart), each at most extent pixels long: the smallest s that keeps every
// s-th candidate half a cell (half) clear of the next one kept.
int32_t GrLabelStride(int64_t span, int64_t candidates, int32_t extent, int32_t half);
// Whether the pixel (x, y) lies on the cells of a kept label.
bool GrLabelCovers(const GrLabelSet *set, int32_t x, int32_t y);
// An upright line from (x, y0) to (x, y1) in the GC's pen, in pieces that leave out the
// rows of every kept label it would cross.
void GrLineAroundLabels(const GrLabelSet *set, GC *gc, int32_t x, int32_t y0, int32_t y1);

// ---- Unknown samples and crowded columns (graphs/columns.cpp) ----

// Column of element k of a series of n elements drawn newest first (element k at
// x = n - 1 - k); k = -1 gives the column one slot right of the newest.
int32_t GrSampleColumn(const GrFrame *frame, int32_t n, int32_t k);
// Pale bands (GR_PALE_YELLOW) from row top to row bottom over the columns that only
// unknown elements (value unknown) reach: for a run of unknown elements, the columns
// strictly between the known elements on either side, or up to the plot's edge.
// Elements reach the columns from their own to the next newer one's.
void GrDrawGapBands(const GrFrame *frame, const int32_t *values, int32_t n, int32_t unknown,
                    int32_t top, int32_t bottom);
// Whether any of the n values is unknown.
bool GrHasUnknown(const int32_t *values, int32_t n, int32_t unknown);
// fn for each run of known elements (first element, length), with the frame's x window
// shifted so that the run, drawn as a series of its own, stands where it stands in the
// whole series; the window is restored after. A series without unknown elements is one run.
using GrRunFn = void (*)(GrFrame *frame, const int32_t *run, int32_t length, void *context);
void GrForEachKnownRun(GrFrame *frame, const int32_t *values, int32_t n, int32_t unknown,
                       GrRunFn fn, void *context);

// ---- Line statistics ----

// The grid, labels, unit and title of a rate plot; lowestRate (kbit/s, 0: none) is the
// smallest rate drawn above 0, whose decade gets a labelled line. The labels keep the
// spacing rule of kept.
struct GrLabelSet;
void GrDrawRateAxis(const GrFrame *frame, const char *title, int32_t lowestRate, GrLabelSet *kept);

// ---- Value history and temperature ----

extern const int16_t g_unitDivisor[6];
extern const char *const g_historyLabels[19][5];
extern const char *const g_tempLabels[20][5];

// The five texts of a value axis, bottom first; row points at a table's row or at text.
enum { GR_AXIS_LABEL_SIZE = 24 };
struct GrAxisLabels {
    char text[5][GR_AXIS_LABEL_SIZE];
    const char *row[5];
};
// v ten-thousandths of a unit in the shortest decimal form with the decimal mark; from
// 100 000 on in thousands ("200k") or millions ("1,5M").
void GrFormatAxisValue(char out[GR_AXIS_LABEL_SIZE], int64_t v, char mark);
// Labels start, start + step, ... start + 4 step (ten-thousandths of a unit).
void GrComputeAxisLabels(GrAxisLabels *labels, int64_t start, int64_t step, char mark);

// The value-axis row of g_historyLabels for a scale code.
int32_t GrHistoryLabelRow(int32_t scale);
// Whether g_historyLabels has a row of its own for the scale code.
bool GrHistoryHasRow(int32_t scale);
// The value labels of the history for a scale code: its table row, or for the codes
// past the table a fifth of the axis top each.
void GrHistoryAxisLabels(int32_t scale, GrAxisLabels *labels);
// The value-axis row of g_tempLabels for an offset and a scale code.
int32_t GrTempLabelRow(int32_t offset, int32_t scale);
// Whether g_tempLabels holds the labels of the offset and scale code: the offsets 0, 50,
// 100 and 200 with the codes 5000, 2500, 1000, 500 and 250.
bool GrTempHasRow(int32_t offset, int32_t scale);
// The value labels of the temperature graph: the table's row where it holds them, else
// computed from the span the axis has (from minus a tenth of the offset).
void GrTempAxisLabels(int32_t offset, int32_t scale, GrAxisLabels *labels);
// Scale code c from yMax and the mode's divisor; sets yMax and multiplier as the axis needs.
int32_t GrZovApplyScale(GrFrame *frame, uint32_t mode);
// The same for a given scale code c; returns c.
int32_t GrZovSetScale(GrFrame *frame, uint32_t mode, int32_t c);
// Value axis with grid, ticks, the five labels and the unit text.
// The labels keep the spacing rule of kept; the unit text goes first.
struct GrLabelSet;
void GrZovDrawValueAxis(const GrFrame *frame, const char *const labels[5], const char *unitText,
                        GrLabelSet *kept);
// Opens a value-history or temperature picture with its frame on the plot
// rectangle (48 pixels left for the value labels, 16 above, 17 right, 33 below
// for the time labels); null for a negative count or samples promised but not
// given (reason EINVAL), or when GrOpenPicture fails.
GC *GrZovOpenPlot(const GrRequest &request, int32_t width, int32_t height, int32_t count,
                  const void *values, GrFrame *frame);
// The plot's background in colour 3 with its outline in colour 2.
void GrZovFillPlot(GC *gc, const GRect &plot);
// The plot's outline in colour 2.
void GrZovOutlinePlot(GC *gc, const GRect &plot);
// The plot's outline over everything, then GrFinish.
int32_t GrZovFinishPlot(GC *gc, const GRect &plot);
// Time axis with ticks, grid, labels and highlights, labelled from now (seconds since the
// epoch); keepTimeOnNull as GrLocalTime.
void GrZovDrawTimeAxis(const GrFrame *frame, uint32_t mode, int32_t interval, int32_t count,
                       int64_t now, bool keepTimeOnNull, GrLabelSet *kept);
// The renderers on a request; the caller's arrays and data are left as they are, except
// the temperature's liftInPlace (the caller's array, or null), which gets the lift added to
// its known samples as the legacy entry points do, and the week's data block, which is
// converted in place as GrTest does.
int32_t GrDrawHistory(const GrRequest &request, int32_t width, int32_t height, const char *unitText,
                      uint32_t mode, int32_t interval, int32_t count, const int32_t *values);
int32_t GrDrawTemperature(const GrRequest &request, int32_t width, int32_t height,
                          const char *unitText, uint32_t mode, int32_t interval, int32_t count,
                          const int32_t *values, int32_t *liftInPlace);
int32_t GrDrawWeek(const GrRequest &request, int32_t width, int32_t height, VekData *data);
int32_t GrDrawPowerline(const GrRequest &request, int32_t width, int32_t height, int32_t count,
                        const uint16_t *xValues, const uint16_t *yValues, const char *limitText,
                        const char *xCaption, const char *yCaption, const char *title);
// The value history and temperature renderers with the time axis labelled from now.
int32_t GrZovCreateImageAt(const char *baseName, int32_t width, int32_t height, int32_t png,
                           const char *unitText, uint32_t mode, int32_t interval, int32_t count,
                           const int32_t *values, int64_t now);
int32_t GrZovCreateTempImageAt(const char *baseName, int32_t width, int32_t height, int32_t png,
                               const char *unitText, uint32_t mode, int32_t interval, int32_t count,
                               int32_t *values, int64_t now);
// The temperature renderer drawing from values without changing them; liftInPlace (the
// caller's array, or null) gets the lift added to its known samples, as the legacy entry
// points do.
int32_t GrZovTempImageAt(const char *baseName, int32_t width, int32_t height, int32_t png,
                         const char *unitText, uint32_t mode, int32_t interval, int32_t count,
                         const int32_t *values, int64_t now, int32_t *liftInPlace);

// ---- Titles, legends, summaries, thresholds (graphs/notes.cpp) ----

// Lines of text under a graph: headings (font 2, a line each), and chunks of font 1 text,
// each with an optional colour swatch, flowed into lines on a grid of 8-pixel cells from
// left to right, two cells apart; a chunk wider than a line is shortened, ending in '.'.
enum { GR_NOTE_CHUNKS = 24, GR_NOTE_TEXT = 48, GR_NO_SWATCH = -1 };
struct GrNoteChunk {
    int32_t swatch; // palette index of the swatch cell, or GR_NO_SWATCH
    bool heading;   // a centred line of its own in font 2
    bool centred;   // a centred line of its own in font 1
    bool lineBreak; // starts a new line
    char text[GR_NOTE_TEXT];
    int32_t line, cell, length; // where GrNoteLayout put it, and the characters shown
};
struct GrNoteBlock {
    GrNoteChunk chunk[GR_NOTE_CHUNKS];
    int32_t count;
    int32_t left, right; // the columns the lines may use
    int32_t lines;
    int32_t rows; // the block's height, 0 for no lines
};
// v samples / divisor as the value axis writes it (GrFormatAxisValue).
void GrFormatSample(char out[GR_AXIS_LABEL_SIZE], int64_t v, int32_t divisor, char mark);
// An empty block from column left to 5 columns short of width.
void GrNoteInit(GrNoteBlock *block, int32_t left, int32_t width);
// Append a chunk (text copied, shortened to GR_NOTE_TEXT - 1 characters); a full block or
// a null text adds nothing.
void GrNoteAdd(GrNoteBlock *block, int32_t swatch, bool lineBreak, const char *text);
void GrNoteAddHeading(GrNoteBlock *block, const char *text);
void GrNoteAddCentred(GrNoteBlock *block, const char *text);
// A legend entry: the swatch and "name (unit)", or the name alone without a unit.
void GrNoteAddSeries(GrNoteBlock *block, int32_t swatch, bool lineBreak, const char *name,
                     const char *unit);
// The known samples of a series: newest (values[0] first), smallest, largest, their sum.
struct GrSummary {
    int32_t known;
    int32_t last, lowest, highest;
    int64_t sum;
};
GrSummary GrSummarise(const int32_t *values, int32_t n, int32_t unknown);
// The series' line: name (or null), then "last X", "min X", "avg X", "max X" and the
// unit, values / divisor in the axis' decimal form with mark; "no data" for none known.
void GrNoteAddSummary(GrNoteBlock *block, const char *name, const GrSummary &s, int32_t divisor,
                      char mark, const char *unit);
// Flow the chunks into lines; sets lines and rows.
void GrNoteLayout(GrNoteBlock *block);
// Draw the lines of the block from row top down, each chunk (swatch and text) kept in
// kept or left out; the block's rows count as the picture's.
void GrNoteDraw(GC *gc, const GrNoteBlock &block, int32_t top, GrLabelSet *kept);
// Rows for the block under the graph (request->extraRows): the picture grows by them when
// the caller asked for that, else the graph is laid out in *height less them, keeping at
// least least rows (the block's last lines left out where they would take them).
void GrNotePlan(GrRequest *request, int32_t *height, GrNoteBlock *block, int32_t least);
// The notes of a one-series graph (history, temperature): the caption, the legend (the
// series' swatch and name, "no data" where a sample is unknown) and the summary in units of
// 1 / divisor with mark, planned as GrNotePlan does with the graphs' 80 rows at least.
struct GrSeriesNotes {
    int32_t swatch;
    const char *name;
    int32_t divisor;
    char mark;
};
void GrPlanSeriesNotes(GrNoteBlock *block, GrRequest *request, int32_t width, int32_t *height,
                       const char *unitText, const GrSeriesNotes &series, int32_t count,
                       const int32_t *values);
// The request's title in font 2 centred on the columns left + 4..right, its bottom row at
// bottom; shortened to fit, left out where it would not keep the labels' rule.
void GrDrawTitle(GC *gc, const char *title, int32_t left, int32_t right, int32_t bottom,
                 GrLabelSet *kept);
// The threshold lines: threshold k on rows[k] (INT32_MIN: beyond the axis, not drawn) in
// palette entry GR_PALETTE_SIZE + k, its label over the line (under it at the plot's
// top) on a patch of plot colour, kept in kept or left out. fallback[k] is the label of a
// threshold without one.
void GrDrawThresholds(GC *gc, const GRect &plot, const GrNotes &notes, const int32_t rows[],
                      const char *const fallback[], GrLabelSet *kept);
// A small arrow at column x pointing up from row y (up) or down to it: a sample beyond
// the fixed axis range.
void GrDrawEdgeArrow(GC *gc, int32_t x, int32_t y, bool up);
// The value axis' ends of a fixed range: the caller's, and for an end not given the
// known samples' extreme or zero, whichever lies further out (at least one divisor
// beyond the other end).
void GrFixedRange(const GrNotes &notes, const int32_t *values, int32_t n, int32_t divisor,
                  int32_t *lower, int32_t *upper);

// ---- Powerline ----

// One merged dot: pixel and the number of pairs on it (0: free record).
struct GrLinkPoint {
    int32_t x;
    int32_t y;
    uint32_t hits;
};

extern const char *const g_linkLabels[5][5];

// Pairs per dot beyond which a dot grows no larger (radius 7).
constexpr int32_t kGrLinkLargestDot = 6;

// Scale top of the powerline graph for its largest value.
int32_t GrLinkScaleTop(int32_t largest);
// The colours of a dot inside (1) or outside (0) the limit zone.
void GrLinkSetDotColours(GC *gc, int32_t inZone);
// 1 when a dot centred at (x, y) may reach the plot, else 0: it is not drawn.
int32_t GrLinkDotReaches(const GRect &plot, int32_t x, int32_t y);
// The clip rectangle of a dot centred at (x, y): the picture's for a dot on
// the plot, drawn whole; for one beside it, the plot within the picture.
GRect GrLinkDotClip(const GRect &plot, const GRect &picture, int32_t x, int32_t y);

// Another way of drawing the dots, in place of the merge per pixel: the
// direct method of graphs/direct_dots.cpp, the tests' reference for the
// merged dots, installed by GrLinkUseDirectDots (g_vekg.hooks.directDots).
struct GrDirectDots {
    // Before the picture opens: the records of the pairs (used of them in
    // use), or null when memory runs out.
    GrLinkPoint *(*merge)(const GrFrame *frame, int32_t count, const uint16_t *xs,
                          const uint16_t *ys, int32_t *used);
    // The records' dots on the plot, with the limit zone o-a, o-b.
    void (*draw)(GC *gc, const GrLinkPoint *records, int32_t used, const GRect &plot,
                 const GPoint &o, const GPoint &a, const GPoint &b);
    void (*release)(GrLinkPoint *records);
};

// Test-only (graphs/direct_dots.cpp, in the internal library):
// Count p into the records (count of them); returns its record's index, or -1 when full.
int32_t GrLinkMerge(GrLinkPoint *records, int32_t count, const GPoint *p);
// Test switch: 1 draws the dots the direct way (a record per pair merged by
// GrLinkMerge, grCircle for each), the reference for the merged dots; 0 (the
// default) merges them per pixel.
void GrLinkUseDirectDots(int on);
// Test switch: bytes for the list of the dots' first pairs (0: the default,
// 128 KiB); beyond them the dots are drawn in passes over every pair.
void GrLinkSetFirstPairRoom(uint32_t bytes);

#endif
