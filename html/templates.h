// The fixed text of the HTML report: nine templates and the short literals.
//
// Every character of the page apart from the inserted texts comes from
// here. A formatted template holds one "%s" and turns each "%%" into "%";
// a verbatim one is written as it stands, a single "%" included. Each
// template is the sequence of its lines; every line ends in "\r\n".
#pragma once

#include "platform/types.h"

namespace kesto::html {

// The head, formatted with the title text; it declares the gb2312 character set.
inline constexpr WCHAR kHeadTemplate[] =
    _T("<HTML>\r\n")
    _T("<HEAD>\r\n")
    _T("<META http-equiv=\"Content-Type\" content=\"text/html;charset=gb2312\" >\r\n")
    _T("<TITLE>%s</TITLE>\r\n")
    _T("</HEAD>\r\n");

// The body start, the logo and the title banner, formatted with the title text.
inline constexpr WCHAR kBannerTemplate[] =
    _T("<BODY BGCOLOR=\"white\">\r\n")
    _T("<IMG align=top height=72 src=\"dezuroda.duz\" width=320><BR CLEAR=\"ALL\">\r\n")
    _T("<TABLE border=0 cellPadding=0 cellSpacing=0 width=\"100%%\"><TR>\r\n")
    _T("<TR><TD align=\"left\" bgColor=#336666 height=21 vAlign=\"top\" width=9><IMG height=1 src=\"space.gif\" width=1></TD>\r\n")
    _T("<TD align=\"left\" bgColor=#336666 height=21 vAlign=\"top\" width=20><DIV align=left><IMG height=1 src=\"space.gif\" width=1></DIV></TD>\r\n")
    _T("<TD bgColor=#336666 height=21 width=738><DIV align=\"left\"><FONT color=#ffffff size=\"+2\"><B>%s</B></FONT></DIV></TD>\r\n")
    _T("<TD bgColor=#336666 height=21 width=150><DIV align=\"right\"><FONT color=#ffffff ><B>&nbsp;</B></FONT></DIV></TD>\r\n")
    _T("<TD align=\"left\" background=\"rhshadow.gif\" vAlign=\"top\" width=5><IMG height=1 src=\"Space.gif\" width=7><DIV align=left><IMG height=1 src=\"space.gif\" width=1></DIV></TD>\r\n")
    _T("</TR><TR>\r\n")
    _T("<TD align=\"left\" bgColor=#336666 height=16 vAlign=top width=9 ><IMG height=1 src=\"space.gif\" width=1></TD>\r\n")
    _T("<TD align=\"left\" bgColor=#336666 height=16 vAlign=top width=11><IMG height=1 src=\"space.gif\" width=1></TD>\r\n")
    _T("<TD align=\"left\" background=\"bot.gif\" bgColor=#ffffff height=16 vAlign=top width=700 colspan=2><DIV align=left><IMG align=top height=16 src=\"toparch.gif\" width=26></DIV></TD>\r\n")
    _T("<TD align=\"right\" height=16 vAlign=\"top\" width=5><DIV align=\"left\"><IMG height=8 src=\"rend.gif\" width=8></DIV></TD>\r\n")
    _T("</TR><TR>\r\n")
    _T("<TD align=\"left\" height=8 vAlign=\"top\" width=9><DIV align=right><IMG height=8 src=\"lend.gif\" width=10></DIV></TD>\r\n")
    _T("<TD align=\"left\" background=\"bot.gif\" height=8 vAlign=top width=11><DIV align=right><IMG height=1 src=\"space.gif\" width=1></DIV></TD>\r\n")
    _T("<TD align=\"left\" bgColor=#ffffff height=8 vAlign=top width=700 colspan=2><IMG height=8 src=\"archcorn.gif\" width=6></TD>\r\n")
    _T("<TD align=\"right\" height=8 vAlign=top width=5><IMG height=1 src=\"space.gif\" width=1></TD>\r\n")
    _T("</TR></TABLE><P>\r\n");

// The start of the table of description lines, written verbatim.
inline constexpr WCHAR kDescriptionTableStart[] =
    _T("<TABLE border=0 cellPadding=0 cellSpacing=0 width=\"100%\">\r\n")
    _T("<TBODY>\r\n");

// One description line, right-aligned, formatted with the line.
inline constexpr WCHAR kDescriptionLineTemplate[] =
    _T("<TR>\r\n")
    _T("<TD width=\"3%%\">&nbsp;</TD>\r\n")
    _T("<TD align=right vAlign=top width=\"97%%\">\r\n")
    _T("<P><font  color=\"#336699\"><b><font size=\"2\">%s</font></b></font></P></TD></TR>\r\n");

// The one-pixel rule that closes the description table, written verbatim.
inline constexpr WCHAR kSeparatorRow[] =
    _T("<TR>\r\n")
    _T("<TD height=1 width=\"3%\"><IMG height=1 src=\"Space.gif\" width=1></TD>\r\n")
    _T("<TD background=seperator.gif height=1 width=\"97%\"><IMG height=1\tsrc=\"Space.gif\" width=1></TD></TR></TBODY></TABLE>\r\n");

// The start of the data table, written verbatim.
inline constexpr WCHAR kDataTableStart[] =
    _T("<P>\r\n")
    _T("<TABLE BORDER  CELLPADDING=2>\r\n");

// One caption cell, formatted with the caption.
inline constexpr WCHAR kCaptionCellTemplate[] =
    _T("<TH BGCOLOR=#cccc99 ><B><FONT COLOR=\"#336699\" SIZE=2>%s</B></FONT></TH>\r\n");

// One value cell, formatted with the value.
inline constexpr WCHAR kValueCellTemplate[] =
    _T("<TD BGCOLOR=#f7f7e7><FONT SIZE=2>%s</FONT></TD>\r\n");

// The footer and the end of the page, written verbatim.
inline constexpr WCHAR kFooterTemplate[] =
    _T("<TABLE border=0 cellPadding=0 cellSpacing=0 width=\"100%\">\r\n")
    _T("<TR>\r\n")
    _T("<TD background=\"space.gif\" align=\"left\" vAlign=\"bottom\" width=827><IMG height=1 src=\"space.gif\" width=1></TD>\r\n")
    _T("<TD background=\"space.gif\" align=\"left\" vAlign=\"top\" width=60><DIV align=right><IMG height=18 src=\"btailtop.gif\" width=45></DIV></TD>\r\n")
    _T("<TD align=\"left\" background=\"rhshadow.gif\" height=18 vAlign=center width=5><IMG height=1 src=\"space.gif\" width=1></TD>\r\n")
    _T("</TR>\r\n")
    _T("<TR>\r\n")
    _T("<TD align=\"left\" bgColor=#336666 height=15 vAlign=\"center\" width=827><IMG height=1 src=\"space.gif\" width=1></TD>\r\n")
    _T("<TD align=\"left\" bgColor=#336666 height=15 vAlign=\"center\" width=60><IMG height=1 src=\"space.gif\" width=1></TD>\r\n")
    _T("<TD align=\"left\" background=\"rhshadow.gif\" height=15 vAlign=center width=5><IMG height=1 src=\"space.gif\" width=1></TD>\r\n")
    _T("</TR>\r\n")
    _T("<TR>\r\n")
    _T("<TD align=\"left\" background=\"bot.gif\" vAlign=\"top\" width=827><IMG height=8 src=\"lend.gif\" width=10></TD>\r\n")
    _T("<TD align=\"left\" background=\"bot.gif\" height=10 vAlign=top width=60>&nbsp;</TD>\r\n")
    _T("<TD align=\"left\" vAlign=\"top\" width=5><IMG height=10 src=\"rend.gif\"></TD>\r\n")
    _T("</TR>\r\n")
    _T("</TABLE>\r\n")
    _T("</BODY>\r\n")
    _T("</HTML>\r\n");

// The row start and end and the table end around the value cells.
inline constexpr WCHAR kRowStart[] = _T("<TR>\r\n");
inline constexpr WCHAR kRowEnd[] = _T("</TR>\r\n");
inline constexpr WCHAR kTableEnd[] = _T("</TABLE>\r\n");

// What an empty title or item becomes (no semicolon).
inline constexpr WCHAR kFiller[] = _T("&nbsp");

// The description-line directives, and the words they exchange in the
// description-line template.
inline constexpr WCHAR kAlignLeft[] = _T("align=left");
inline constexpr WCHAR kAlignRight[] = _T("align=right");
inline constexpr WCHAR kRight[] = _T("right");
inline constexpr WCHAR kLeft[] = _T("left");

}  // namespace kesto::html
