// No label of the client is left to Qt's automatic detection of rich text,
// which lays out as HTML a text from outside that looks like markup: every
// window is opened (the frame with its sheets, the modal windows, the
// command-bar test window), a message box and the file dialog, and each
// label's format is looked at. A label made past the runtime's plain_label
// shows here.
#include "account/sys_w_login.h"
#include "account/w_about.h"
#include "account/w_log.h"
#include "account/w_reg.h"
#include "account/w_set.h"
#include "mailmerge/w_message_excel.h"
#include "runtime/datastore.h"
#include "runtime/ui/ui_services.h"
#include "sending/dw_msg_preview.h"
#include "sending/w_message_preview.h"
#include "sending/w_signature.h"
#include "sending/w_sms_new.h"
#include "shell/w_background.h"
#include "shell/w_outlook.h"
#include "tests/shell/shell_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The labels under `top` whose format Qt chooses, by name and text.
std::vector<std::string> guessed_labels(const QWidget* top) {
    std::vector<std::string> found;
    for (const QLabel* l : top->findChildren<QLabel*>())
        if (l->textFormat() == Qt::AutoText)
            found.push_back(l->metaObject()->className() + (" " + l->objectName().toStdString()) + " \"" +
                            l->text().left(40).toStdString() + "\"");
    return found;
}

struct LabelFormat : ShellTest {
    // Opens a modal window, looks at its labels once it is up, and closes it.
    void check_modal(const char* name, rt::Window& w, const std::function<int(rt::Window&)>& open) {
        bool seen = false;
        rt::OnWindowOpened hook([&](rt::Window& opened) {
            if (&opened != &w) return;
            seen = true;
            EXPECT_EQ(guessed_labels(w.widget()->window()), std::vector<std::string>{}) << name;
            rt::Close(w);
        });
        open(w);
        EXPECT_TRUE(seen) << name;
    }
};

TEST_F(LabelFormat, EveryLabelOfEveryWindowAndBoxIsPlain) {
    copy_program_files();
    check_modal("sys_w_login", rt::make_window<sys_w_login>(),
                [](rt::Window& w) { return rt::OpenWithParm(w, "one"); });
    check_modal("w_reg", rt::make_window<w_reg>(), [](rt::Window& w) { return rt::Open(w); });
    check_modal("w_set", rt::make_window<w_set>(), [](rt::Window& w) { return rt::Open(w); });
    check_modal("w_log", rt::make_window<w_log>(), [](rt::Window& w) { return rt::Open(w); });
    check_modal("w_about", rt::make_window<w_about>(), [](rt::Window& w) { return rt::Open(w); });
    check_modal("w_sms_new", rt::make_window<w_sms_new>(), [](rt::Window& w) { return rt::Open(w); });
    check_modal("w_signature", rt::make_window<w_signature>(), [](rt::Window& w) { return rt::Open(w); });
    rt::DataStore rows{dw_msg_preview()};
    rows.InsertRow(0);
    check_modal("w_message_preview", rt::make_window<w_message_preview>(),
                [&rows](rt::Window& w) { return rt::OpenWithParm(w, &rows); });
    dir.write("frame.tb2", source_file("tests/shell/frame.tb2"));
    w_outlook::layout_path() = dir.program() + "\\frame.tb2";
    check_modal("w_outlook", rt::make_window<w_outlook>(), [](rt::Window& w) { return rt::Open(w); });
    w_outlook::layout_path() = "frame.tb2";

    // The frame with its status band and background sheet, then the
    // mail-merge sheet with its grids.
    w_mdi& frame = open_frame();
    ASSERT_NE(w_background::current(), nullptr);
    frame.wf_open_module("Tool_excel");
    rt::Yield();
    ASSERT_NE(w_message_excel::current(), nullptr);
    EXPECT_EQ(guessed_labels(frame.widget()->window()), std::vector<std::string>{});

    // A message box and the file dialog, as the client shows them.
    std::vector<std::string> in_box = {"not shown"}, in_dialog = {"not shown"};
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        in_box = guessed_labels(box);
        box->accept();
    });
    rt::QtMessageBoxes().show("t", "<b>x</b>", rt::Icon::Information, rt::Buttons::OKCancel, 1);
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        in_dialog = guessed_labels(dialog);
        dialog->reject();
    });
    std::string path, file;
    rt::QtFileDialog().get_file_open_name("文件选择", path, file, "txt", "txt Files (*.txt),*.txt", "");
    EXPECT_EQ(in_box, std::vector<std::string>{});
    EXPECT_EQ(in_dialog, std::vector<std::string>{});
}

// What the open dialog's own boxes make of a file's name. The name is a
// legal one that reads as HTML ("&#47;" stands for "/") naming a red picture
// in the folder: laid out as HTML, a box would draw it (or read /dev/zero,
// or freeze on nested tables). The open dialog deletes nothing, and the box
// for a name not found shows the name as its characters.
TEST_F(LabelFormat, FileDialogBoxesShowANameAsItsCharacters) {
    QImage red(48, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((dir.native() / "red.png").string())));
    const std::string picture =
        QString::fromStdString((dir.native() / "red.png").string()).replace("/", "&#47;").toStdString();
    const std::string hostile = "<img src=" + picture + ">.xlsx";
    ASSERT_LT(hostile.size(), 255u);
    std::ofstream(dir.native() / hostile) << "x";

    // The pixels of `w` drawn in the picture's red.
    auto red_pixels = [](QWidget* w) {
        const QImage shot = w->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) n += shot.pixel(x, y) == qRgb(255, 0, 0);
        return n;
    };
    struct Box {
        bool shown = false;
        std::vector<std::string> guessed;
        std::string text;
        int red = 0;
    };
    // Looks at the box that `action` brings up, if any, and closes it.
    auto box_of = [&](const std::function<void()>& action) {
        Box seen;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seen.shown = true;
            seen.guessed = guessed_labels(box);
            seen.text = box->text().toStdString();
            seen.red = red_pixels(box);
            box->reject();
        });
        action();
        QTest::qWait(50);
        return seen;
    };

    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ran = true;
        QApplication::setActiveWindow(dialog);
        // Whatever fails below, the dialog closes.
        struct Closes {
            QFileDialog* dialog;
            ~Closes() { dialog->reject(); }
        } closes{dialog};
        QAbstractItemView* view = nullptr;
        for (const char* name : {"listView", "treeView"})
            if (auto* v = dialog->findChild<QAbstractItemView*>(name); v && v->isVisible()) view = v;
        ASSERT_NE(view, nullptr);
        // The folder is listed as the model reads it, after the dialog opens;
        // the file is then chosen in the list as a click would.
        auto row_of_file = [&] {
            const QAbstractItemModel* model = view->model();
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                const QModelIndex at = model->index(r, 0, view->rootIndex());
                if (at.data().toString() == QString::fromStdString(hostile)) return at;
            }
            return QModelIndex();
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return row_of_file().isValid(); }, 10000));
        view->setCurrentIndex(row_of_file());
        ASSERT_EQ(view->selectionModel()->selectedRows().size(), 1);

        // Delete, by its key and as its menu would offer it; nor rename nor
        // new folder.
        auto entries = [&] {
            std::vector<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(dir.native())) names.push_back(e.path().string());
            std::sort(names.begin(), names.end());
            return names;
        };
        const std::vector<std::string> before = entries();
        view->setFocus();
        for (const auto& [how, press] : std::vector<std::pair<const char*, std::function<void()>>>{
                 {"Delete key", [&] { QTest::keyClick(view, Qt::Key_Delete); }},
                 {"delete action",
                  [&] {
                      if (auto* a = dialog->findChild<QAction*>("qt_delete_action")) a->trigger();
                  }},
                 {"new folder action",
                  [&] {
                      if (auto* a = dialog->findChild<QAction*>("qt_new_folder_action")) a->trigger();
                  }},
                 {"new folder button",
                  [&] {
                      if (auto* b = dialog->findChild<QAbstractButton*>("newFolderButton")) b->click();
                  }},
             }) {
            const Box shown = box_of(press);
            EXPECT_FALSE(shown.shown) << how << ": " << shown.text;
            EXPECT_EQ(entries(), before) << how;
        }
        for (const char* name : {"qt_delete_action", "qt_rename_action", "qt_new_folder_action"})
            if (auto* action = dialog->findChild<QAction*>(name)) {
                EXPECT_FALSE(action->isVisible() && action->isEnabled()) << name;
            }

        // A name typed that is not there.
        const std::string missing = "<img src=" + picture + "> missing.xlsx";
        view->clearSelection();
        auto* name_edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        name_edit->setFocus();
        name_edit->clear();
        QTest::keyClicks(name_edit, QString::fromStdString(missing));
        // Its Open button stays off for a name not there; Enter in the
        // field still tries it.
        const Box not_found = box_of([&] { QTest::keyClick(name_edit, Qt::Key_Return); });
        EXPECT_TRUE(not_found.shown);
        EXPECT_EQ(not_found.guessed, std::vector<std::string>{});
        EXPECT_NE(not_found.text.find(missing), std::string::npos) << not_found.text;
        EXPECT_EQ(not_found.red, 0);
    });
    std::string path, file;
    EXPECT_EQ(rt::QtFileDialog().get_file_open_name("导入Excel", path, file, "xlsx", "Excel Files (*.xlsx),*.xlsx",
                                                    dir.program()),
              0);
    EXPECT_TRUE(ran);
}

} // namespace
