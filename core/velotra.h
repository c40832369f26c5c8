// The application object: the runtime creates it and fires its events; its
// open event creates the application manager and hands it the start.
#pragma once

#include <string>

class velotra {
public:
    // create: the application name and the runtime's system objects.
    velotra();
    // destroy
    ~velotra();
    velotra(const velotra&) = delete;
    velotra& operator=(const velotra&) = delete;

    // gnv_app = a new manager, then its pfc_open with the command line.
    void open(const std::string& commandline);
    // pfc_close on gnv_app, then the manager is destroyed.
    void close();

    std::string appname() const { return "velotra"; }

    // Ends the program: the event loop does not start, or stops.
    static void halt();
    // Ends the program as closing the frame does, when the desktop asks it
    // to (a termination signal, the session's end): the modal windows close
    // first (a box as its Esc answers), then the frame with its sheets, the
    // background sheet's poster with them. While work is under way (a send
    // and its boxes, runtime/work_under_way.h) nothing is closed: the end is
    // kept and carried out once the work is over. Another window that
    // refuses to close keeps the program going. Before the frame is up, the
    // start-up stops where it stands.
    static void end();
    // Qt ends the program with exit(1) when the display goes away without a
    // signal first (the X server gone, a logout that takes it down): while
    // the program runs its windows, the warning Qt gives first ends it as
    // closing the frame does, the poster deleted, with the code that close
    // gives. Set before the start-up opens the first window, cleared once
    // the event loop has returned.
    static void watch_display(bool running);
    static bool halted();
    // Tests run several start-ups in one process.
    static void reset_halt();
};
