// The modal window stays within reach: a window without a minimise box
// comes back from the desktop's minimise, and a click on a window that a
// modal window blocks brings the modal window back in front.
#include "runtime/ui/modal_guard.h"
#include "runtime/ui/window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The window manager's minimise, as the platform reports it.
void minimise_by_desktop(QWidget* w) { w->windowHandle()->setWindowState(Qt::WindowMinimized); }

// Lets the posted work run; a restore would have happened by then.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

class Heard : public rt::Window {
public:
    std::vector<unsigned long> commands, sizes;
    long syscommand(unsigned long c, int, int) override {
        commands.push_back(c);
        return 0;
    }
    void resize(unsigned long type, int, int) override { sizes.push_back(type); }
};

TEST(ModalGuard, AWindowWithoutAMinimiseBoxComesBackFromTheDesktopsMinimise) {
    const struct {
        const char* name;
        rt::WindowType type;
        bool minbox;
        bool comes_back;
    } cases[] = {
        {"response window", rt::WindowType::response, true, true},
        {"main window without the box", rt::WindowType::main, false, true},
        {"main window with the box", rt::WindowType::main, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Heard w;
        w.set_window_type(c.type);
        w.set_minbox(c.minbox);
        rt::OnWindowOpened hook([&](rt::Window&) {
            w.commands.clear();
            w.sizes.clear();
            minimise_by_desktop(w.widget());
            settle();
            EXPECT_EQ(w.widget()->isMinimized(), !c.comes_back);
            if (c.comes_back) {
                EXPECT_TRUE(w.widget()->isVisible());
                EXPECT_EQ(QApplication::activeWindow(), w.widget());
                // Nothing happened as far as the window knows.
                EXPECT_TRUE(w.commands.empty());
                EXPECT_TRUE(w.sizes.empty());
            } else {
                EXPECT_EQ(w.commands, std::vector<unsigned long>{rt::sc_minimize});
            }
            rt::Close(w);
        });
        rt::Open(w);
    }
}

TEST(ModalGuard, TheProgramsOwnMinimiseStands) {
    Heard w;
    w.set_minbox(false);
    rt::Open(w);
    w.set_windowstate(rt::WindowState::minimized);
    settle();
    EXPECT_TRUE(w.widget()->isMinimized());
    rt::Close(w);
}

TEST(ModalGuard, AMessageBoxComesBackFromTheDesktopsMinimise) {
    rt::Window frame;
    rt::Open(frame);
    QMessageBox box(QMessageBox::Information, "提示", "完成");
    box.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    minimise_by_desktop(&box);
    settle();
    EXPECT_FALSE(box.isMinimized());
    EXPECT_EQ(QApplication::activeWindow(), &box);
    box.close();
    rt::Close(frame);
}

// An X event as the platform hands it to the native filters: 32 bytes, the
// type first and, for pointer events, the window at byte 12.
bool x_event_on(const QWidget& w, std::uint8_t type) {
    std::uint8_t event[32] = {};
    event[0] = type;
    const auto id = static_cast<std::uint32_t>(w.windowHandle()->winId());
    std::memcpy(event + 12, &id, sizeof id);
    qintptr result = 0;
    return QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", event, &result);
}

TEST(ModalGuard, AClickOnABlockedWindowBringsTheMinimisedModalWindowBack) {
    constexpr std::uint8_t button_press = 4, motion = 6;
    rt::Window frame;
    rt::Open(frame);
    // A modal window that offers a minimise box, which the desktop's
    // minimise therefore leaves minimised.
    QDialog dialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                                Qt::WindowCloseButtonHint);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    minimise_by_desktop(&dialog);
    settle();
    ASSERT_TRUE(dialog.isMinimized());

    // The pointer crossing the frame is no click.
    x_event_on(*frame.widget(), motion);
    settle();
    EXPECT_TRUE(dialog.isMinimized());

    EXPECT_FALSE(x_event_on(*frame.widget(), button_press)); // Qt still drops the click itself
    settle();
    EXPECT_FALSE(dialog.isMinimized());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &dialog);
    dialog.close();
    rt::Close(frame);
}

} // namespace
