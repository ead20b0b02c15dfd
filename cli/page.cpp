/*
 * Matches the codeset name exactly, case included, so "GBK" passes while "gbk" and "UTF-8" do not.
 */
#include "cli/page.h"

namespace kesto::cli {

bool PageCompatible(const std::string& codeset) {
    return codeset == "GBK" || codeset == "GB2312" || codeset == "EUC-CN" || codeset == "GB18030" ||
           codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
}

}  // namespace kesto::cli
