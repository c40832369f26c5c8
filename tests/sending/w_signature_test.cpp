// The signature dialog: what it answers, what it refuses and how, and that
// Cancel and the close box answer nothing.
#include "sending/w_signature.h"

#include "tests/account/account_fixture.h"
#include "tests/support/screenshot.h"

#include <QApplication>
#include <QTest>

namespace {

using Signature = AccountWindow;

} // namespace

TEST_F(Signature, AnswersTheTrimmedTextOrRefusesIt) {
    struct {
        const char* name;
        std::string typed;
        rt::nstring answer;  // null: the dialog stays open
        std::string message; // "" for none
    } cases[] = {
        {"spaces around", "  张三 公司  ", "张三 公司", ""},
        {"brackets inside only", "张【三】x", "张【三】x", ""},
        {"begins with the closing bracket", "】张三", "】张三", ""},
        {"ends with the opening bracket", "张三【", "张三【", ""},
        {"a tab is not trimmed", "\t张三", "\t张三", ""},
        {"spaces only", "    ", rt::null, ""},
        {"empty", "", rt::null, ""},
        {"begins with 【", " 【张三", rt::null, "签名不能出现【】这种符号!!"},
        {"ends with 】", "张三】  ", rt::null, "签名不能出现【】这种符号!!"},
        {"both ends, one message", "【张三】", rt::null, "签名不能出现【】这种符号!!"},
        {"a lone bracket", "【", rt::null, "签名不能出现【】这种符号!!"},
        {"semicolon inside", "张三;李四", rt::null, "签名不能出现;这种符号!!"},
        {"semicolon alone", ";", rt::null, "签名不能出现;这种符号!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w_signature w;
        // drive<w_signature> returns the answer the dialog closed with, or null when it closed
        // without one.
        const rt::nstring answer = drive<w_signature>(w, [&](w_signature& lw) {
            EXPECT_EQ(lw.sle_signature.text(), "");
            lw.sle_signature.set_text(c.typed);
            // Focus is moved to Cancel first, so the focus check below shows that a refusal puts
            // focus back on the edit.
            lw.cb_cancel.SetFocus();
            lw.cb_ok.TriggerEvent(rt::Event::clicked);
            // The dialog closes exactly when the case expects an answer.
            EXPECT_EQ(lw.is_open(), !c.answer);
            if (!lw.is_open()) return;
            // Refused: the text stays as typed and the user goes on typing.
            EXPECT_EQ(lw.sle_signature.text(), c.typed);
            EXPECT_TRUE(lw.sle_signature.has_focus());
        });
        EXPECT_EQ(answer, c.answer);
        const std::vector<std::string> expected =
            c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message};
        ASSERT_EQ(boxes.shown().size(), expected.size());
        if (!expected.empty()) {
            EXPECT_EQ(boxes.shown()[0].text, c.message);
            EXPECT_EQ(boxes.shown()[0].icon, rt::Icon::Information);
            EXPECT_EQ(boxes.shown()[0].title, gnv_app->apptitle);
        }
        // Clears the boxes so that each case counts only its own.
        boxes.clear();
    }
}

// Alt letters are never stored as part of the signature; Alt+O still
// answers it.
TEST_F(Signature, AltLettersAreNeverPartOfTheSignature) {
    w_signature w;
    const rt::nstring answer = drive<w_signature>(w, [&](w_signature& lw) {
        lw.sle_signature.SetFocus();
        QWidget* edit = QApplication::focusWidget();
        QTest::keyClicks(edit, "ab");
        // Alt+S, Alt+F and Alt+Y go to the edit. None of them adds a letter to "ab".
        for (Qt::Key k : {Qt::Key_S, Qt::Key_F, Qt::Key_Y}) QTest::keyClick(edit, k, Qt::AltModifier);
        EXPECT_EQ(lw.sle_signature.text(), "ab");
        QTest::keyClick(edit, Qt::Key_O, Qt::AltModifier);
        // The dialog closes on Alt+O through the event loop, so the test waits for it rather than
        // checking at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !lw.is_open(); }));
    });
    EXPECT_EQ(answer, "ab");
}

TEST_F(Signature, CancelAndTheCloseBoxAnswerNothing) {
    // An answer left by an earlier dialog is not this one's.
    {
        // Leaves an answer behind, so the next dialog's null answer cannot come from an untouched
        // message parameter.
        w_signature first;
        EXPECT_EQ(drive<w_signature>(first,
                                     [](w_signature& lw) {
                                         lw.sle_signature.set_text("前一个");
                                         lw.cb_ok.TriggerEvent(rt::Event::clicked);
                                     }),
                  "前一个");
    }
    w_signature cancelled;
    EXPECT_EQ(drive<w_signature>(cancelled,
                                 [](w_signature& lw) {
                                     lw.sle_signature.set_text("张三");
                                     lw.cb_cancel.TriggerEvent(rt::Event::clicked);
                                     EXPECT_FALSE(lw.is_open());
                                 }),
              rt::null);
    // Cancel leaves the shared message parameter null as well, not holding the earlier "前一个".
    EXPECT_EQ(rt::message().stringparm, rt::null);
    w_signature closed; // the fixture closes it as the close box does
    EXPECT_EQ(drive<w_signature>(closed, [](w_signature& lw) { lw.sle_signature.set_text("张三"); }), rt::null);
    EXPECT_EQ(rt::message().stringparm, rt::null);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(Signature, LooksLikeItsDesign) {
    w_signature w;
    drive<w_signature>(w, [&](w_signature& lw) {
        EXPECT_EQ(lw.title(), "签名");
        EXPECT_TRUE(lw.sle_signature.has_focus());
        EXPECT_FALSE(lw.cb_ok.is_default());
        EXPECT_FALSE(lw.cb_cancel.is_cancel());
        EXPECT_EQ(lw.sle_signature.limit(), 0);
        lw.sle_signature.set_text("澄渊达科技");
        // The screenshot is taken with a sample signature typed into the edit.
        EXPECT_TRUE(testing_support::save_png(lw, testing_support::screenshot_path("w_signature")));
    });
}
