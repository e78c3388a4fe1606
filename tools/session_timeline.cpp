// What the six rules make of a session over time, for tools/timeline.py,
// from the program's own rules and cell order through the session library.
//
//     session_timeline FILE       the session's intervals, one line each:
//                                 start_ms, end_ms, the set held as the file
//                                 writes it, and the points each rule lights
//                                 in the screen's order, tab-separated
//     session_timeline --buttons  each button's name as a file writes it, in
//                                 StickButton order, and "direction" or
//                                 "exit", tab-separated
//
// A session file that cannot be read is one line on standard error and
// status 1.

#include "session/session.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fputs("usage: session_timeline FILE | --buttons\n", stderr);
    return 2;
}

void print_buttons()
{
    for (int button = 0; button <= BTN_EXIT; ++button)
        std::printf("%s\t%s\n", BUTTON_NAMES[button], button == BTN_EXIT ? "exit" : "direction");
}

void print_intervals(const Session& session)
{
    for (const SessionInterval& interval : session_intervals(session)) {
        std::printf("%lu\t%lu\t%s", static_cast<unsigned long>(interval.start_ms),
                    static_cast<unsigned long>(interval.end_ms), held_text(interval.held).c_str());
        for (int panel = 0; panel < PANEL_COUNT; ++panel)
            std::printf("\t%s", points_text(interval.points[panel]).c_str());
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return usage();
    if (std::strcmp(argv[1], "--buttons") == 0) {
        print_buttons();
        return 0;
    }
    Session session;
    std::string error;
    if (!read_session_file(argv[1], session, error)) {
        std::fprintf(stderr, "timeline: %s\n", error.c_str());
        return 1;
    }
    print_intervals(session);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
