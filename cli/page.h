// The texts of an HTML report as the tool hands them to the library, which
// puts them into the page as they stand: html/pagetext.h makes them.
#pragma once

#include <string>

#include "cli/encoding.h"
#include "html/pagetext.h"

namespace kesto::cli {

using html::C1Controls;
using html::PageText;
using html::ToPageItems;

// Whether the encoding `codeset` writes text that a browser reads right
// under the page's gb2312 declaration (which browsers read as GBK, and
// GB 18030 beyond it): GBK, GB 2312, GB 18030 or plain ASCII.
bool PageCompatible(const std::string& codeset);

}  // namespace kesto::cli
