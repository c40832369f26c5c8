#include "core/velotra.h"

#include "core/n_cst_manager.h"
#include "runtime/services.h"
#include "runtime/ui/window.h"
#include "runtime/work_under_way.h"
#include "shell/w_mdi.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
bool g_halted = false;
// An end that waits for a send; more signals meanwhile add nothing to it.
bool g_end_waiting = false;
} // namespace

velotra::velotra() = default;

velotra::~velotra() {
    if (gnv_app) close();
}

void velotra::open(const std::string& commandline) {
    // Seeded once for the whole run: the poster's and the update archive's
    // names are drawn from here on, so two draws never repeat a sequence.
    rt::Randomize(0);
    gnv_app = new n_cst_manager;
    gnv_app->pfc_open(commandline);
}

void velotra::close() {
    if (!gnv_app) return;
    gnv_app->pfc_close();
    delete gnv_app;
    gnv_app = nullptr;
}

// Before the event loop runs, main() sees the flag and does not start it.
// Asking Qt to quit then would make every later modal loop return at once.
void velotra::halt() {
    g_halted = true;
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void velotra::end() {
    // A send under way is not cut short: its batches go out, its outcome is
    // logged and its boxes stay up until read (Esc would answer them
    // unread); the end comes when it is over.
    if (rt::WorkUnderWay::any()) {
        if (!g_end_waiting) {
            g_end_waiting = true;
            rt::WorkUnderWay::then([] {
                g_end_waiting = false;
                end();
            });
        }
        return;
    }
    if (!rt::CloseModalWindows()) return;
    if (w_mdi* frame = w_mdi::current()) rt::Close(*frame);
    else halt();
}

namespace {

bool g_loop_running = false;
QtMessageHandler g_previous_handler = nullptr;

// The display is gone, and with it every way to show or hide a window (a
// call that reaches it ends the program there and then): the windows'
// close events run, the one in front first, the background sheet's deleting
// its poster, and nothing else. Whatever was under way (a send) ends here
// too, so the end does not wait for it.
void end_without_display() {
    g_loop_running = false;
    std::vector<rt::Window*> open = rt::open_windows();
    for (auto w = open.rbegin(); w != open.rend(); ++w) (*w)->close();
    std::fflush(nullptr);
    std::_Exit(0);
}

// Qt says so, then calls exit(1) right away: its warning is the one notice
// the program gets.
void hear_messages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_previous_handler) g_previous_handler(type, context, text);
    else std::fprintf(stderr, "%s\n", qPrintable(text));
    if (g_loop_running && type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")))
        end_without_display();
}

} // namespace

void velotra::watch_display(bool running) {
    static const bool installed = [] {
        g_previous_handler = qInstallMessageHandler(&hear_messages);
        return true;
    }();
    (void)installed;
    g_loop_running = running;
}

bool velotra::halted() { return g_halted; }
void velotra::reset_halt() { g_halted = false; }
