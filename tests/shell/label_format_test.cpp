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

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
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

} // namespace
