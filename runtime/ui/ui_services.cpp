#include "runtime/ui/ui_services.h"

#include "runtime/path.h"
#include "runtime/strings.h"
#include "runtime/ui/modal_guard.h"
#include "runtime/ui/own_picture.h"
#include "runtime/ui/plain_text.h"
#include "runtime/ui/qt_text.h"
#include "runtime/ui/qt_tray.h"
#include "runtime/ui/window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTextDocument>
#include <QTranslator>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace rt {

void install_ui_services() {
    // Qt's own texts (the file dialog's columns and its "file not found" box,
    // an edit's context menu) in Chinese where the desktop has the catalogue;
    // without it they stay English and everything else works alike.
    static QTranslator qt_chinese;
    if (qt_chinese.load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qt_chinese);
    set_message_boxes(std::make_unique<QtMessageBoxes>());
    set_file_dialog(std::make_unique<QtFileDialog>());
    set_clipboard(std::make_unique<QtClipboard>());
    set_browser(std::make_unique<QtBrowser>());
    set_tray(std::make_unique<QtTray>());
    install_key_filter();
    install_modal_guard();
}

bool set_application_icon(const std::string& icon_file) {
    const QIcon icon = OwnIcon(icon_file);
    if (icon.isNull() || icon.availableSizes().isEmpty()) return false;
    QApplication::setWindowIcon(icon);
    return true;
}

// ---- message boxes ------------------------------------------------------------
namespace {

// A box that keeps to the screen. QMessageBox sizes its label to the text
// as it shows: a text of many lines (a gateway's message of thousands of
// characters) makes it taller than the screen, its buttons out of reach,
// and a run of characters with no place to break (markup, a long number)
// is cut off at the box's edge. A text wider than the box would be gets a
// read-only text area in the label's place instead, which breaks such runs
// anywhere and scrolls within the screen; a short text keeps the label.
class ScreenBox final : public QMessageBox {
protected:
    void showEvent(QShowEvent* e) override {
        QMessageBox::showEvent(e);
        keep_to_screen();
    }

private:
    void keep_to_screen() {
        const QScreen* s = screen();
        auto* grid = qobject_cast<QGridLayout*>(layout());
        auto* label = findChild<QLabel*>("qt_msgbox_label");
        if (!s || !grid || !label || findChild<QPlainTextEdit*>("box_text")) return;
        const QRect avail = s->availableGeometry();
        // What the window manager's title bar and frame may take.
        const int room = avail.height() - std::max(avail.height() / 10, 48);
        // The widest QMessageBox makes itself on this screen.
        const int widest = std::min(avail.width() <= 1024 ? avail.width() : std::min(avail.width() - 480, 1000),
                                    avail.width() * 9 / 10);
        const QFontMetrics metrics(label->font());
        const int natural =
            metrics.boundingRect(QRect(0, 0, 1 << 24, 1 << 24), Qt::TextExpandTabs, label->text()).width();
        if (height() <= room && natural <= widest - (width() - label->width())) return;
        const int at = grid->indexOf(label);
        if (at < 0) return;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        grid->removeWidget(label);
        label->hide();

        auto* area = new QPlainTextEdit(this);
        area->setObjectName("box_text");
        area->setReadOnly(true);
        area->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Enter and Esc stay with the box's buttons.
        area->setFocusPolicy(Qt::NoFocus);
        area->setFrameShape(QFrame::NoFrame);
        area->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setFont(label->font());
        QPalette looks = area->palette();
        looks.setColor(QPalette::Base, looks.color(QPalette::Window));
        area->setPalette(looks);
        area->setPlainText(label->text());
        grid->addWidget(area, row, column, rows, columns);
        // The box's children have shown already.
        area->show();

        // What the box holds besides the text, then the text's own height
        // at the width it gets, within what the screen leaves.
        area->setFixedSize(1, 1);
        grid->invalidate();
        const QSize chrome = grid->totalMinimumSize();
        const int text_width = std::max(widest - chrome.width(), 100);
        QTextDocument measure;
        measure.setDefaultFont(label->font());
        measure.setDocumentMargin(area->document()->documentMargin());
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        measure.setDefaultTextOption(wrap);
        measure.setPlainText(label->text());
        // Measured as if its scroll bar showed, so that a text that fits
        // never gets one and wraps anew.
        measure.setTextWidth(text_width - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area));
        const int needed = static_cast<int>(std::ceil(measure.size().height())) + 2;
        area->setFixedSize(text_width, std::max(std::min(needed, room - chrome.height()), metrics.height()));
        grid->invalidate();
        const QSize whole = grid->totalMinimumSize();
        // Placed for its first size; about the same centre, on the screen.
        const QPoint centre = geometry().center();
        setFixedSize(std::min(whole.width(), avail.width()), std::min(whole.height(), room));
        QRect placed(QPoint(0, 0), size());
        placed.moveCenter(centre);
        const int title = avail.height() - room;
        placed.moveLeft(std::clamp(placed.left(), avail.left(), std::max(avail.left(), avail.right() + 1 - width())));
        placed.moveTop(std::clamp(placed.top(), avail.top() + title / 2,
                                  std::max(avail.top() + title / 2, avail.bottom() + 1 - height() - title / 2)));
        move(placed.topLeft());
    }
};

} // namespace

std::vector<std::string> button_captions(Buttons b) {
    switch (b) {
    case Buttons::OK: return {"确定"};
    case Buttons::OKCancel: return {"确定", "取消"};
    case Buttons::RetryCancel: return {"重试(&R)", "取消"};
    case Buttons::AbortRetryIgnore: return {"中止(&A)", "重试(&R)", "忽略(&I)"};
    case Buttons::YesNo: return {"是(&Y)", "否(&N)"};
    case Buttons::YesNoCancel: return {"是(&Y)", "否(&N)", "取消"};
    }
    return {"确定"};
}

int escape_answer(Buttons b) {
    switch (b) {
    case Buttons::OK: return 1;
    case Buttons::OKCancel: return 2;
    case Buttons::RetryCancel: return 2;
    case Buttons::AbortRetryIgnore: return 1;
    case Buttons::YesNo: return 2;
    case Buttons::YesNoCancel: return 3;
    }
    return 1;
}

int QtMessageBoxes::show(const std::string& title, const std::string& text, Icon icon, Buttons buttons,
                         int default_button) {
    ScreenBox box;
    box.setWindowTitle(qstr(title));
    // Plain before the text is set: a gateway's message is shown as it stands.
    box.setTextFormat(Qt::PlainText);
    box.setText(box_text(text));
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::StopSign: box.setIcon(QMessageBox::Critical); break;
    case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    // The icon's label too: no label of a box is left to Qt's guess.
    for (QLabel* label : box.findChildren<QLabel*>()) make_plain(label);
    const auto captions = button_captions(buttons);
    std::vector<QPushButton*> made;
    for (const auto& c : captions) made.push_back(box.addButton(qstr(c), QMessageBox::ActionRole));
    const int def = default_button >= 1 && default_button <= static_cast<int>(made.size()) ? default_button : 1;
    box.setDefaultButton(made[static_cast<std::size_t>(def - 1)]);
    const int esc = escape_answer(buttons);
    box.setEscapeButton(made[static_cast<std::size_t>(esc - 1)]);
    // A box sized to a short text is narrower than its title, which the
    // window manager then cuts: it is at least as wide as the title and the
    // title bar's icon and buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        int title_bar = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            title_bar = std::min(title_bar, screen->availableGeometry().width() * 9 / 10);
        grid->addItem(new QSpacerItem(title_bar, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    box.exec();
    for (std::size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i]) return static_cast<int>(i) + 1;
    return esc;
}

// ---- file dialog ----------------------------------------------------------------
namespace {

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

} // namespace

std::vector<FileFilter> parse_file_filter(const std::string& filter) {
    std::vector<FileFilter> out;
    const auto parts = split(filter, ',');
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter f{Trim(parts[i]), {}};
        for (const auto& g : split(parts[i + 1], ';'))
            if (!IsBlank(g)) f.globs.push_back(Trim(g));
        if (!f.globs.empty()) out.push_back(std::move(f));
    }
    return out;
}

QStringList qt_name_filters(const std::string& filter) {
    QStringList out;
    for (const auto& f : parse_file_filter(filter)) {
        // The caption often names its patterns already ("txt Files (*.txt;)");
        // Qt takes the patterns from the last parentheses, so they are given anew.
        std::string caption = f.caption;
        const auto open = caption.rfind('(');
        if (open != std::string::npos && !caption.empty() && caption.back() == ')')
            caption = Trim(caption.substr(0, open));
        QStringList globs;
        for (const auto& g : f.globs) globs << qstr(g);
        out << qstr(caption) + " (" + globs.join(' ') + ")";
    }
    if (out.isEmpty()) out << "* (*)";
    return out;
}

namespace {

// While Qt's file dialog is open, the boxes it makes itself (a name not
// found, an error) show their labels plain: a name is shown as its
// characters, never laid out as HTML. A label is made plain as it is
// polished, before its box is laid out or shown.
class PlainLabelsWhileOpen final : public QObject {
public:
    PlainLabelsWhileOpen() { qApp->installEventFilter(this); }
    ~PlainLabelsWhileOpen() override { qApp->removeEventFilter(this); }
    PlainLabelsWhileOpen(const PlainLabelsWhileOpen&) = delete;
    PlainLabelsWhileOpen& operator=(const PlainLabelsWhileOpen&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Polish) return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched)) box->setTextFormat(Qt::PlainText);
        else if (auto* label = qobject_cast<QLabel*>(watched)) make_plain(label);
        return false;
    }
};

// The open dialog. A folder's name typed in the name field, with or without
// its path, opens the folder as a double click on it would; Qt would put
// the default extension on the name first and look for a file by that name.
class OpenDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        auto* name = findChild<QLineEdit*>("fileNameEdit");
        if (name && !name->text().isEmpty()) {
            const QFileInfo typed(directory(), name->text());
            if (typed.isDir()) {
                setDirectory(typed.absoluteFilePath());
                name->clear();
                // The names it offered were the last folder's.
                if (QCompleter* names = name->completer()) names->popup()->hide();
                return;
            }
        }
        QFileDialog::accept();
    }
};

QLocale chinese() { return QLocale(QLocale::Chinese, QLocale::China); }

// The type of a file the dialog lists is its kind's description in the
// default locale's language, where the system holds one: Chinese while the
// dialog is open, whatever the machine's locale, and back after.
class ChineseWhileOpen final {
public:
    ChineseWhileOpen() { QLocale::setDefault(chinese()); }
    ~ChineseWhileOpen() { QLocale::setDefault(before_); }
    ChineseWhileOpen(const ChineseWhileOpen&) = delete;
    ChineseWhileOpen& operator=(const ChineseWhileOpen&) = delete;

private:
    QLocale before_;
};

// The dialog's list under its Chinese headings: sizes and dates in the
// Chinese form and a folder called a folder, for every view of it. Qt's
// model writes them in the machine's own locale and English.
class ChineseDetails final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files) return QIdentityProxyModel::data(index, role);
        const QModelIndex file = mapToSource(index);
        enum Column { size = 1, type = 2, modified = 3 };
        switch (index.column()) {
        case size:
            if (!files->isDir(file)) return chinese().formattedDataSize(files->size(file));
            break;
        case type:
            if (files->isDir(file)) return qstr("文件夹");
            break;
        case modified: return chinese().toString(files->lastModified(file), QLocale::ShortFormat);
        default: break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// The detail list's columns wide enough for what the Chinese texts hold (a
// size, a kind such as "Excel 电子表格", a date with its time), the name
// taking the rest; Qt sizes them for English, and cut them to "纯…档".
// The clerk may still widen any of them.
void size_detail_columns(QFileDialog& dlg) {
    auto* list = dlg.findChild<QTreeView*>("treeView");
    if (!list) return;
    QHeaderView* header = list->header();
    const QFontMetrics metrics = list->fontMetrics();
    const QString widest[] = {chinese().formattedDataSize(1023 * 1024 * 1024), qstr("Excel 电子表格"),
                              chinese().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59)), QLocale::ShortFormat)};
    const int padding = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin) + metrics.horizontalAdvance(u'0') * 2;
    for (int column = 1; column <= 3; ++column)
        header->resizeSection(column, metrics.horizontalAdvance(widest[column - 1]) + padding);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

} // namespace

int QtFileDialog::get_file_open_name(const std::string& title, std::string& pathname, std::string& filename,
                                     const std::string& extension, const std::string& filter,
                                     const std::string& initdir) {
    const ChineseWhileOpen chinese_types;
    OpenDialog dlg(nullptr, qstr(title));
    dlg.setProxyModel(new ChineseDetails(&dlg));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // An open dialog changes nothing on the disk: no delete, rename or new
    // folder (Qt's delete box would also show a file's name as HTML).
    dlg.setOption(QFileDialog::ReadOnly, true);
    // Qt leaves the new folder to a read-only dialog: it goes too, from the
    // context menu and the tool bar alike.
    for (const char* name : {"qt_new_folder_action", "qt_rename_action", "qt_delete_action"}) {
        auto* action = dlg.findChild<QAction*>(name);
        if (!action) continue;
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        action->setVisible(false);
    }
    if (auto* button = dlg.findChild<QAbstractButton*>("newFolderButton")) {
        QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
        button->hide();
    }
    // Qt's own labels are English unless a translation is installed; the
    // clerk reads Chinese, whatever the desktop holds.
    dlg.setLabelText(QFileDialog::LookIn, qstr("查找范围(&I):"));
    dlg.setLabelText(QFileDialog::FileName, qstr("文件名(&N):"));
    dlg.setLabelText(QFileDialog::FileType, qstr("文件类型(&T):"));
    dlg.setLabelText(QFileDialog::Accept, qstr("打开(&O)"));
    dlg.setLabelText(QFileDialog::Reject, qstr("取消"));
    // Qt gives only the file name's label a buddy; a label without one shows
    // its "&" and its Alt letter does nothing. Where the dialog is not laid
    // out as expected, the letter goes rather than shows.
    const struct {
        const char* label;
        const char* field;
    } buddies[] = {{"lookInLabel", "lookInCombo"}, {"fileTypeLabel", "fileTypeCombo"}};
    for (const auto& b : buddies) {
        auto* label = dlg.findChild<QLabel*>(b.label);
        if (!label || label->buddy()) continue;
        if (auto* field = dlg.findChild<QWidget*>(b.field)) label->setBuddy(field);
        else label->setText(QString(label->text()).remove(QRegularExpression(R"(\(&.\))")));
    }
    // Its labels hold fixed texts; plain all the same, as every label is.
    for (QLabel* label : dlg.findChildren<QLabel*>()) make_plain(label);
    dlg.setNameFilters(qt_name_filters(filter));
    if (!extension.empty()) dlg.setDefaultSuffix(qstr(extension));
    if (!initdir.empty()) dlg.setDirectory(QString::fromStdString(native_path(initdir)));
    // Qt sizes it for a large desktop (about 1200x830 at scale 2).
    FitDialogToScreen(dlg);
    size_detail_columns(dlg);
    const PlainLabelsWhileOpen plain;
    if (dlg.exec() != QDialog::Accepted) return 0;
    const QStringList files = dlg.selectedFiles();
    if (files.isEmpty()) return -1;
    pathname = program_path(files.front().toStdString());
    filename = gbk(QFileInfo(files.front()).fileName());
    return 1;
}

// ---- clipboard and browser -----------------------------------------------------
nstring QtClipboard::text() {
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    if (!m || !m->hasText()) return null;
    return gbk(m->text());
}
void QtClipboard::set_text(const std::string& s) { QGuiApplication::clipboard()->setText(qstr(s)); }
void QtClipboard::clear() { QGuiApplication::clipboard()->clear(); }

bool QtBrowser::open_url(const std::string& gbk_url) {
    // Blanks around an address are no part of it.
    return QDesktopServices::openUrl(QUrl(qstr(gbk_url).trimmed()));
}

} // namespace rt
