// The send window against the fake gateway: its controls and counter, the
// signature box, the mode switch and the two imports.
#include "sending/w_sms_new.h"

#include "tests/sending/w_sms_new_fixture.h"

TEST_F(SmsNew, ControlsInOrderWithTheirTexts) {
    with_window([&](w_sms_new& w) {
        EXPECT_EQ(w.title(), "消息发送");
        const struct {
            rt::Control* control;
            std::string text;
        } order[] = {
            {&w.st_14, "9、手工输入每行一个手机号"},
            {&w.cbx_1, "切换为手工输入模式"},
            {&w.sle_signature, ""},
            {&w.st_15, "8、短信内容实际长度=短信签名+短信内容"},
            {&w.st_13, "7、发手机一条为70个字。长短信为每条67个字。"},
            {&w.st_12, "6、汉字、数字、英文和标点符号都表示1个长度。"},
            {&w.st_11, "5、请使用CTRL+V粘贴短信内容。"},
            {&w.st_10, "4、号码文件只支持TXT、EXCEL文件格式。"},
            {&w.st_9, "3、内容编辑完成请先检查屏蔽词再行发送。"},
            {&w.st_8, "2、手动输入号码请用英文逗号或换行分隔。"},
            {&w.st_7, "1、单次提交最好不超过20w个号码。"},
            {&w.st_6, "注意"},
            {&w.st_available, ""},
            {&w.st_enter, ""},
            {&w.st_4, "个字，还剩"},
            {&w.st_1, "包含签名已输入"},
            {&w.st_3, "短信内容"},
            {&w.dw_rcv, ""},
            {&w.st_total, "合计"},
            {&w.st_2, "个字"},
            {&w.st_num, "300"},
            {&w.st_tip, "个字,最多"},
            {&w.st_5, "签名："},
            {&w.mle_msg, ""},
            {&w.dw_list, ""},
            {&w.cb_close, "关闭&C"},
            {&w.cb_snd, "发送&S"},
            {&w.cb_import_clipboard, "引入复制"},
            {&w.cb_import_file, "导入号码"},
            {&w.gb_1, ""},
            {&w.mle_num, ""},
        };
        const auto& kids = w.controls();
        ASSERT_EQ(kids.size(), std::size(order));
        for (std::size_t i = 0; i < kids.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(kids[i], order[i].control);
            if (auto* st = dynamic_cast<rt::StaticText*>(order[i].control)) {
                EXPECT_EQ(st->text(), order[i].text);
            }
            if (auto* cb = dynamic_cast<rt::CommandButton*>(order[i].control)) {
                EXPECT_EQ(cb->text(), order[i].text);
            }
        }
        EXPECT_EQ(w.st_7.textcolor(), rt::RGB(255, 0, 0));
        EXPECT_EQ(w.st_num.textcolor(), rt::RGB(255, 0, 0));
        EXPECT_EQ(w.st_num.font().weight, 700);
        // List mode at open; the hidden scratch list never shows.
        EXPECT_TRUE(w.dw_list.visible());
        EXPECT_FALSE(w.mle_num.visible() || w.st_14.visible() || w.dw_rcv.visible());
        EXPECT_FALSE(w.cbx_1.checked());
        EXPECT_TRUE(w.mle_msg.has_focus());
        EXPECT_EQ(w.mle_msg.limit(), 300);
    });
}

TEST_F(SmsNew, SignatureBoxFromTheStoredListAndTheCurrentSignature) {
    struct {
        const char* name;
        std::string list, current;
        std::vector<std::string> entries; // sorted
        std::string text;
    } cases[] = {
        {"current picked from a list held B before A", "B;A", "A", {"A", "B"}, "A"},
        {"an empty piece between two", "乙;;甲", "", {"", "甲", "乙"}, ""},
        {"a blank list", "   ", "", {}, ""},
        {"current stored with blanks around", "A; A ;B", "  A  ", {" A ", "A", "B"}, "A"},
        {"current that is no entry", "A;B", "C", {"A", "B"}, ""},
        {"case counts", "abc", "ABC", {"abc"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store_signatures(c.list, c.current);
        with_window([&](w_sms_new& w) {
            std::vector<std::string> entries;
            for (int i = 1; i <= w.sle_signature.TotalItems(); ++i) entries.push_back(w.sle_signature.Text(i));
            EXPECT_EQ(entries, c.entries);
            EXPECT_EQ(w.sle_signature.text(), c.text);
            EXPECT_EQ(w.sle_signature.SelectedIndex() > 0, !c.text.empty());
        });
    }
}

// Another client of the folder removed this one's current signature and
// added one after this client read the list: the window opened now offers
// the list the file holds, and the send carries the signature chosen from it.
TEST_F(SmsNew, OffersTheSignaturesTheFileHoldsWhenItOpens) {
    ASSERT_EQ(gnv_app->signature, "乙;甲");
    rt::SetProfileString(gnv_app->of_getappinifile(), "mobile", "signature", "甲;乙签名");
    with_window([&](w_sms_new& w) {
        std::vector<std::string> entries;
        for (int i = 1; i <= w.sle_signature.TotalItems(); ++i) entries.push_back(w.sle_signature.Text(i));
        EXPECT_EQ(entries, (std::vector<std::string>{"甲", "乙签名"}));
        // The current one, 乙, is gone: none is chosen.
        EXPECT_EQ(w.sle_signature.text(), "");
        select(w.sle_signature, "乙签名");
        w.cbx_1.box()->click();
        w.mle_num.set_text("13900000001");
        send(w, "hi");
    });
    EXPECT_EQ(std::string(gateway.last_request().body), body("13900000001", "【乙签名】hi"));
}

TEST_F(SmsNew, CounterCountsCharactersOfMessageAndSignature) {
    store_signatures("澄渊达科技;ab", "");
    with_window([&](w_sms_new& w) {
        // Nothing counted before the first change of the text.
        EXPECT_EQ(w.st_enter.text(), "");
        EXPECT_EQ(w.st_available.text(), "");
        type(w.mle_msg, "五个汉字啊");
        EXPECT_EQ(w.st_enter.text(), "5");
        EXPECT_EQ(w.st_available.text(), "295");

        w.mle_msg.set_text("");
        select(w.sle_signature, "澄渊达科技");
        // Choosing a signature refreshes nothing until the text changes.
        EXPECT_EQ(w.st_enter.text(), "5");
        type(w.mle_msg, std::string(300, 'x'));
        EXPECT_EQ(w.mle_msg.text(), std::string(300, 'x'));
        EXPECT_EQ(w.st_enter.text(), "305");
        EXPECT_EQ(w.st_available.text(), "-5");
        // The edit takes no more than 300 characters.
        type(w.mle_msg, "y");
        EXPECT_EQ(w.mle_msg.text(), std::string(300, 'x'));
        EXPECT_EQ(w.st_enter.text(), "305");
        // Blanks count: the text is not trimmed.
        w.mle_msg.set_text("");
        select(w.sle_signature, "ab");
        type(w.mle_msg, " 中 ");
        EXPECT_EQ(w.st_enter.text(), "5");
        EXPECT_EQ(w.st_available.text(), "295");
    });
}

TEST_F(SmsNew, ModeSwitchShowsTheTypedNumbersAndKeepsBoth) {
    with_window([&](w_sms_new& w) {
        w.dw_list.ImportString("1\r\n2\r\n");
        w.mle_num.set_text("3");
        w.cbx_1.box()->click();
        EXPECT_TRUE(w.mle_num.visible() && w.st_14.visible());
        EXPECT_FALSE(w.dw_list.visible());
        // The imports still fill the hidden list.
        clip.held = "7\r\n8\r\n9";
        w.cb_import_clipboard.button()->click();
        EXPECT_EQ(w.st_total.text(), "合计:3");
        for (int i = 0; i < 3; ++i) w.cbx_1.box()->click();
        EXPECT_FALSE(w.cbx_1.checked());
        EXPECT_TRUE(w.dw_list.visible());
        EXPECT_FALSE(w.mle_num.visible() || w.st_14.visible());
        EXPECT_EQ(w.dw_list.RowCount(), 3);
        EXPECT_EQ(w.mle_num.text(), "3");
    });
}

TEST_F(SmsNew, FileImportAppendsAndClipboardImportReplaces) {
    dir.write("ten.txt", lines(numbers(0, 10)));
    dir.write("five.txt", lines(numbers(10, 4)) + "13900000000\t张三");
    with_window([&](w_sms_new& w) {
        dialog.chosen = dir.program() + "\\ten.txt";
        w.cb_import_file.button()->click();
        EXPECT_EQ(w.st_total.text(), "合计:10");
        dialog.chosen = dir.program() + "\\five.txt";
        w.cb_import_file.button()->click();
        EXPECT_EQ(w.st_total.text(), "合计:5");
        EXPECT_EQ(w.dw_list.RowCount(), 15);
        EXPECT_EQ(w.dw_list.GetItemString(15, "mobile"), "13900000000");
        // Without a stored folder the dialog starts in the program folder.
        ASSERT_EQ(dialog.calls.size(), 2u);
        EXPECT_EQ(dialog.calls[0].title, "文件选择");
        EXPECT_EQ(dialog.calls[0].extension, "txt");
        EXPECT_EQ(dialog.calls[0].filter, "txt Files (*.txt;),*.txt,All Files (*.*), *.*");
        EXPECT_EQ(dialog.calls[0].initdir, gnv_app->appdir);

        // A cancelled dialog and a stored folder, taken untrimmed.
        gnv_app->pub_f_set_sysvar("local_var", "FilePos", " D:\\号码 ");
        dialog.chosen = rt::null;
        w.cb_import_file.button()->click();
        EXPECT_EQ(dialog.calls.back().initdir, " D:\\号码 ");
        EXPECT_EQ(w.st_total.text(), "合计:5");
        EXPECT_EQ(w.dw_list.RowCount(), 15);

        clip.held = "1\r\n2\r\n3";
        w.cb_import_clipboard.button()->click();
        EXPECT_EQ(w.st_total.text(), "合计:3");
        EXPECT_EQ(w.dw_list.RowCount(), 3);
        // A failed import shows its code and leaves the list empty.
        clip.held = rt::null;
        w.cb_import_clipboard.button()->click();
        EXPECT_EQ(rt::Left(w.st_total.text(), 6), "合计:-");
        EXPECT_EQ(w.dw_list.RowCount(), 0);
        // A paste of one line longer than a number file may hold is no number.
        clip.held = std::string(rt::import::max_line_bytes + 1, '7');
        w.cb_import_clipboard.button()->click();
        EXPECT_EQ(w.st_total.text(), "合计:-15");
        EXPECT_EQ(w.dw_list.RowCount(), 0);
    });
    EXPECT_TRUE(boxes.shown().empty());
}

// A long paste or file is one change of the grid, whatever its length: a
// screen reader listening to the grid hears of it once, not row by row.
TEST_F(SmsNew, ImportsAreOneChangeOfTheGridWhateverTheirLength) {
    dir.write("many.txt", lines(numbers(0, 20000)));
    with_window([&](w_sms_new& w) {
        QAbstractItemModel* model = w.dw_list.model();
        int changes = 0;
        const auto count = [&] { ++changes; };
        QObject::connect(model, &QAbstractItemModel::modelReset, count);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, count);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, count);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, count);
        QObject::connect(model, &QAbstractItemModel::dataChanged, count);
        for (int rows : {10, 20000}) {
            SCOPED_TRACE(rows);
            changes = 0;
            clip.held = lines(numbers(0, rows));
            w.cb_import_clipboard.button()->click();
            EXPECT_EQ(w.dw_list.RowCount(), rows);
            EXPECT_LE(changes, 2) << "the list emptied, then filled";
        }
        changes = 0;
        dialog.chosen = dir.program() + "\\many.txt";
        w.cb_import_file.button()->click();
        EXPECT_EQ(w.dw_list.RowCount(), 40000);
        EXPECT_EQ(changes, 1);
    });
}

// Note 2 invites commas: a typed or imported line of many numbers is one
// row, however long, and the gateway receives every number in it.
TEST_F(SmsNew, LinesOfManyNumbersAreTakenWhole) {
    const std::vector<std::string> list = numbers(0, 400);
    const std::string line = joined(list, 0, list.size()); // 4799 bytes
    dir.write("one_line.txt", line + "\r\n13900000000\r\n");
    dialog.chosen = dir.program() + "\\one_line.txt";
    with_window([&](w_sms_new& w) {
        w.cb_import_file.button()->click();
        EXPECT_EQ(w.st_total.text(), "合计:2");
        EXPECT_EQ(w.dw_list.GetItemString(1, "mobile"), line);
        w.cbx_1.box()->click();
        w.mle_num.set_text(line + "\r\n13900000001");
        send(w, "hi");
        EXPECT_EQ(w.dw_list.RowCount(), 2);
    });
    EXPECT_EQ(std::string(gateway.last_request().body), body(line + ",13900000001", "【乙】hi"));
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"确定要执行发送操作吗？", "短信发送成功!"}));
}

TEST_F(SmsNew, Screenshot) {
    store_signatures("澄渊达;岚舟汇", "澄渊达");
    with_window([&](w_sms_new& w) {
        type(w.mle_msg, "尊敬的客户，您好！本周六上午十点门店开业，凭短信到店领取礼品一份。");
        clip.held = lines(numbers(0, 23));
        w.cb_import_clipboard.button()->click();
        EXPECT_TRUE(testing_support::save_png(w, testing_support::screenshot_path("w_sms_new")));
        w.cbx_1.box()->click();
        w.mle_num.set_text("13800000001\r\n13800000002");
        EXPECT_TRUE(testing_support::save_png(w, testing_support::screenshot_path("w_sms_new_manual")));
    });
}
