// The key rules outlive the application they were installed on: a process
// that makes a second QApplication (after the first has gone) has them too.
// This program makes its applications itself, one after the other, so it
// has a main of its own instead of the shared one.
#include "runtime/ui/window.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// What an edit holds after Alt+X, X and Alt+Shift+Y pressed into it.
QString typed_into_an_edit() {
    QLineEdit edit;
    edit.show();
    QTest::keyClick(&edit, Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(&edit, Qt::Key_X);
    QTest::keyClick(&edit, Qt::Key_Y, Qt::AltModifier | Qt::ShiftModifier);
    return edit.text();
}

TEST(KeyRules, EachApplicationInTurnHasThem) {
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        int argc = 1;
        char name[] = "key_rules_test";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        rt::install_key_filter();
        EXPECT_EQ(typed_into_an_edit(), "x");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
