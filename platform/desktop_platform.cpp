#include "platform/platform.h"

#include "input/input.h"
#include "rules/stickrules.h"
#include "session/session.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

const bool JOYSTICK_REQUIRED = false;

namespace {

struct Setting {
    const char* name;
    const char* value;
};

// sdl12-compat (SDL 1.2 over SDL 2) scales the window by these; SDL 1.2
// itself knows neither, and the video mode stays 320x240 on both. The window
// is twice the console's screen, with sharp pixels, unless the user has set
// either variable.
const Setting WINDOW_SCALING[] = {
    {"SDL12COMPAT_WINDOW_SCALING", "2"},
    {"SDL12COMPAT_SCALE_METHOD", "nearest"},
};
const int SETTING_COUNT = sizeof WINDOW_SCALING / sizeof WINDOW_SCALING[0];

// Xlib calls this when the connection to the X server breaks. Its own handler
// exits, and exit runs SDL_Quit, which on SDL 2 then waits forever for its
// window to be unmapped; pressing the exit button instead would present one
// more frame, which on SDL 2 over Mesa can crash. So the program ends here,
// with the status Xlib gives a lost connection. SDL 1.2's own handler, set
// when SDL starts, passes the error on to this one.
int end_on_lost_display(Display* display)
{
    std::fprintf(stderr, "stickscope: lost the X display %s\n", DisplayString(display));
    _exit(EXIT_FAILURE);
}

// A write to a lost X server raises SIGPIPE, whose default would end the
// program before Xlib could report the loss; caught, it lets the write fail
// instead, and Xlib calls end_on_lost_display. Caught rather than ignored, it
// is back to its default in the menu program that the hand-off starts.
void let_writes_fail(int) {}

// ---- The command line ----

enum OptionName { OPTION_RECORD, OPTION_REPLAY, OPTION_HELP, OPTION_VERSION, OPTION_COUNT };

struct Option {
    const char* name;
    const char* argument; // NULL when it takes none
    const char* help;
};

const Option OPTIONS[OPTION_COUNT] = {
    {"--record", "FILE", "write the buttons held, each time they change, to FILE"},
    {"--replay", "FILE", "hold the buttons as the session in FILE held them"},
    {"--help", NULL, "print this and exit"},
    {"--version", NULL, "print the version and exit"},
};

// What --help adds to the usage: where the rest is said.
const char* const MANUAL_PAGE =
    "more in the manual page: `man stickscope`, or `man docs/stickscope.1` in the checkout";

const int USAGE_STATUS = 2;

// The usage line names the options that take a file; then one line each.
void print_usage(std::FILE* out)
{
    std::fputs("usage: stickscope", out);
    for (int i = 0; i < OPTION_COUNT; ++i)
        if (OPTIONS[i].argument)
            std::fprintf(out, " [%s %s]", OPTIONS[i].name, OPTIONS[i].argument);
    std::fputs("\n", out);
    for (int i = 0; i < OPTION_COUNT; ++i) {
        const std::string shown = std::string(OPTIONS[i].name) + (OPTIONS[i].argument ? " " : "") +
                                  (OPTIONS[i].argument ? OPTIONS[i].argument : "");
        std::fprintf(out, "  %-15s %s\n", shown.c_str(), OPTIONS[i].help);
    }
}

void refuse_command_line(const std::string& what)
{
    std::fprintf(stderr, "stickscope: %s\n", what.c_str());
    print_usage(stderr);
    std::exit(USAGE_STATUS);
}

// The option that `argument` names, alone or as "--option=FILE"; -1 for
// none, also for a longer word that merely begins with an option's name.
int option_named(const char* argument)
{
    const size_t length = std::strcspn(argument, "=");
    for (int i = 0; i < OPTION_COUNT; ++i)
        if (std::strlen(OPTIONS[i].name) == length &&
            std::strncmp(argument, OPTIONS[i].name, length) == 0)
            return i;
    return -1;
}

// An argument that stands for an option, not a file: "-x", "--replay". A
// file whose name begins with '-' is given as ./-x, or as --record=-x.
bool is_option_like(const char* argument)
{
    return argument[0] == '-' && argument[1] != '\0';
}

// What the command line gave each option: its file, or "" for one without
// a file; NULL where it was not given.
struct Given {
    const char* of[OPTION_COUNT];
};

Given parse_command_line(int argc, char* argv[])
{
    Given given;
    for (int i = 0; i < OPTION_COUNT; ++i)
        given.of[i] = NULL;
    for (int i = 1; i < argc; ++i) {
        const int option = option_named(argv[i]);
        if (option < 0)
            refuse_command_line(std::string("unknown option '") + argv[i] + "'");
        const std::string name = OPTIONS[option].name;
        if (given.of[option])
            refuse_command_line(name + " given twice");
        const char* const equals = std::strchr(argv[i], '=');
        if (!OPTIONS[option].argument) {
            if (equals)
                refuse_command_line(name + " takes no value");
            given.of[option] = "";
            continue;
        }
        const char* file = equals ? equals + 1 : "";
        if (!equals && i + 1 < argc && !is_option_like(argv[i + 1]))
            file = argv[++i];
        if (!*file)
            refuse_command_line(name + " needs a " + OPTIONS[option].argument);
        given.of[option] = file;
    }
    return given;
}

void fail_before_start(const std::string& what)
{
    std::fprintf(stderr, "stickscope: %s\n", what.c_str());
    std::exit(EXIT_FAILURE);
}

// Whether two paths name one file, however they are spelled: through a
// link, with ./ before it, by another folder on the way.
bool same_file(const char* a, const char* b)
{
    struct stat first;
    struct stat second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// ---- Replaying ----

// The file replayed, as messages name it, until the replay has ended.
const char* replayed_path;

void start_replay(const char* path)
{
    Session session;
    std::string error;
    if (!read_session_file(path, session, error))
        fail_before_start(error);
    replayed_path = path;
    replay_session(session);
}

// Once the replay has played its last line, the keys alone go on: said
// once, unless that line ends the program.
void say_when_replay_ends()
{
    if (!replayed_path || replay_going())
        return;
    const Session& session = replayed_session();
    if (!session.empty() && (session.back().held & (1u << BTN_EXIT)))
        return;
    std::fprintf(stderr, "stickscope: the replay of %s has ended, at %lu ms\n", replayed_path,
                 static_cast<unsigned long>(session.empty() ? 0 : session.back().ms));
    replayed_path = NULL;
}

} // namespace

// The session to replay is read before the file to record is opened, so
// that a refused session leaves that file as it was.
void take_options(int argc, char* argv[])
{
    const Given given = parse_command_line(argc, argv);
    if (given.of[OPTION_HELP]) {
        print_usage(stdout);
        std::printf("%s\n", MANUAL_PAGE);
        std::exit(EXIT_SUCCESS);
    }
    if (given.of[OPTION_VERSION]) {
        std::printf("stickscope %d.%d.%d\n", STICKRULES_VERSION_MAJOR, STICKRULES_VERSION_MINOR,
                    STICKRULES_VERSION_PATCH);
        std::exit(EXIT_SUCCESS);
    }
    const char* const replay = given.of[OPTION_REPLAY];
    const char* const record = given.of[OPTION_RECORD];
    if (replay && record && same_file(replay, record)) {
        std::fprintf(stderr, "stickscope: cannot record into %s: it is the session replayed, %s\n",
                     record, replay);
        std::exit(USAGE_STATUS);
    }
    if (replay)
        start_replay(replay);
    std::string error;
    if (record && !open_recording(recording_file, record, error))
        fail_before_start(error);
}

void prepare_platform()
{
    for (int i = 0; i < SETTING_COUNT; ++i)
        setenv(WINDOW_SCALING[i].name, WINDOW_SCALING[i].value, 0);
    XSetIOErrorHandler(end_on_lost_display);
    std::signal(SIGPIPE, let_writes_fail);
}

// A replayed session is joystick 0: what it holds combines with the keys.
void frame_begins(uint32_t now)
{
    time_recorded_frame(now);
    feed_replay(now);
    say_when_replay_ends();
}
