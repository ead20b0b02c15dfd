// The framed text table: KestoDrawList.
//
// Lines, in order: an optional title block of three lines, then with the
// frame on the top border, an empty row, the caption row, an empty row and a
// separator, each record's row followed by a separator (the last one by the
// bottom border instead); with the frame off the caption row and one row per
// record. Every piece is centred in its column with PadString.
#include <algorithm>
#include <climits>
#include <vector>

#include "frame/app.h"
#include "frame/facts.h"
#include "frame/kesto.h"
#include "platform/detail/fastpath.h"
#include "platform/detail/msgbox.h"
#include "platform/detail/stringbatch.h"
#include "text/drawlist.h"
#include "text/lines.h"
#include "text/pad.h"

namespace {

using kesto::AppendPadded;
using kesto::padCenter;
using kesto::TextWidth;
using kesto::WidthRule;

// A table is refused when its total width reaches this.
constexpr long long kWidthLimit = KESTO_LAYOUT_WIDTH_LIMIT;
static_assert(kWidthLimit == 0x100000);

// The two sums that the limit is held against, formed in 64 bits (at most
// 2^31 columns of at most 2^31 + 1 each cannot overflow them).
struct Totals {
    // T: the sum of (width + 2), negative widths as they are. The width of
    // the title block's lines.
    long long total = 0;
    // The same with every width below 0 taken as 0, as the padding takes it:
    // no line that the widths make is longer than this plus 2 (the unframed
    // rows; framed rows are shorter). Equal to T when no width is below 0.
    long long padded = 0;
};

Totals SumWidths(const int* widths, int columns) {
    Totals sums;
    for (int i = 0; i < columns; ++i) {
        sums.total += static_cast<long long>(widths[i]) + 2;
        sums.padded += static_cast<long long>(std::max(widths[i], 0)) + 2;
    }
    return sums;
}

// The eleven frame strings; all "  " with the frame off.
struct FrameStrings {
    explicit FrameStrings(bool framed) {
        if (framed) return;
        for (CString* s : {&topLeft, &topTee, &topRight, &leftTee, &cross, &rightTee, &bottomLeft, &bottomTee,
                           &bottomRight, &horizontal, &vertical}) {
            *s = _T("  ");
        }
    }
    CString topLeft = _T("\u250C");
    CString topTee = _T("\u252C");
    CString topRight = _T("\u2510");
    CString leftTee = _T("\u251C");
    CString cross = _T("\u253C");
    CString rightTee = _T("\u2524");
    CString bottomLeft = _T("\u2514");
    CString bottomTee = _T("\u2534");
    CString bottomRight = _T("\u2518");
    CString horizontal = _T("\u2500");
    CString vertical = _T("\u2502");
};

class Layout {
public:
    // `lineLength`: the room to reserve for each line, the longest that the
    // widths make.
    // `textsFit`: no text of a row is longer than its column's width (the
    // widths were computed from the texts), so that every row has the same
    // length, known without reading the texts.
    // `rule`: how the texts and the frame are measured; a rule other than
    // UTF-16 units lays out every row piece by piece.
    Layout(const FrameStrings& frame, const int* widths, int columns, int lineLength, bool textsFit, WidthRule rule)
        : frame_(frame), widths_(widths), columns_(columns), lineLength_(lineLength), rule_(rule) {
        if (!textsFit || rule_.columns) return;
        const int vertical = frame_.vertical.GetLength();
        fittedLength_ = vertical;
        for (int i = 0; i < columns_; ++i) fittedLength_ += static_cast<long long>(widths_[i]) + vertical;
    }

    // A border: `left`, each column's horizontals, `middle` between columns
    // and `right` after the last.
    CString Border(const CString& left, const CString& middle, const CString& right) const {
        CString line = Start();
        line += left;
        for (int i = 0; i < columns_; ++i) {
            AppendPadded(line, CString(), widths_[i], frame_.horizontal, padCenter, rule_);
            line += i + 1 < columns_ ? middle : right;
        }
        return line;
    }

    // A row: the vertical, then each column's text centred, followed by the
    // vertical. `text(i)` gives column i's text.
    //
    // Rows, one a record, are made in the blocks of one batch: a heap
    // allocation per row was the larger part of a layout's time under
    // slow allocators.
    //
    // A row is made in one piece of its exact length: with a fill of one
    // space, a text shorter than its width w by d gets d / 2 spaces before
    // it and the rest after it, and any other text stands as it is, just as
    // AppendPadded pads it (each cell is max(length, w) long).
    template <typename TextOf>
    CString Row(TextOf text) {
        if (rule_.columns) return AppendedRow(text);
        const int vertical = frame_.vertical.GetLength();
        long long length = fittedLength_;
        if (length < 0) {
            length = vertical;
            for (int i = 0; i < columns_; ++i)
                length += static_cast<long long>(std::max(text(i).GetLength(), widths_[i])) + vertical;
        }
        if (length > INT_MAX) return AppendedRow(text);

        CString line;
        FillRow(batch_.Make(line, static_cast<int>(length)), text);
        return line;
    }

    // The length of every row, when the texts fit their widths and are
    // measured in units (and the rows are short enough for a string); else
    // -1. Such a row can be made again and again in the same units.
    int FittedLength() const { return fittedLength_ <= INT_MAX ? static_cast<int>(fittedLength_) : -1; }

    // Makes a row at `out`, which has room for its length, and returns the
    // end of it.
    template <typename TextOf>
    WCHAR* FillRow(WCHAR* out, TextOf text) const {
        // The pieces are a few units each: copied in place
        // (platform/detail/fastpath.h).
        using kesto::fastpath::CopyUnits;
        const int vertical = frame_.vertical.GetLength();
        const WCHAR* const bar = frame_.vertical.GetString();
        out = CopyUnits(bar, vertical, out);
        for (int i = 0; i < columns_; ++i) {
            const CString& cell = text(i);
            const long long d = static_cast<long long>(widths_[i]) - cell.GetLength();
            const long long before = d > 0 ? d / 2 : 0;
            out = std::fill_n(out, before, u' ');
            out = CopyUnits(cell.GetString(), cell.GetLength(), out);
            out = std::fill_n(out, d > 0 ? d - before : 0, u' ');
            out = CopyUnits(bar, vertical, out);
        }
        return out;
    }

private:
    // The same row, piece by piece.
    template <typename TextOf>
    CString AppendedRow(TextOf text) const {
        CString line = Start();
        line += frame_.vertical;
        for (int i = 0; i < columns_; ++i) {
            AppendPadded(line, text(i), widths_[i], space_, padCenter, rule_);
            line += frame_.vertical;
        }
        return line;
    }

    CString Start() const {
        CString line;
        line.Preallocate(lineLength_);
        return line;
    }

    const FrameStrings& frame_;
    const CString space_ = _T(" ");
    const int* widths_;
    int columns_;
    int lineLength_;
    WidthRule rule_;
    // Every row's length when the texts fit their widths, else -1.
    long long fittedLength_ = -1;
    kesto::StringBatch batch_;
};

// A text's width as the computed widths take it, held at INT_MAX (the
// limit refuses such a width anyway).
inline int Measured(const CString& text, WidthRule rule) {
    if (!rule.columns) return text.GetLength();
    return static_cast<int>(std::min<long long>(TextWidth(text, rule), INT_MAX));
}

// The host's line array: emptied once the table is accepted, then every
// line moved in.
class ArraySink final : public kesto::LineSink {
public:
    explicit ArraySink(CStringArray& lines) : lines_(lines) {}
    bool Start(INT_PTR count) override {
        lines_.SetSize(0, -1);
        lines_.Reserve(count);
        return true;
    }
    void Take(CString& line) override { lines_.SetAtGrow(lines_.GetSize(), std::move(line)); }
    bool Transient() const override { return false; }

private:
    CStringArray& lines_;
};

}  // namespace

// The Windows C interface's copy of the layout (KESTO_LAYOUT_ONLY) leaves
// the export to the exports' DLL.
#ifndef KESTO_LAYOUT_ONLY
extern "C" KESTO_API int KESTO_CALL KestoDrawList(LPCWSTR title, CStringArray* fields, CStringArray* values,
                                                  int* widths, CStringArray* lines, int frame) {
    return kesto::DrawList(title, fields, values, widths, lines, frame, WidthRule());
}
#endif

int kesto::DrawList(LPCWSTR title, CStringArray* fields, CStringArray* values, int* widths, CStringArray* lines,
                    int frame, WidthRule rule) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    kesto::ResetReport();
    if (!lines) return 0;
    ArraySink sink(*lines);
    return LayOut(title, fields, values, widths, frame, rule, sink);
}

int kesto::LayOut(LPCWSTR title, CStringArray* fields, CStringArray* values, int* widths, int frame, WidthRule rule,
                  LineSink& sink) {
    // A table without columns, or a missing array, has no lines to give.
    if (!fields || !values) return 0;
    const int columns = static_cast<int>(fields->GetSize());
    if (columns <= 0) return 0;
    const int records = static_cast<int>(values->GetSize() / columns);
    // Records 0 to R - 1 lie within the value list, by the way R is formed.
    const CString* const value = values->GetData();

    FrameStrings strings(frame != 0);

    // Computed widths: the longest caption or value plus 4, made even.
    std::vector<int, kesto::Allocator<int>> computed;
    const bool textsFit = !widths;
    if (!widths) {
        computed.resize(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) computed[i] = Measured(fields->GetAt(i), rule);
        for (int r = 0; r < records; ++r) {
            const INT_PTR base = static_cast<INT_PTR>(r) * columns;
            for (int i = 0; i < columns; ++i) {
                computed[i] = std::max(computed[i], Measured(value[base + i], rule));
            }
        }
        // Formed in 64 bits and held at the limit, which refuses it anyway:
        // a text of nearly 2^31 units cannot overflow its width.
        for (int& w : computed) {
            long long width = static_cast<long long>(w) + 4;
            if (width % 2) ++width;
            w = static_cast<int>(std::min(width, kWidthLimit));
        }
        widths = computed.data();
    } else if (frame && rule.columns && rule.ambiguousWide) {
        // The frame's lines are 2 columns each: an odd width becomes even.
        computed.assign(widths, widths + columns);
        for (int& w : computed) w += w > 0 && w % 2;
        widths = computed.data();
    }

    // Refused when T reaches the limit, and also when the lines would: a
    // width list whose negative widths cancel huge ones has a small T but
    // lines of billions of characters.
    const Totals sums = SumWidths(widths, columns);
    const long long total = sums.total;
    if (total >= kWidthLimit || sums.padded >= kWidthLimit) {
        KestoMessageInfo report{};
        report.id = KESTO_MESSAGE_TOO_WIDE;
        report.text = _T("???");
        report.style = MB_OK;
        kesto::Raise(report, true);
        return 0;
    }

    // Every line but the records' rows, made before the sink starts: the
    // text file is opened only once they are, so that exhausted memory
    // leaves it as it was.
    CString titleLines[3];
    if (title) {
        // A negative total width pads nothing, like a width of 0.
        const int titleWidth = static_cast<int>(std::max(total, 0LL));
        const CString space(_T(" "));
        titleLines[0] = kesto::PadString(CString(), titleWidth, space, padCenter, rule);
        titleLines[1] = kesto::PadString(CString(title), titleWidth, space, padCenter, rule);
        titleLines[2] = kesto::PadString(CString(), titleWidth, space, padCenter, rule);
    }
    // Computed widths hold every caption and value (an accepted table's
    // widths were never cut at the limit).
    Layout layout(strings, widths, columns, static_cast<int>(sums.padded) + 2, textsFit, rule);
    auto caption = [&](int i) -> const CString& { return fields->GetAt(i); };
    static const CString empty;
    auto blank = [](int) -> const CString& { return empty; };
    CString top, blankRow, captionRow = layout.Row(caption), separator, bottom;
    if (frame) {
        top = layout.Border(strings.topLeft, strings.topTee, strings.topRight);
        blankRow = layout.Row(blank);
        separator = layout.Border(strings.leftTee, strings.cross, strings.rightTee);
        bottom = layout.Border(strings.bottomLeft, strings.bottomTee, strings.bottomRight);
    }
    // A sink that writes each line takes the records' rows in one string.
    const bool transient = sink.Transient();
    const int fitted = transient ? layout.FittedLength() : -1;
    CString row;
    WCHAR* const rowUnits = fitted >= 0 ? row.GetBufferSetLength(fitted) : nullptr;
    // The separator, after every record but the last: the array takes a
    // share of it each time; a sink that writes it gets the same string
    // each time, shared with `held` (which lets the text file convert it
    // once: CStdioFile::PutRepeated).
    const CString held = transient ? separator : CString();

    const INT_PTR rows = records;
    const INT_PTR count = (title ? 3 : 0) + (frame ? 5 + 2 * rows : 1 + rows);
    if (!sink.Start(count)) return 0;
    if (title) {
        for (CString& line : titleLines) sink.Take(line);
    }
    auto record = [&](int r) {
        const INT_PTR base = static_cast<INT_PTR>(r) * columns;
        auto text = [&](int i) -> const CString& { return value[base + i]; };
        if (rowUnits) {
            layout.FillRow(rowUnits, text);
            sink.Take(row);
        } else {
            CString line = layout.Row(text);
            sink.Take(line);
        }
    };
    if (frame) {
        CString blankAgain(blankRow), firstSeparator(separator);
        sink.Take(top);
        sink.Take(blankRow);
        sink.Take(captionRow);
        sink.Take(blankAgain);
        sink.Take(firstSeparator);
        for (int r = 0; r < records; ++r) {
            record(r);
            if (r + 1 == records) {
                sink.Take(bottom);
            } else if (transient) {
                sink.Take(separator);
            } else {
                CString share(separator);
                sink.Take(share);
            }
        }
    } else {
        sink.Take(captionRow);
        for (int r = 0; r < records; ++r) record(r);
    }
    return 1;
}
