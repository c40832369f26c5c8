#include "runtime/ui/application.h"

#include "runtime/services.h"

#include <new>
#include <stdexcept>

namespace rt {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

void Application::set_box_title(std::function<std::string()> title) { box_title_ = std::move(title); }

std::string Application::box_title() const { return box_title_ ? box_title_() : std::string(); }

// The one place where an allocation that failed anywhere in a command is
// caught: the command's work unwinds to here, freeing what it held, so the
// box has the memory it needs. A request past what a string may hold
// (std::length_error) is the same failure asked for in one step.
bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    MessageBox(box_title(), out_of_memory_text, Icon::StopSign);
    return false;
}

} // namespace rt
