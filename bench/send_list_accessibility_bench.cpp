// The send window's 引入复制 of a long list (the clipboard's numbers, one a
// line, replacing the list the last paste left, with the focus on the list)
// and the list's layout and paint after it. Every accessibility event on its
// way to the desktop's bridge is counted, then handed on. Run on its own it
// is the fill with the bridge off; bench/send_list_accessibility_bench.sh
// runs it both ways on a virtual display, the second time with the
// accessibility bus enabled and a client registered for every event, as a
// screen reader is (counters "bridge" and "listener" say which it was).
// Goal: the events do not grow with the rows ("events" the same for 2,000
// and 200,000 lines), and the fill with the bridge on stays within twice
// the fill without it.
#include "bench/bench_support.h"
#include "bench/window_bench_main.h"
#include "core/n_cst_manager.h"
#include "runtime/services.h"
#include "runtime/ui/window.h"
#include "sending/w_sms_new.h"
#include "tools/fake_gateway/fake_gateway.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

class HeldClipboard final : public rt::Clipboard {
public:
    rt::nstring held;
    rt::nstring text() override { return held; }
    void set_text(const std::string& t) override { held = t; }
    void clear() override { held = rt::null; }
};

// Every event on its way to the bridge is counted, then handed on to the
// platform's bridge as it would have gone.
long long g_events = 0;
void count_and_pass(QAccessibleEvent* event) {
    ++g_events;
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(count_and_pass);
}

// A screen reader's registration on the accessibility bus: the bridge then
// sends it every object event. False when there is no such bus.
bool listen_on_the_bus() {
    QDBusMessage ask = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    const QDBusMessage answer = QDBusConnection::sessionBus().call(ask);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return false;
    QDBusConnection bus = QDBusConnection::connectToBus(answer.arguments().at(0).toString(), "listener");
    if (!bus.isConnected()) return false;
    for (const char* event : {"object:", "window:", "focus:"}) {
        QDBusMessage reg = QDBusMessage::createMethodCall("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                                          "org.a11y.atspi.Registry", "RegisterEvent");
        reg << QString(event);
        QDBusMessage r = bus.call(reg);
        if (r.type() == QDBusMessage::ErrorMessage) {
            reg << QStringList{} << bus.baseService();
            r = bus.call(reg);
        }
        if (r.type() == QDBusMessage::ErrorMessage)
            std::fprintf(stderr, "register %s: %s\n", event, qPrintable(r.errorMessage()));
    }
    return true;
}

struct Setting {
    FakeGateway gateway;
    std::string folder;
    HeldClipboard* clipboard = nullptr;
    bool listening = false;

    Setting() {
        folder = bench::scratch_folder();
        if (folder.empty()) std::abort();
        gnv_app = new n_cst_manager;
        bench::sign_in(*gnv_app, folder, gateway.url(), true);
        auto c = std::make_unique<HeldClipboard>();
        clipboard = c.get();
        rt::set_clipboard(std::move(c));
        // The desktop's bridge comes up once the application has met its
        // bus, a moment after start.
        listening = listen_on_the_bus();
        QElapsedTimer waited;
        waited.start();
        while (QGuiApplication::platformName() == "xcb" && !QAccessible::isActive() && waited.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ~Setting() {
        delete gnv_app;
        gnv_app = nullptr;
        std::filesystem::remove_all(folder);
    }
    void hold_numbers(int rows) {
        std::string text;
        char line[16];
        for (int i = 0; i < rows; ++i) {
            std::snprintf(line, sizeof line, "138%08d\r\n", i);
            text += line;
        }
        clipboard->held = text;
    }
};

Setting& setting() {
    static Setting s;
    return s;
}

// One 引入复制 in an open send window; the seconds it took and the rows it left.
double fill_once(long& rows) {
    w_sms_new w;
    double seconds = 0;
    rt::OnWindowOpened hook([&](rt::Window& opened) {
        if (&opened != &w) return;
        // The clerk's list already holds the last paste, and has the focus.
        w.cb_import_clipboard.TriggerEvent(rt::Event::clicked);
        w.dw_list.SetFocus();
        rt::Yield();
        const auto t0 = std::chrono::steady_clock::now();
        w.cb_import_clipboard.TriggerEvent(rt::Event::clicked);
        rt::Yield();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rows = w.dw_list.RowCount();
        rt::Close(w);
    });
    rt::Open(w);
    return seconds;
}

void BM_paste_list(benchmark::State& state) {
    Setting& s = setting();
    const int lines = static_cast<int>(state.range(0));
    s.hold_numbers(lines);
    const bool bridge = QAccessible::isActive();
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(count_and_pass);
    long rows = 0;
    g_events = 0;
    for (auto _ : state) state.SetIterationTime(fill_once(rows));
    QAccessible::installUpdateHandler(previous);
    if (rows != lines) state.SkipWithError("the list does not hold every line");
    const double per_fill = static_cast<double>(g_events) / static_cast<double>(state.iterations());
    state.counters["bridge"] = bridge ? 1 : 0;
    state.counters["listener"] = s.listening ? 1 : 0;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["events"] = per_fill;
    state.counters["events_per_1000_rows"] = per_fill * 1000.0 / lines;
}
BENCHMARK(BM_paste_list)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return bench::run_window_benchmarks(argc, argv); }
