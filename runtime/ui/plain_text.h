// What the client shows is text, never markup. A gateway's answer, a file's
// name or contents, a cell, a velotra.ini value may hold "<img src=...>" or
// tables nested a hundred deep, which Qt's automatic detection would lay out
// as HTML: loading local files and pictures on the way, or taking minutes of
// CPU. So every label the runtime makes is made plain here, a box's text is
// plain, and a tool tip that looks like markup is shown as its characters.
// Nothing in the program asks for rich text; a label that ever must would
// set Qt::RichText itself, for the program's own fixed text only.
#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

class QLabel;
class QWidget;

namespace rt {

// A label that shows `text` as it stands.
QLabel* plain_label(const QString& text, QWidget* parent);
// Turns a label made elsewhere (Qt's own dialogs) plain, its text kept.
void make_plain(QLabel* label);

// A tool tip that shows `text` as it stands: Qt lays a tip out as HTML when
// it looks like markup, so such a text goes escaped; any other unchanged.
QString plain_tool_tip(const QString& text);

// A box shows at most this many characters of its text, the rest cut and
// marked with "…"; the caller's log keeps the whole.
inline constexpr std::size_t box_text_max_chars = 4000;
// The text a box shows for the GBK text it was given.
QString box_text(std::string_view gbk);

} // namespace rt
