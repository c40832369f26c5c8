// A command that runs out of memory is told in a box and the program goes
// on; what it held is given back.
#include "runtime/ui/application.h"
#include "tests/support/scripted.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <new>
#include <vector>

namespace {

// Asks for more memory than any machine has, as a reader believing a
// hostile length would. The address sanitizer ends the program at such a
// request instead of throwing, so under it the failure is thrown as the
// allocator would throw it.
void allocate_beyond_memory() {
#ifdef __SANITIZE_ADDRESS__
    throw std::bad_alloc();
#else
    std::vector<char> huge;
    huge.reserve(std::size_t{1} << 60);
#endif
}

struct Receiver : QObject {
    int handled = 0;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++handled;
        if (handled == 1) allocate_beyond_memory();
        return true;
    }
};

TEST(Application, AnAllocationThatFailsInACommandIsToldAndTheProgramGoesOn) {
    auto* app = dynamic_cast<rt::Application*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    app->set_box_title([] { return std::string("标题"); });
    testing_support::RecordedBoxes boxes;

    Receiver r;
    QEvent first(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&r, &first));
    QCoreApplication::postEvent(&r, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&r);
    EXPECT_EQ(r.handled, 2); // the next event is handled as any other

    std::size_t failures = 1;
#ifndef __SANITIZE_ADDRESS__
    // A click's failure unwinds through Qt's own frames, which free nothing
    // on the way (Qt is built without exception cleanups): the few bytes of
    // the mouse event stay behind, which the leak check of a sanitizer build
    // would report. The client accepts that for a command that ran out of
    // memory; the sanitizer build tries the event above alone.
    QPushButton button;
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        if (++clicks == 1) allocate_beyond_memory();
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    ++failures;
#endif

    ASSERT_EQ(boxes.shown().size(), failures);
    for (const auto& b : boxes.shown()) {
        EXPECT_EQ(b.title, "标题");
        EXPECT_EQ(b.text, rt::out_of_memory_text);
        EXPECT_EQ(b.icon, rt::Icon::StopSign);
    }
    app->set_box_title(nullptr);
}

} // namespace
