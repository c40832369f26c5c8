// The client's entry: the application object takes over from here.
#include "core/n_cst_manager.h"
#include "core/velotra.h"
#include "runtime/termination_signals.h"
#include "runtime/ui/application.h"
#include "runtime/ui/ui_services.h"
#include "runtime/ui/window.h"

int main(int, char** argv) {
    // The client reads no command-line argument, Qt's own options included.
    int qt_argc = 1;
    rt::Application qapp(qt_argc, argv);
    qapp.set_box_title([] { return gnv_app ? gnv_app->apptitle : std::string(); });
    rt::install_ui_services();
    // The client's icon, stored beside the programs, stands for both.
    rt::set_application_icon("res\\澄渊达.ico");

    // A logout or a `kill` ends the client as closing the frame does, the
    // poster deleted with the background sheet; so does the session's end,
    // which stops the event loop with the frame still open.
    rt::TerminationSignals termination(&velotra::end);
    QObject::connect(&qapp, &QCoreApplication::aboutToQuit, &velotra::end);

    velotra app;
    // The login window's loop runs inside the open already.
    velotra::watch_display(true);
    app.open("");
    if (!velotra::halted()) {
        // Closing the frame (its close box, the exit command) ends the program.
        rt::set_on_last_window_closed([] { QCoreApplication::quit(); });
        if (!rt::open_windows().empty()) qapp.exec();
    }
    velotra::watch_display(false);
    app.close();
    return 0;
}
