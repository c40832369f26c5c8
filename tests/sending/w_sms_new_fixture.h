// What the send window's tests share, by subject in their files
// (w_sms_new_test.cpp: the window, its counter, signatures, mode and
// imports; w_sms_new_send_test.cpp: the requests and their content;
// w_sms_new_answers_test.cpp: the checks, the answers and the log): a
// signed-in manager against the fake gateway, a clipboard and a file
// dialog of the test's own, and lists of numbers.
#pragma once

#include "sending/w_sms_new.h"

#include "runtime/inet.h"
#include "runtime/profile.h"
#include "runtime/strings.h"
#include "runtime/ui/datawindow_model.h"
#include "runtime/ui/qt_text.h"
#include "runtime/ui/ui_services.h"
#include "runtime/xml.h"
#include "tests/account/account_fixture.h"
#include "tests/support/screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

// Numbers 13800000000 + first .. + first + count - 1, one to a line.
inline std::vector<std::string> numbers(int first, int count) {
    std::vector<std::string> out;
    char buf[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "138%08d", first + i);
        out.emplace_back(buf);
    }
    return out;
}
inline std::string lines(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& n : v) s += n + "\r\n";
    return s;
}
inline std::string joined(const std::vector<std::string>& v, std::size_t from, std::size_t count) {
    std::string s;
    for (std::size_t i = from; i < from + count && i < v.size(); ++i) s += (s.empty() ? "" : ",") + v[i];
    return s;
}

// Typing as the user does, so that the edit raises its change event.
inline void type(rt::MultiLineEdit& mle, const std::string& gbk) { mle.edit()->insertPlainText(rt::qstr(gbk)); }

inline void select(rt::DropDownListBox& ddlb, const std::string& entry) {
    for (int i = 1; i <= ddlb.TotalItems(); ++i)
        if (ddlb.Text(i) == entry) {
            ddlb.SelectItem(i);
            return;
        }
    ADD_FAILURE() << "no entry " << entry;
}

struct SmsNew : AccountWindow {
    testing_support::ScriptedClipboard clip;
    testing_support::ScriptedFileDialog dialog;

    void SetUp() override {
        AccountWindow::SetUp();
        sign_in("1000000", "乙;甲", "乙");
    }

    void with_window(const std::function<void(w_sms_new&)>& body) {
        w_sms_new w;
        drive<w_sms_new>(w, body);
    }
    // The message, then the send button pressed as a click would: the
    // button has the focus.
    static void send(w_sms_new& w, const std::string& message) {
        w.mle_msg.set_text(message);
        w.cb_snd.SetFocus();
        w.cb_snd.TriggerEvent(rt::Event::clicked);
    }
    static std::string body(const std::string& mobile, const std::string& content) {
        return "action=send&userid=1001&account=acc&password=pw" + (mobile.empty() ? "" : "&mobile=" + mobile) +
               "&content=" + content;
    }
};
