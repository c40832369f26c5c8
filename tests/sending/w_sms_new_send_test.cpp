// The send window's requests byte for byte, alone and in batches, and what
// they carry: the message with or without the signature, the rows left
// after blank ones.
#include "sending/w_sms_new.h"

#include "tests/sending/w_sms_new_fixture.h"

TEST_F(SmsNew, RequestsByteForByteAloneAndInBatches) {
    struct {
        int rows;
        std::vector<std::size_t> carried;
    } cases[] = {{1, {1}}, {4000, {4000}}, {4001, {4000, 1}}, {12001, {4000, 4000, 4000, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        gateway.clear_requests();
        const std::vector<std::string> list = numbers(0, c.rows);
        with_window([&](w_sms_new& w) {
            w.dw_list.ImportString(lines(list));
            select(w.sle_signature, "甲");
            send(w, " 你好 hello ");
            EXPECT_TRUE(w.cb_snd.enabled());
        });
        const auto requests = gateway.requests();
        ASSERT_EQ(requests.size(), c.carried.size());
        std::size_t from = 0;
        for (std::size_t k = 0; k < requests.size(); ++k) {
            const auto& r = requests[k];
            const std::string expected = body(joined(list, from, c.carried[k]), "【甲】你好 hello");
            EXPECT_EQ(r.path, "/sms.aspx");
            EXPECT_EQ(std::string(r.body), expected);
            EXPECT_EQ(r.header("Content-Length"), std::to_string(expected.size()));
            from += c.carried[k];
        }
        // A single request tells its outcome; batches tell once at the end.
        const std::string last = c.carried.size() == 1 ? "短信发送成功!" : "短信发送完成,请核实!";
        EXPECT_EQ(box_texts(), (std::vector<std::string>{"确定要执行发送操作吗？", last}));
        // One log entry for every answer, with the rows its request carried.
        std::string log;
        for (std::size_t n : c.carried)
            log += log_entry("发送短信\tstaus[Success] message[提交成功]\t合计[" + std::to_string(n) + "]");
        EXPECT_EQ(today_log(), log);
        std::filesystem::remove(dir.native() / "log" / "2024-03-09.txt");
    }
}

// Alt letters that no button of the window takes type nothing; nor does an
// Alt+Y pressed twice at the confirmation box, whose first press answers
// the box and whose second lands in the message once the box is gone.
TEST_F(SmsNew, AltLettersAreNeverPartOfTheMessage) {
    std::unique_ptr<rt::MessageBoxPresenter> recorded = rt::set_message_boxes(std::make_unique<rt::QtMessageBoxes>());
    int boxes_seen = 0;
    QPointer<QMessageBox> first; // its button answers a moment after the key
    QTimer answer;
    with_window([&](w_sms_new& w) {
        w.dw_list.ImportString(lines(numbers(0, 1)));
        w.mle_msg.SetFocus();
        QWidget* edit = QApplication::focusWidget();
        QTest::keyClick(edit, Qt::Key_X);
        for (Qt::Key k : {Qt::Key_Q, Qt::Key_F, Qt::Key_Y, Qt::Key_N, Qt::Key_1})
            QTest::keyClick(edit, k, Qt::AltModifier);
        EXPECT_EQ(w.mle_msg.text(), "x");

        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == first) return;
            if (++boxes_seen > 1) return box->defaultButton()->click();
            first = box;
            QApplication::setActiveWindow(box);
            QTest::keyClick(box, Qt::Key_Y, Qt::AltModifier);
            QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Y, Qt::AltModifier, "y"));
            QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Y, Qt::AltModifier, "y"));
        });
        answer.start(10);
        QTest::keyClick(edit, Qt::Key_S, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return boxes_seen == 2 && !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
        answer.stop();
        EXPECT_EQ(boxes_seen, 2);
        rt::Yield();
        EXPECT_EQ(w.mle_msg.text(), "x");
    });
    rt::set_message_boxes(std::move(recorded));
    ASSERT_EQ(gateway.requests().size(), 1u);
    EXPECT_EQ(std::string(gateway.requests()[0].body), body("13800000000", "【乙】x"));
}

TEST_F(SmsNew, ContentWithAndWithoutAutomaticSignatures) {
    struct {
        bool automatic;
        const char* signature; // null: none chosen
        std::string content;
    } cases[] = {
        {true, "甲", "【甲】hello"},
        {false, "甲", "甲hello"},
        {false, nullptr, "hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        gnv_app->auto_signature = c.automatic;
        with_window([&](w_sms_new& w) {
            w.dw_list.ImportString("13800000000");
            if (c.signature) select(w.sle_signature, c.signature);
            else w.sle_signature.SelectItem(0);
            send(w, " hello ");
        });
        EXPECT_EQ(std::string(gateway.last_request().body), body("13800000000", c.content));
    }
    // Only the send with automatic signatures stores the one it used.
    EXPECT_EQ(gnv_app->pub_f_get_sysvar("cfg", "signature_current", ""), "甲");
    EXPECT_EQ(gnv_app->signature_prev, "甲");
}

TEST_F(SmsNew, StoredSignatureIsWrittenOnlyWhenItChanges) {
    // Every write replaces the settings file (synced to the disk): a send
    // with the signature the file already holds leaves the file alone.
    const auto inode = [&] {
        struct stat st {};
        return ::stat((dir.native() / "velotra.ini").c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = inode();
    with_window([&](w_sms_new& w) {
        w.dw_list.ImportString("13800000000");
        select(w.sle_signature, "乙");
        send(w, "hi");
        EXPECT_EQ(inode(), before);
        select(w.sle_signature, "甲");
        send(w, "hi");
    });
    EXPECT_NE(inode(), before);
    EXPECT_EQ(gnv_app->pub_f_get_sysvar("cfg", "signature_current", ""), "甲");
    EXPECT_EQ(gateway.request_count(), 2u);
}

TEST_F(SmsNew, BlankRowsGoAndInnerSpacesStay) {
    with_window([&](w_sms_new& w) {
        w.dw_list.ImportString("\r\n1\r\n\r\n   \r\n2\r\n138 0000 0000\r\n 3 \r\n4,5\r\n  ");
        // The comma row counts once against a balance of 5 rows.
        gnv_app->overage = "5";
        send(w, "hi");
        std::vector<std::string> left;
        for (const auto& v : w.dw_list.column_strings("mobile")) left.push_back(v.value_or("<null>"));
        EXPECT_EQ(left, (std::vector<std::string>{"1", "2", "138 0000 0000", " 3 ", "4,5"}));
    });
    EXPECT_EQ(std::string(gateway.last_request().body), body("1,2,138 0000 0000, 3 ,4,5", "【乙】hi"));
    EXPECT_EQ(today_log(), log_entry("发送短信\tstaus[Success] message[提交成功]\t合计[5]"));
}

// Batches are cut from the rows left once the blank ones are gone, not from
// the rows as imported: the pass that removes them also joins the batches.
TEST_F(SmsNew, BatchesCountTheRowsLeftAfterBlankOnes) {
    with_window([&](w_sms_new& w) {
        w.rcv_limit = 2;
        w.dw_list.ImportString("1\r\n  \r\n 2\r\n\r\n3\r\n4\r\n \r\n5\r\n");
        send(w, "hi");
        EXPECT_EQ(w.dw_list.RowCount(), 5);
    });
    std::vector<std::string> sent;
    for (const auto& r : gateway.requests()) sent.push_back(std::string(r.body));
    EXPECT_EQ(sent,
              (std::vector<std::string>{body("1, 2", "【乙】hi"), body("3,4", "【乙】hi"), body("5", "【乙】hi")}));
    EXPECT_EQ(today_log(), log_entry("发送短信\tstaus[Success] message[提交成功]\t合计[2]") +
                               log_entry("发送短信\tstaus[Success] message[提交成功]\t合计[2]") +
                               log_entry("发送短信\tstaus[Success] message[提交成功]\t合计[1]"));
}

TEST_F(SmsNew, MessageJoinsARangeOfNumbersAsStored) {
    const std::string wide(300, '9'); // longer than the numbers a batch's text is sized for
    with_window([&](w_sms_new& w) {
        w.dw_list.ImportString("13800000001\r\n\r\nx\r\nx\r\n 4 \r\n5,6\r\n");
        w.dw_list.SetItem(3, "mobile", std::string());
        w.dw_list.SetItem(4, "mobile", wide);
        struct {
            std::int32_t start, end;
            std::string joined;
        } cases[] = {
            {-1, -1, "13800000001," + wide + ", 4 ,5,6"},
            {1, 1, "13800000001"},
            {2, 3, ""}, // a null and an empty value are left out
            {4, 4, wide},
            {3, 99, wide + ", 4 ,5,6"}, // the end may lie past the last row
            {7, 9, ""},
            {4, 3, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
            EXPECT_EQ(w.wf_message(c.start, c.end), c.joined);
        }
        EXPECT_EQ(w.dw_list.RowCount(), 6); // nothing taken out of the list
    });
}

// Blank rows are only found out after the confirmation: the send then says
// that there is nobody to send to, in list mode and in manual mode alike.
TEST_F(SmsNew, ListOfBlankRowsOnlySaysSoAndSendsNothing) {
    const struct {
        const char* name;
        bool manual;
    } modes[] = {{"list", false}, {"manual", true}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        boxes.clear();
        with_window([&](w_sms_new& w) {
            if (m.manual) {
                w.cbx_1.box()->click();
                w.mle_num.set_text("\r\n   \r\n\t x\r\n");
            } else {
                w.dw_list.ImportString("\r\n   \r\n\t x\r\n");
            }
            send(w, "hi");
            EXPECT_EQ(w.dw_list.RowCount(), 0);
            EXPECT_TRUE(w.cb_snd.enabled());
            EXPECT_TRUE((m.manual ? static_cast<rt::Control&>(w.mle_num) : w.dw_list).has_focus());
        });
        std::vector<std::pair<std::string, rt::Icon>> shown;
        for (const auto& b : boxes.shown()) shown.emplace_back(b.text, b.icon);
        EXPECT_EQ(shown,
                  (std::vector<std::pair<std::string, rt::Icon>>{{"确定要执行发送操作吗？", rt::Icon::Question},
                                                                 {"请输入要接收的手机号!", rt::Icon::StopSign}}));
    }
    EXPECT_EQ(gateway.request_count(), 0u);
    EXPECT_EQ(today_log(), "");
}
