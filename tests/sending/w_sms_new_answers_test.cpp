// The send window's checks and failures with their boxes and focus, the
// gateway's answers and the log, and a send that the user meddles with
// while its batches go out.
#include "sending/w_sms_new.h"

#include "tests/sending/w_sms_new_fixture.h"

TEST_F(SmsNew, ChecksAndFailuresWithTheirBoxesAndFocus) {
    using Focus = std::function<rt::Control*(w_sms_new&)>;
    struct Case {
        const char* name;
        std::function<void(w_sms_new&)> prepare;
        std::string message;
        std::vector<std::pair<std::string, rt::Icon>> shown; // after the confirmation, when there is one
        bool confirmed;
        Focus focused; // null: not looked at
        std::size_t requests;
    };
    // Ten numbers in the list, so the balance case "9" falls one short.
    const auto list = [](w_sms_new& w) { w.dw_list.ImportString(lines(numbers(0, 10))); };
    // Cases that end before the confirmation have confirmed == false. The balance and the gateway
    // failures come after the Yes. In the preview window, by contrast, the balance box comes
    // first.
    const Case cases[] = {
        {"message of spaces",
         list,
         "   ",
         {{"短信内容不能为空!", rt::Icon::StopSign}},
         false,
         [](w_sms_new& w) -> rt::Control* { return &w.mle_msg; },
         0},
        {"manual mode, no numbers typed",
         [&](w_sms_new& w) {
             list(w);
             // Checking cbx_1 switches to typed numbers, and an entry of spaces counts as none.
             w.cbx_1.box()->click();
             w.mle_num.set_text("  ");
         },
         "hi",
         {{"请输入要接收的手机号!", rt::Icon::StopSign}},
         false,
         [](w_sms_new& w) -> rt::Control* { return &w.mle_num; },
         0},
        {"empty list", [](w_sms_new&) {}, "hi", {}, false, [](w_sms_new& w) -> rt::Control* { return &w.cb_snd; }, 0},
        {"no credentials",
         [&](w_sms_new& w) {
             list(w);
             gnv_app->password = " ";
         },
         "hi",
         {{"帐户未设置无效,请在帐号设置中设置!", rt::Icon::StopSign}},
         false,
         [](w_sms_new& w) -> rt::Control* { return &w.cb_snd; },
         0},
        {"no signature chosen",
         [&](w_sms_new& w) {
             list(w);
             // Item 0 leaves no signature chosen.
             w.sle_signature.SelectItem(0);
         },
         "hi",
         {{"请选择一个签名!", rt::Icon::Information}},
         false,
         [](w_sms_new& w) -> rt::Control* { return &w.sle_signature; },
         0},
        {"No to the question",
         [&](w_sms_new& w) {
             list(w);
             boxes.answer_next(2);
         },
         "hi",
         {},
         true,
         [](w_sms_new& w) -> rt::Control* { return &w.cb_snd; },
         0},
        {"balance below the rows",
         [&](w_sms_new& w) {
             list(w);
             gnv_app->overage = "9";
         },
         "hi",
         {{"当前帐户可用余额[9]", rt::Icon::Information}},
         true,
         [](w_sms_new& w) -> rt::Control* { return &w.cb_snd; },
         0},
        {"empty balance",
         [&](w_sms_new& w) {
             list(w);
             gnv_app->overage = "";
         },
         "hi",
         {{"当前帐户可用余额[0]", rt::Icon::Information}},
         true,
         [](w_sms_new& w) -> rt::Control* { return &w.cb_snd; },
         0},
        {"balance that is no number",
         [&](w_sms_new& w) {
             list(w);
             gnv_app->overage = "很多";
         },
         "hi",
         {{"当前帐户可用余额[0]", rt::Icon::Information}},
         true,
         [](w_sms_new& w) -> rt::Control* { return &w.cb_snd; },
         0},

        {"refused connection",
         [&](w_sms_new& w) {
             list(w);
             // A refused connection shows two boxes, the connection error with a stop sign and
             // then the empty-XML one, and the fake records no request.
             gateway.fail(FakeGateway::Failure::refuse);
         },
         "hi",
         {{"与服务器数据交互失败,错误代码[" + std::to_string(rt::inet_cannot_connect) + "]", rt::Icon::StopSign},
          {"无效返回数据,错误代码[" + std::to_string(rt::xml_empty) + "]", rt::Icon::Information}},
         true,
         nullptr,
         0},
        {"answer that is not XML",
         [&](w_sms_new& w) {
             list(w);
             // The answer reaches the window but is not XML, so one request is recorded.
             gateway.script("send", "ok");
         },
         "hi",
         {{"无效返回数据,错误代码[" + std::to_string(rt::xml_not_well_formed) + "]", rt::Icon::Information}},
         true,
         nullptr,
         1},
    };
    // Each case starts from complete credentials, a large balance, signature "甲" and no requests
    // recorded, and the case's prepare changes one of them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gnv_app->password = "pw";
        gnv_app->overage = "1000000";
        gateway.clear_requests();
        with_window([&](w_sms_new& w) {
            select(w.sle_signature, "甲");
            c.prepare(w);
            send(w, c.message);
            EXPECT_TRUE(w.cb_snd.enabled());
            // The gateway failure cases leave focus unchecked.
            if (c.focused) {
                EXPECT_TRUE(c.focused(w)->has_focus());
            }
            // No check deletes a row of the list.
            if (c.name != std::string("empty list")) {
                EXPECT_EQ(w.dw_list.RowCount(), 10);
            }
        });
        // Puts the gateway back to working order before the next case opens its window.
        gateway.fail(FakeGateway::Failure::none);
        std::vector<std::pair<std::string, rt::Icon>> expected;
        if (c.confirmed) expected.emplace_back("确定要执行发送操作吗？", rt::Icon::Question);
        expected.insert(expected.end(), c.shown.begin(), c.shown.end());
        std::vector<std::pair<std::string, rt::Icon>> shown;
        for (const auto& b : boxes.shown()) shown.emplace_back(b.text, b.icon);
        EXPECT_EQ(shown, expected);
        if (c.confirmed) {
            EXPECT_EQ(boxes.shown()[0].buttons, rt::Buttons::YesNo);
        }
        // Clears the boxes so that the next case compares only its own.
        boxes.clear();
        EXPECT_EQ(gateway.request_count(), c.requests);
    }
    // No answer could be read, so nothing was logged.
    EXPECT_EQ(today_log(), "");
}

// A balance too large for a long is the largest one, not 0: the clerk sends.
TEST_F(SmsNew, ABalancePastALongLetsTheSendGo) {
    gnv_app->overage = "99999999999";
    with_window([&](w_sms_new& w) {
        w.dw_list.ImportString("13800000000\r\n13800000001");
        send(w, "hi");
    });
    // Both numbers go out in one request, so one success box closes the send.
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"确定要执行发送操作吗？", "短信发送成功!"}));
    EXPECT_EQ(gateway.request_count(), 1u);
}

TEST_F(SmsNew, AnswersOfASingleRequest) {
    struct {
        rt::blob answer;
        std::vector<std::string> boxes; // after the confirmation
        std::string logged;
    } steps[] = {
        {FakeGateway::send_answer("success", "ok", "950", "T1", "50"), {"短信发送成功!"}, "staus[success] message[ok]"},
        {FakeGateway::send_answer("SUCCESS", "  ", "940", "T2", "10"), {"短信发送成功!"}, "staus[SUCCESS] message[ok]"},
        // Without a status of its own an answer repeats no earlier verdict.
        {FakeGateway::send_answer(rt::null, "later", "930", "T3", "3"), {}, "staus[] message[later]"},
        {FakeGateway::send_answer("Faild", "余额不足", rt::null, rt::null, rt::null),
         {"短信发送失败!"},
         "staus[Faild] message[余额不足]"},
        {FakeGateway::send_answer("ok", "?", "2", "T4", "2"), {}, "staus[ok] message[?]"},
    };
    std::string log;
    with_window([&](w_sms_new& w) {
        w.dw_list.ImportString("13800000000\r\n13800000001");
        for (const auto& s : steps) {
            gateway.script("send", s.answer);
            send(w, "hi");
            std::vector<std::string> expected{"确定要执行发送操作吗？"};
            expected.insert(expected.end(), s.boxes.begin(), s.boxes.end());
            EXPECT_EQ(box_texts(), expected);
            // Every log line ends with 合计[2], the number of rows in the list.
            log += log_entry("发送短信\t" + s.logged + "\t合计[2]");
        }
        // After the last step the window holds the balance, the task id and the count from step
        // 5's answer.
        EXPECT_EQ(w.remainpoint, "2");
        EXPECT_EQ(w.taskid, "T4");
        EXPECT_EQ(w.successcounts, "2");
    });
    EXPECT_EQ(today_log(), log);
}

TEST_F(SmsNew, BatchesLogEachAnswerAndPassOverAnUnreadableOne) {
    std::vector<std::size_t> seen;
    with_window([&](w_sms_new& w) {
        // 8001 rows go out in batches of 4000, 4000 and 1, as the two logged totals show.
        w.dw_list.ImportString(lines(numbers(0, 8001)));
        // Between the first and the second batch the gateway starts to
        // answer garbage, and mends itself before the third.
        rt::PostEvent(w, [&] {
            seen.push_back(gateway.request_count());
            gateway.fail(FakeGateway::Failure::malformed_xml);
            rt::PostEvent(w, [&] {
                seen.push_back(gateway.request_count());
                gateway.fail(FakeGateway::Failure::none);
            });
        });
        send(w, "hi");
    });
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(gateway.request_count(), 3u);
    // One unreadable batch turns the success box into the "请核实" completion box, and that batch
    // writes no log line.
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"确定要执行发送操作吗？", "短信发送完成,请核实!"}));
    EXPECT_EQ(today_log(), log_entry("发送短信\tstaus[Success] message[提交成功]\t合计[4000]") +
                               log_entry("发送短信\tstaus[Success] message[提交成功]\t合计[1]"));
}

// The close event during a send is the program's end with the display gone,
// which ends the process right after it: the rows the send has not got to are
// logged after the answers of those it has.
TEST_F(SmsNew, AClosedDisplayDuringBatchesLogsTheRowsNotSent) {
    with_window([&](w_sms_new& w) {
        // Batches of 2, so the 5 rows go out as 2, 2 and 1.
        w.rcv_limit = 2;
        w.dw_list.ImportString("1\r\n2\r\n3\r\n4\r\n5\r\n");
        rt::PostEvent(w, [&] { w.close(); }); // at the first batch's Yield
        send(w, "hi");
        w.close(); // once the send is over there is nothing to record
    });
    const std::string answer = "发送短信\tstaus[Success] message[提交成功]\t合计[";
    // After the first batch's answer, the abort line records 2 rows sent and 3 not, counted from
    // row 3. The later batches are still sent and logged after it.
    EXPECT_EQ(today_log(),
              log_entry(answer + "2]") +
                  log_entry("发送短信\t发送中止[显示已断开]\t已发送[2] 未发送[3] 自第[3]行起 (3)\t合计[5]\t"
                            "企业ID[1001] 帐号[acc]") +
                  log_entry(answer + "2]") + log_entry(answer + "1]"));
}

TEST_F(SmsNew, ManualModeReplacesTheListEvenWhenTheSendStops) {
    // With the password empty, the send stops at the account check. That happens only after the
    // typed numbers have replaced the list.
    gnv_app->password = "";
    with_window([&](w_sms_new& w) {
        w.dw_list.ImportString("9\r\n9\r\n9\r\n9");
        w.cbx_1.box()->click();
        w.mle_num.set_text("13800000001\r\n13800000002\t甲\r\n13800000003");
        send(w, "hi");
        // Three typed lines replace the four listed rows, and only the number before the tab is
        // kept.
        ASSERT_EQ(w.dw_list.RowCount(), 3);
        EXPECT_EQ(w.dw_list.GetItemString(2, "mobile"), "13800000002");
        gnv_app->password = "pw";
        send(w, "hi");
    });
    EXPECT_EQ(std::string(gateway.last_request().body), body("13800000001,13800000002,13800000003", "【乙】hi"));
}

TEST_F(SmsNew, MeddlingWhileBatchesGoOutChangesNothingSent) {
    // What the user could press between two batches, were it not locked.
    dir.write("more.txt", "1\r\n2\r\n");
    // The file dialog would offer two more numbers, and the clipboard holds a third, if an import
    // ran.
    dialog.chosen = dir.program() + "\\more.txt";
    clip.held = "3";
    // 12001 rows go out as four requests of 4000, 4000, 4000 and 1.
    const std::vector<std::string> list = numbers(0, 12001);
    int runs = 0;
    with_window([&](w_sms_new& w) {
        w.dw_list.ImportString(lines(list));
        select(w.sle_signature, "甲");
        std::function<void()> meddle = [&] {
            ++runs;
            EXPECT_TRUE(w.sending());
            EXPECT_FALSE(w.cb_snd.enabled());
            w.cb_import_file.button()->click();
            w.cb_import_clipboard.button()->click();
            w.cbx_1.box()->click();
            // A clicked event reaches the handlers all the same (a posted
            // call, TriggerEvent): they refuse, and the send stays guarded.
            w.cb_snd.TriggerEvent(rt::Event::clicked);
            w.cb_import_file.TriggerEvent(rt::Event::clicked);
            w.cb_import_clipboard.TriggerEvent(rt::Event::clicked);
            EXPECT_TRUE(w.sending());
            EXPECT_FALSE(w.cb_close.enabled());
            w.cb_close.button()->click();
            QCloseEvent close_box;
            QApplication::sendEvent(w.widget(), &close_box);
            // Close answers -1 while the send runs. After it ends the same call answers 1.
            EXPECT_EQ(rt::Close(w), -1);
            // The list can be looked at but no cell opens for editing.
            EXPECT_TRUE(w.dw_list.readonly());
            w.dw_list.grid()->edit(w.dw_list.grid()->model()->index(0, 0));
            EXPECT_EQ(w.dw_list.grid()->viewport()->findChild<QLineEdit*>(), nullptr);
            // The message and the signature still take input.
            type(w.mle_msg, " changed");
            select(w.sle_signature, "乙");
            // Reposts itself for the next two Yields, for three runs in all.
            if (runs < 3) rt::PostEvent(w, meddle);
        };
        rt::PostEvent(w, meddle);
        send(w, "hello");

        EXPECT_TRUE(w.is_open());
        EXPECT_FALSE(w.sending());
        EXPECT_EQ(w.dw_list.RowCount(), 12001);
        EXPECT_FALSE(w.cbx_1.checked());
        EXPECT_TRUE(w.dw_list.visible());
        EXPECT_EQ(w.st_total.text(), "合计");
        for (rt::Control* c : std::initializer_list<rt::Control*>{&w.cb_snd, &w.cb_import_file, &w.cb_import_clipboard,
                                                                  &w.cbx_1, &w.cb_close, &w.dw_list})
            EXPECT_TRUE(c->enabled());
        EXPECT_FALSE(w.dw_list.readonly());
        // Once the send is over the window closes as usual.
        EXPECT_EQ(rt::Close(w), 1);
    });
    EXPECT_EQ(runs, 3);
    // The file dialog was never opened, so neither import ran.
    EXPECT_TRUE(dialog.calls.empty());
    const auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(std::string(requests[k].body), body(joined(list, k * 4000, 4000), "【甲】hello"));
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"确定要执行发送操作吗？", "短信发送完成,请核实!"}));
}
