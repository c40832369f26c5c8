/*
 * Counts the live WorkUnderWay objects in one shared counter and keeps the calls handed to then()
 * in a list, queuing them on the application's event loop whenever the count is zero.
 */
#include "runtime/work_under_way.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>
#include <vector>

namespace rt {

namespace {

int g_under_way = 0;
std::vector<std::function<void()>> g_waiting;

void post_waiting() {
    // Swapping empties the shared list before posting, so each waiting call is posted only once.
    std::vector<std::function<void()>> waiting;
    waiting.swap(g_waiting);
    for (auto& fn : waiting)
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

} // namespace

WorkUnderWay::WorkUnderWay() { ++g_under_way; }

WorkUnderWay::~WorkUnderWay() {
    // Only the last one to end flushes the list.
    if (--g_under_way == 0) post_waiting();
}

bool WorkUnderWay::any() { return g_under_way > 0; }

void WorkUnderWay::then(std::function<void()> fn) {
    g_waiting.push_back(std::move(fn));
    if (g_under_way == 0) post_waiting();
}

} // namespace rt
