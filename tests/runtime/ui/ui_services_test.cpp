// The window half's services: message boxes with Chinese captions and safe
// Esc answers, the original file-filter syntax, the clipboard.
#include "runtime/path.h"
#include "runtime/ui/plain_text.h"
#include "runtime/ui/qt_text.h"
#include "runtime/ui/ui_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Acts on the message box once it is up (it runs a loop of its own).
void when_box_shows(std::function<void(QMessageBox&)> act) {
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(*box);
    });
}

void press(QWidget& w, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

TEST(UiServices, MessageBoxEscNeverAnswersYes) {
    struct Case {
        rt::Buttons buttons;
        int esc;
    } cases[] = {{rt::Buttons::OK, 1},          {rt::Buttons::OKCancel, 2},    {rt::Buttons::YesNo, 2},
                 {rt::Buttons::YesNoCancel, 3}, {rt::Buttons::RetryCancel, 2}, {rt::Buttons::AbortRetryIgnore, 1}};
    rt::QtMessageBoxes boxes;
    for (const auto& c : cases) {
        when_box_shows([](QMessageBox& b) { press(b, Qt::Key_Escape); });
        EXPECT_EQ(boxes.show("t", "x", rt::Icon::Question, c.buttons, 1), c.esc) << int(c.buttons);
    }
}

TEST(UiServices, MessageBoxShowsChineseCaptionsAndAnswersTheButtonPressed) {
    rt::QtMessageBoxes boxes;
    QStringList captions;
    QString title, text;
    when_box_shows([&](QMessageBox& b) {
        title = b.windowTitle();
        text = b.text();
        for (QAbstractButton* btn : b.buttons()) captions << btn->text();
        // The default is the second button: Enter presses it.
        press(b, Qt::Key_Return);
    });
    EXPECT_EQ(boxes.show("澄渊达通讯平台", "确定要执行发送操作吗？", rt::Icon::Question, rt::Buttons::YesNo, 2), 2);
    EXPECT_EQ(title, rt::qstr("澄渊达通讯平台"));
    EXPECT_EQ(text, rt::qstr("确定要执行发送操作吗？"));
    EXPECT_TRUE(captions.contains(rt::qstr("是(&Y)")));
    EXPECT_TRUE(captions.contains(rt::qstr("否(&N)")));

    // The answer is the button's place in the set, whatever order Qt lays them out in.
    when_box_shows([](QMessageBox& b) {
        for (QAbstractButton* btn : b.buttons())
            if (btn->text() == rt::qstr("取消")) btn->click();
    });
    EXPECT_EQ(boxes.show("t", "x", rt::Icon::Exclamation, rt::Buttons::OKCancel, 1), 2);
}

// A box is at least as wide as its whole title and the title bar's icon
// and buttons, so the window manager never cuts the application's name.
TEST(UiServices, MessageBoxIsWideEnoughForItsTitle) {
    rt::QtMessageBoxes boxes;
    for (const char* title : {"澄渊达通讯平台", "澄渊达通讯平台 - 发送任务提交结果与余额查询"}) {
        int width = 0, needed = 0;
        when_box_shows([&](QMessageBox& b) {
            width = b.width();
            needed = b.fontMetrics().horizontalAdvance(b.windowTitle()) + 100;
            press(b, Qt::Key_Return);
        });
        boxes.show(title, "x", rt::Icon::None, rt::Buttons::OK, 1);
        EXPECT_GE(width, needed) << title;
    }
}

TEST(UiServices, FileFilterPairsCaptionsWithPatterns) {
    const auto f = rt::parse_file_filter("txt Files (*.txt;),*.txt,All Files (*.*), *.*");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].caption, "txt Files (*.txt;)");
    EXPECT_EQ(f[0].globs, (std::vector<std::string>{"*.txt"}));
    EXPECT_EQ(f[1].globs, (std::vector<std::string>{"*.*"}));
    EXPECT_EQ(rt::qt_name_filters("txt Files (*.txt;),*.txt,All Files (*.*), *.*"),
              (QStringList{"txt Files (*.txt)", "All Files (*.*)"}));
    EXPECT_EQ(rt::qt_name_filters("Excel,*.xls;*.xlsx,odd"), (QStringList{"Excel (*.xls *.xlsx)"}));
}

// The open dialog speaks Chinese on a desktop without Qt's translations, and
// cancelling it answers 0 with the path left alone.
TEST(UiServices, FileDialogLabelsAreChinese) {
    QStringList labels, buttons;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        for (QLabel* l : dlg->findChildren<QLabel*>()) labels << l->text();
        for (QPushButton* b : dlg->findChildren<QPushButton*>()) buttons << b->text();
        dlg->reject();
    });
    rt::QtFileDialog files;
    std::string path = "keep", name;
    EXPECT_EQ(files.get_file_open_name("文件选择", path, name, "xls", "Excel Files (*.xls;*.xlsx),*.xls;*.xlsx", ""),
              0);
    EXPECT_EQ(path, "keep");
    for (const char* want : {"查找范围(&I):", "文件名(&N):", "文件类型(&T):"})
        EXPECT_TRUE(labels.contains(rt::qstr(want))) << labels.join('|').toStdString();
    EXPECT_TRUE(buttons.contains(rt::qstr("取消"))) << buttons.join('|').toStdString();
    for (const QString& t : labels + buttons) {
        EXPECT_FALSE(t.contains("File name")) << t.toStdString();
        EXPECT_FALSE(t.contains("Cancel")) << t.toStdString();
    }
}

// With the services in, Alt letters are no text in Qt's own dialogs either.
TEST(UiServices, FileDialogNameTakesNoAltLetters) {
    rt::install_ui_services();
    QString typed;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setFocus();
        QTest::keyClicks(name, "ab");
        for (Qt::Key k : {Qt::Key_S, Qt::Key_C, Qt::Key_Q}) QTest::keyClick(name, k, Qt::AltModifier);
        typed = name->text();
        dlg->reject();
    });
    rt::QtFileDialog files;
    std::string path, file;
    files.get_file_open_name("文件选择", path, file, "txt", "txt Files (*.txt),*.txt", "");
    EXPECT_EQ(typed, "ab");
}

// Each label's Alt letter takes the focus to the field it names, through
// the application's Alt rule; no label shows its "&".
TEST(UiServices, FileDialogLabelsTakeTheirAltLetters) {
    rt::install_ui_services();
    const struct {
        Qt::Key key;
        const char* label;
        const char* field;
    } letters[] = {{Qt::Key_I, "查找范围(&I):", "lookInCombo"},
                   {Qt::Key_T, "文件类型(&T):", "fileTypeCombo"},
                   {Qt::Key_N, "文件名(&N):", "fileNameEdit"}};
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        QApplication::setActiveWindow(dlg);
        dlg->findChild<QWidget*>("fileNameEdit")->setFocus();
        for (const auto& l : letters) {
            SCOPED_TRACE(l.field);
            QLabel* label = nullptr;
            for (QLabel* candidate : dlg->findChildren<QLabel*>())
                if (candidate->text() == rt::qstr(l.label)) label = candidate;
            ASSERT_NE(label, nullptr);
            QWidget* field = dlg->findChild<QWidget*>(l.field);
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(label->buddy(), field);
            QTest::keyClick(QApplication::focusWidget(), l.key, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), field);
        }
        dlg->reject();
    });
    rt::QtFileDialog files;
    std::string path, file;
    files.get_file_open_name("文件选择", path, file, "txt", "txt Files (*.txt),*.txt", "");
}

// Runs the open dialog on `folder` (extension "txt"), acting on it once it
// is up; answers what the service answers.
int open_dialog_on(const QString& folder, std::function<void(QFileDialog&)> act, std::string& path, std::string& file) {
    QTimer::singleShot(0, [act] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        act(*dlg);
        if (dlg->isVisible()) dlg->reject();
    });
    rt::QtFileDialog files;
    return files.get_file_open_name("文件选择", path, file, "txt", "txt Files (*.txt),*.txt,All Files (*.*),*.*",
                                    rt::program_path(folder.toStdString()));
}

// A folder's name typed with no path, then Enter, opens the folder: no box,
// no default extension put on it. A file's name without its extension is
// still found with it.
TEST(UiServices, FileDialogOpensAFolderTypedByName) {
    rt::install_ui_services();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString sub = QDir(tmp.path()).filePath(rt::qstr("号码文件夹"));
    ASSERT_TRUE(QDir().mkpath(sub));
    QFile numbers(QDir(sub).filePath("numbers.txt"));
    ASSERT_TRUE(numbers.open(QIODevice::WriteOnly));
    numbers.close();
    // A box would hold the key press in a loop of its own: it is noted and
    // closed.
    QString boxed, opened;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&boxed] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxed += box->text();
            box->reject();
        }
    });
    boxes.start(100);
    std::string path, file;
    const int answer = open_dialog_on(
        tmp.path(),
        [&](QFileDialog& dlg) {
            auto* name = dlg.findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setFocus();
            name->setText(rt::qstr("号码文件夹"));
            QTest::keyClick(name, Qt::Key_Return);
            opened = dlg.directory().absolutePath();
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(name->text().toStdString(), "");
            name->setText("numbers");
            QTest::keyClick(name, Qt::Key_Return);
        },
        path, file);
    boxes.stop();
    EXPECT_EQ(boxed.toStdString(), "");
    EXPECT_EQ(opened.toStdString(), QDir(sub).absolutePath().toStdString());
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(file, "numbers.txt");
    EXPECT_EQ(path, rt::program_path(QDir(sub).filePath("numbers.txt").toStdString()));
}

// The list under the Chinese headings is Chinese too on a machine in
// another locale: sizes in 字节, dates in the Chinese short form, a folder's
// type 文件夹 and a file's its kind's Chinese description where the system
// holds one. The program's own locale is left as it was.
TEST(UiServices, FileDialogListIsChineseWhateverTheLocale) {
    rt::install_ui_services();
    const QLocale before = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir(tmp.path()).mkdir("sub"));
    QFile text(tmp.filePath("a.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello world\r\n");
    text.close();
    QMimeType plain = QMimeDatabase().mimeTypeForName("text/plain");
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QString plain_in_chinese = plain.comment();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QString plain_in_english = plain.comment();

    // Qt keeps the list's column widths of the last dialog in the user's
    // settings and lays the next one out by them: none here.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());

    std::map<QString, QStringList> rows;
    std::vector<int> cut; // columns too narrow for what they show
    std::string path, file;
    open_dialog_on(
        tmp.path(),
        [&](QFileDialog& dlg) {
            auto* view = dlg.findChild<QTreeView*>("treeView");
            ASSERT_NE(view, nullptr);
            const QAbstractItemModel& m = *view->model();
            const auto listed = [&] {
                rows.clear();
                const QModelIndex root = view->rootIndex();
                for (int r = 0; r < m.rowCount(root); ++r) {
                    QStringList cells;
                    for (int c = 0; c < 4; ++c) cells << m.data(m.index(r, c, root)).toString();
                    rows[cells[0]] = cells;
                }
                return rows.size() == 2 && !rows["a.txt"][2].isEmpty() && !rows["sub"][2].isEmpty();
            };
            EXPECT_TRUE(QTest::qWaitFor(listed, 10000));
            // Shown whole, not cut to "纯…档" as the widths Qt chooses for
            // English texts cut them.
            for (int c = 1; c < 4; ++c) {
                for (const auto& [name, cells] : rows) {
                    // The view keeps a margin on each side of a cell's text.
                    const int margins =
                        2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
                    const int width = view->fontMetrics().horizontalAdvance(cells[c]) + margins;
                    if (width > view->header()->sectionSize(c)) cut.push_back(c);
                }
            }
        },
        path, file);
    EXPECT_TRUE(cut.empty()) << "column " << cut.front() << " cuts its text";
    EXPECT_EQ(QLocale(), QLocale(QLocale::English, QLocale::UnitedKingdom));
    QLocale::setDefault(before);
    ASSERT_EQ(rows.size(), 2u);
    const QStringList& a = rows["a.txt"];
    const QStringList& sub = rows["sub"];
    EXPECT_EQ(a[1].toStdString(), rt::qstr("13 字节").toStdString());
    EXPECT_EQ(sub[2].toStdString(), rt::qstr("文件夹").toStdString());
    if (plain_in_chinese != plain_in_english) {
        EXPECT_EQ(a[2].toStdString(), plain_in_chinese.toStdString());
    }
    const QRegularExpression chinese_short(R"(^\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d{2}$)");
    for (const QStringList* row : {&a, &sub})
        EXPECT_TRUE(chinese_short.match((*row)[3]).hasMatch()) << (*row)[3].toStdString();
}

// Qt's own messages follow once the services are in, where the desktop
// holds Qt's Chinese catalogue (the setup installs it).
TEST(UiServices, QtOwnTextsAreChineseOnceInstalled) {
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm"))
        GTEST_SKIP() << "no Chinese catalogue of Qt on this desktop";
    rt::install_ui_services();
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    EXPECT_NE(cancel, "Cancel");
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}

// What a gateway's message holds is shown as its characters: a picture it
// names is never loaded (the label would be as tall as the picture), a tag
// never laid out.
TEST(UiServices, MessageBoxShowsMarkupAsText) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("p.png");
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    std::string tables;
    for (int i = 0; i < 100; ++i) tables += "<table><tr><td>";
    const std::string img = "<img src=\"" + picture.toStdString() + "\">";
    rt::QtMessageBoxes boxes;
    for (const std::string& text : {img, std::string("登录失败!<b>密码</b>错误"), "<p>" + tables}) {
        SCOPED_TRACE(text.substr(0, 40));
        int format = -1, height = 0;
        QString shown;
        when_box_shows([&](QMessageBox& b) {
            auto* label = b.findChild<QLabel*>("qt_msgbox_label");
            if (label) {
                format = label->textFormat();
                shown = label->text();
                height = label->height();
            }
            press(b, Qt::Key_Return);
        });
        boxes.show("t", text, rt::Icon::Information, rt::Buttons::OK, 1);
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(shown, rt::qstr(text));
        if (text == img) {
            EXPECT_LT(height, 100);
        }
    }
}

// A box stays within the screen whatever its text: a megabyte of one line
// is cut with "…", thousands of lines scroll inside the box, and so does
// markup with nowhere to break a line, which a label would cut off at the
// box's edge. A short text keeps its label.
TEST(UiServices, MessageBoxKeepsToTheScreen) {
    std::string one_line;
    for (int i = 0; i < 340000; ++i) one_line += "中";
    std::string lines;
    for (int i = 0; i < 3000; ++i) lines += "第" + std::to_string(i) + "行\r\n";
    std::string tables;
    for (int i = 0; i < 100; ++i) tables += "<table><tr><td>";
    const struct {
        const char* name;
        std::string text;
        QString shown;
        bool in_area;
    } cases[] = {
        {"a megabyte on one line", one_line, rt::qstr(one_line.substr(0, 2 * rt::box_text_max_chars)) + QChar(0x2026),
         true},
        {"3000 lines", lines,
         rt::qstr(lines.substr(0, rt::byte_of_char(lines, rt::box_text_max_chars))) + QChar(0x2026), true},
        {"nested tables", "登录失败!" + tables, rt::qstr("登录失败!" + tables), true},
        {"a short text", "余额不足", rt::qstr("余额不足"), false},
    };
    rt::QtMessageBoxes boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QRect box, button, screen, area_rect;
        QString shown, in_area;
        bool area_shown = false;
        when_box_shows([&](QMessageBox& b) {
            screen = b.screen()->availableGeometry();
            box = b.frameGeometry();
            if (auto* label = b.findChild<QLabel*>("qt_msgbox_label")) shown = label->text();
            if (auto* area = b.findChild<QPlainTextEdit*>("box_text")) {
                area_shown = area->isVisible();
                in_area = area->toPlainText();
                area_rect = QRect(area->mapTo(&b, QPoint(0, 0)), area->size());
            }
            if (QAbstractButton* ok = b.buttons().value(0))
                button = QRect(ok->mapTo(&b, QPoint(0, 0)) + b.geometry().topLeft(), ok->size());
            press(b, Qt::Key_Return);
        });
        EXPECT_EQ(boxes.show("t", c.text, rt::Icon::Information, rt::Buttons::OK, 1), 1);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(screen.contains(box)) << box.height() << " in " << screen.height();
        EXPECT_TRUE(screen.contains(button));
        EXPECT_EQ(area_shown, c.in_area);
        if (c.in_area) {
            EXPECT_EQ(in_area, QString(c.shown).replace("\r\n", "\n"));
            EXPECT_TRUE(QRect(QPoint(0, 0), box.size()).contains(area_rect));
        }
    }
}

TEST(UiServices, ToolTipShowsMarkupAsText) {
    for (const char* text : {"<img src=\"/dev/zero\">", "<b>a</b>\nb", "双击左键还原窗口\n单击右键弹出快捷菜单"}) {
        QTextDocument doc;
        const QString tip = rt::plain_tool_tip(rt::qstr(text));
        if (Qt::mightBeRichText(tip)) doc.setHtml(tip);
        else doc.setPlainText(tip);
        EXPECT_EQ(doc.toPlainText(), rt::qstr(text)) << text;
        EXPECT_TRUE(doc.toHtml().indexOf("<img") < 0) << text;
    }
    EXPECT_EQ(rt::plain_tool_tip("plain"), "plain");
}

TEST(UiServices, ClipboardCarriesGbkText) {
    rt::QtClipboard clip;
    clip.set_text("13800138000\r\n手机");
    EXPECT_EQ(clip.text(), rt::nstring("13800138000\r\n手机"));
    clip.clear();
    EXPECT_FALSE(clip.text());
}

} // namespace
