// The layout of KestoDrawList, line by line: the one entry behind
// KestoDrawList (whose lines go to the host's array) and KestoExportToTxt
// (whose lines go to the file as they are made, none of them held).
#pragma once

#include "platform/cstringarray.h"
#include "text/width.h"

namespace kesto {

// Where a table's lines go, in order.
class LineSink {
public:
    // Called once the table is accepted and every line but the records'
    // rows is made, with the number of lines to come; false stops the
    // layout, which then returns 0. A refused table never gets here.
    virtual bool Start(INT_PTR count) = 0;
    // One line. A sink that keeps lines may move it out.
    virtual void Take(CString& line) = 0;
    // Whether the sink is done with each line when Take returns (it writes
    // it somewhere): the records' rows are then made in one string, again
    // and again, and nothing is allocated for them once Start is called.
    virtual bool Transient() const = 0;

protected:
    ~LineSink() = default;
};

// KestoDrawList's layout under `rule` (text/drawlist.h), its lines handed
// to `sink`: 1 when every line was, 0 when the table was refused (its
// report raised) or the sink stopped it.
int LayOut(LPCWSTR title, CStringArray* fields, CStringArray* values, int* widths, int frame, WidthRule rule,
           LineSink& sink);

}  // namespace kesto
