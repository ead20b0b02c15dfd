// KestoDrawList on random tables and width lists, its lines held against
// the layout's rules: how many lines there are, how long each is, which
// frame characters stand where and how each text is centred in its column;
// a table whose total width reaches the limit, or whose lines would, is
// refused with the "???" message and the line array left as it was, and
// without a large allocation (the runs limit a single one to 1 GB).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/kesto.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kesto::fuzz::Show;
using kesto::fuzz::TakeText;

constexpr long long kWidthLimit = 0x100000;
// The lines made in one run stay below this many code units in all, so that
// a run stays fast; wider tables get fewer records.
constexpr long long kUnitBudget = 1 << 20;

using Text = std::basic_string<WCHAR>;

// The layout's rules, written out directly.
struct Model {
    bool framed;
    std::vector<int> widths;

    static Text Repeat(WCHAR c, long long n) { return n > 0 ? Text(static_cast<size_t>(n), c) : Text(); }
    static Text Centred(const Text& text, long long width) {
        const long long d = width - static_cast<long long>(text.size());
        if (d <= 0) return text;
        return Repeat(' ', d / 2) + text + Repeat(' ', d - d / 2);
    }
    Text Border(WCHAR left, WCHAR middle, WCHAR right) const {
        Text line(1, left);
        for (size_t i = 0; i < widths.size(); ++i) {
            line += Repeat(0x2500, widths[i]);
            line += i + 1 < widths.size() ? middle : right;
        }
        return line;
    }
    template <typename TextOf>
    Text Row(TextOf text) const {
        const Text vertical = framed ? Text(1, 0x2502) : Text(u"  ");
        Text line = vertical;
        for (size_t i = 0; i < widths.size(); ++i) line += Centred(text(i), widths[i]) + vertical;
        return line;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int frame = in.ConsumeIntegralInRange<int>(-1, 2);
    const bool hasTitle = in.ConsumeBool();
    // The title is a null-terminated string: no NUL in it.
    const CString title = hasTitle ? TakeText(in, 40, kesto::fuzz::kAll & ~kesto::fuzz::kNul) : CString();
    const int columns = in.ConsumeIntegralInRange<int>(1, in.ConsumeBool() ? 4 : 40);
    const bool given = in.ConsumeBool();
    std::vector<int> widths(static_cast<size_t>(columns));
    if (given) {
        for (int& w : widths) {
            // Mostly small widths, some below zero, some large enough to
            // reach the limit, some anywhere in the int range and at its ends
            // (negative ones cancelling positive ones in the total).
            switch (in.ConsumeIntegralInRange<int>(0, 15)) {
                case 0: w = in.ConsumeIntegralInRange<int>(-20, -1); break;
                case 1: w = in.ConsumeIntegralInRange<int>(0, 1 << 20); break;
                case 2: w = in.ConsumeIntegralInRange<int>(0, 2000); break;
                case 3: w = in.ConsumeIntegral<int>(); break;
                case 4: {
                    static const int kEnds[] = {INT_MAX,     INT_MIN,  -INT_MAX, 1000000000,
                                                -1000000000, 0x100000, -0x100000};
                    w = kEnds[in.ConsumeIntegralInRange<size_t>(0, std::size(kEnds) - 1)];
                    break;
                }
                default: w = in.ConsumeIntegralInRange<int>(0, 40); break;
            }
        }
    }
    const unsigned alphabet = in.ConsumeIntegralInRange<unsigned>(1, kesto::fuzz::kAll);
    const int maxText = in.ConsumeIntegralInRange<int>(0, 30);
    CStringArray fields;
    for (int i = 0; i < columns; ++i) fields.Add(TakeText(in, maxText, alphabet));

    // How many records fit the budget.
    long long lineUnits = 1;
    for (int w : widths) lineUnits += static_cast<long long>(std::max(w, 0)) + maxText + 3;
    const long long fit = std::max(0LL, kUnitBudget / std::max(lineUnits, 1LL) / 2 - 4);
    const int records = static_cast<int>(std::min<long long>(in.ConsumeIntegralInRange<int>(0, 12), fit));
    const int surplus = in.ConsumeIntegralInRange<int>(0, columns - 1);
    CStringArray values;
    for (int k = 0; k < records * columns + surplus; ++k) values.Add(TakeText(in, maxText, alphabet));

    Model model{frame != 0, widths};
    if (!given) {
        for (int i = 0; i < columns; ++i) {
            int m = fields.GetAt(i).GetLength();
            for (int r = 0; r < records; ++r)
                m = std::max(m, values.GetAt(static_cast<INT_PTR>(r) * columns + i).GetLength());
            model.widths[i] = (m + 4) % 2 ? m + 5 : m + 4;
        }
    }
    // T, and the same with widths below 0 taken as 0: the longest line the
    // widths make is that plus 2. The table is refused when either reaches
    // the limit.
    long long total = 0, padded = 0;
    for (int w : model.widths) {
        total += static_cast<long long>(w) + 2;
        padded += static_cast<long long>(std::max(w, 0)) + 2;
    }

    CStringArray lines;
    lines.Add(CString(_T("earlier line")));
    kesto::fuzz::Messages messages;
    const int result = KestoDrawList(hasTitle ? title.GetString() : nullptr, &fields, &values,
                                     given ? widths.data() : nullptr, &lines, frame);

    if (total >= kWidthLimit || padded >= kWidthLimit) {
        KESTO_FUZZ_CHECK(result == 0, "a total width of %lld (%lld with no width below 0) is accepted", total, padded);
        KESTO_FUZZ_CHECK(messages.count == 1 && kesto::fuzz::Units(messages.last) == Text(u"???"),
                         "%d messages, the last \"%s\"", messages.count, Show(messages.last).c_str());
        KESTO_FUZZ_CHECK(lines.GetSize() == 1 && kesto::fuzz::Units(lines.GetAt(0)) == Text(u"earlier line"),
                         "a refusal changed the line array");
        return 0;
    }
    KESTO_FUZZ_CHECK(result == 1, "a total width of %lld (%lld with no width below 0) is refused", total, padded);
    KESTO_FUZZ_CHECK(messages.count == 0, "a message \"%s\"", Show(messages.last).c_str());

    // How many lines.
    const INT_PTR expectedCount = (hasTitle ? 3 : 0) + (frame ? 5 + 2 * records : 1 + records);
    KESTO_FUZZ_CHECK(lines.GetSize() == expectedCount, "%lld lines, expected %lld",
                     static_cast<long long>(lines.GetSize()), static_cast<long long>(expectedCount));

    // How long: where every text fits its column, every table line is as
    // long as the others, and the title lines as long as the total width.
    bool fits = true;
    for (int i = 0; i < columns; ++i) {
        fits = fits && fields.GetAt(i).GetLength() <= model.widths[i];
        for (int r = 0; r < records; ++r)
            fits = fits && values.GetAt(static_cast<INT_PTR>(r) * columns + i).GetLength() <= model.widths[i];
    }
    long long framedLength = 1;
    for (int w : model.widths) framedLength += static_cast<long long>(w) + 1;
    const INT_PTR first = hasTitle ? 3 : 0;
    if (fits) {
        for (INT_PTR k = first; k < lines.GetSize(); ++k) {
            const long long length = lines.GetAt(k).GetLength();
            KESTO_FUZZ_CHECK(length == (frame ? framedLength : total + 2), "line %lld has %lld units, expected %lld",
                             static_cast<long long>(k), length, frame ? framedLength : total + 2);
        }
    }
    if (hasTitle) {
        const long long titleLength = std::max<long long>(std::max(total, 0LL), title.GetLength());
        KESTO_FUZZ_CHECK(lines.GetAt(0).GetLength() == std::max(total, 0LL) &&
                             lines.GetAt(1).GetLength() == titleLength &&
                             lines.GetAt(2).GetLength() == std::max(total, 0LL),
                         "title lines of %d, %d and %d units for a total width of %lld", lines.GetAt(0).GetLength(),
                         lines.GetAt(1).GetLength(), lines.GetAt(2).GetLength(), total);
    }

    // What each line holds.
    std::vector<Text> expected;
    if (hasTitle) {
        expected.push_back(Model::Repeat(' ', total));
        expected.push_back(Model::Centred(kesto::fuzz::Units(title), total));
        expected.push_back(Model::Repeat(' ', total));
    }
    auto caption = [&](size_t i) { return kesto::fuzz::Units(fields.GetAt(static_cast<INT_PTR>(i))); };
    auto value = [&](int r) {
        return [&, r](size_t i) {
            return kesto::fuzz::Units(values.GetAt(static_cast<INT_PTR>(r) * columns + static_cast<INT_PTR>(i)));
        };
    };
    if (frame) {
        auto blank = [](size_t) { return Text(); };
        expected.push_back(model.Border(0x250C, 0x252C, 0x2510));
        expected.push_back(model.Row(blank));
        expected.push_back(model.Row(caption));
        expected.push_back(model.Row(blank));
        expected.push_back(model.Border(0x251C, 0x253C, 0x2524));
        for (int r = 0; r < records; ++r) {
            expected.push_back(model.Row(value(r)));
            expected.push_back(r + 1 < records ? model.Border(0x251C, 0x253C, 0x2524)
                                               : model.Border(0x2514, 0x2534, 0x2518));
        }
    } else {
        expected.push_back(model.Row(caption));
        for (int r = 0; r < records; ++r) expected.push_back(model.Row(value(r)));
    }
    for (size_t k = 0; k < expected.size(); ++k) {
        const CString& line = lines.GetAt(static_cast<INT_PTR>(k));
        KESTO_FUZZ_CHECK(kesto::fuzz::Units(line) == expected[k], "line %zu:\n  made     \"%s\"\n  expected \"%s\"", k,
                         Show(line).c_str(), Show(CString(std::basic_string_view<WCHAR>(expected[k]))).c_str());
    }
    return 0;
}
