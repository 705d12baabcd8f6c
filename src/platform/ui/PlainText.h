#pragma once
// Names that a user or a file chose (a document's file name, a recording's or an application's
// name) shown as they stand. Qt takes text that merely looks like markup for rich text, and a tab
// or a line feed in a menu item's or a row's text makes a column or a line of its own.
#include <QString>
#include <string>
#include <string_view>

class QLabel;

namespace nw::platform {

/// `name` for one line: every run of control characters (tab, line feed, carriage return, the
/// other C0 and C1 codes, DEL) becomes one space, and leading and trailing ones go.
std::string singleLineName(std::string_view name);

/// A tool tip that shows `text` literally, markup-like parts included.
QString plainToolTip(const QString& text);

/// Makes `label` show its text literally, now and for every later text.
void showPlainText(QLabel& label);

/// `name` set apart from the text around it for the direction of writing (between U+2068 and
/// U+2069): a right-to-left override or embedding in a name acts within the name and never turns
/// what the line shows after it. A name already cut at its end keeps its ellipsis after it.
QString isolatedName(const QString& name);
/// The same for a name in UTF-8, for texts put together as std::string (an alert's).
std::string isolatedName(const std::string& name);

}  // namespace nw::platform
