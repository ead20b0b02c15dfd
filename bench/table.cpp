/*
 * Builds a benchmark table from record and column numbers alone, so equal arguments give equal
 * tables; the values lie record by record in one flat array.
 */
#include "bench/table.h"

#include <string>

namespace kesto::bench {

Table MakeTable(int records, int columns, bool chinese) {
    static const LPCWSTR kWords[] = {_T("北京"), _T("上海市"), _T("数据"), _T("报表导出"), _T("张伟")};
    Table t;
    for (int c = 0; c < columns; ++c) {
        CString field(_T("Field "));
        field += static_cast<WCHAR>('A' + c);
        t.fields.Add(field);
    }
    t.values.Reserve(static_cast<INT_PTR>(records) * columns);
    for (int r = 0; r < records; ++r) {
        for (int c = 0; c < columns; ++c) {
            std::string v = "r" + std::to_string(r) + "c" + std::to_string(c);
            CString value = CString::FromUtf8(v);
            // Record 1, column 1 becomes "r1c1" plus kWords[2]; record 0, column 1 stays ASCII.
            if (chinese && (r + c) % 2 == 0) value += kWords[(r + c) % 5];
            t.values.Add(std::move(value));
        }
    }
    return t;
}

}  // namespace kesto::bench
