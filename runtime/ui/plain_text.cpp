#include "runtime/ui/plain_text.h"

#include "runtime/ui/qt_text.h"

#include <QLabel>
#include <QTextDocument>

namespace rt {

QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The format first: a text set under the automatic one may be laid out
    // as HTML before the format changes.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void make_plain(QLabel* label) {
    if (label && label->textFormat() != Qt::PlainText) label->setTextFormat(Qt::PlainText);
}

QString plain_tool_tip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QString box_text(std::string_view gbk) {
    // Cut before the conversion: a megabyte of text costs a walk to the cut.
    const std::size_t cut = byte_of_char(gbk, box_text_max_chars);
    if (cut >= gbk.size()) return qstr(gbk);
    return qstr(gbk.substr(0, cut)) + QChar(0x2026);
}

} // namespace rt
