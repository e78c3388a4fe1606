#include "platform/platform.h"

#include "input/input.h"
#include "session/session.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

enum OptionName { OPTION_RECORD, OPTION_REPLAY, OPTION_HELP, OPTION_COUNT };

struct Option {
    const char* name;
    const char* argument; // NULL when it takes none
    const char* help;
};

const Option OPTIONS[OPTION_COUNT] = {
    {"--record", "FILE", "write the buttons held, each time they change, to FILE"},
    {"--replay", "FILE", "hold the buttons as the session in FILE held them"},
    {"--help", NULL, "print this and exit"},
};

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

int option_named(const char* name)
{
    for (int i = 0; i < OPTION_COUNT; ++i)
        if (std::strcmp(name, OPTIONS[i].name) == 0)
            return i;
    return -1;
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
        if (given.of[option])
            refuse_command_line(std::string(argv[i]) + " given twice");
        given.of[option] = "";
        if (!OPTIONS[option].argument)
            continue;
        if (i + 1 == argc)
            refuse_command_line(std::string(argv[i]) + " needs a " + OPTIONS[option].argument);
        given.of[option] = argv[++i];
    }
    return given;
}

void fail_before_start(const std::string& what)
{
    std::fprintf(stderr, "stickscope: %s\n", what.c_str());
    std::exit(EXIT_FAILURE);
}

// ---- Recording and replaying ----

// The file being recorded, until the exit button ends the program; its
// stream buffered in a buffer of its own, so that a frame's write allocates
// nothing, and flushed at each line, so that a program killed between
// frames leaves every line it wrote.
std::FILE* record_file;
const char* record_path;
char record_buffer[BUFSIZ];
SessionRecorder recorder;

// Opened close-on-exec, so that the menu the program hands off to never
// inherits it.
const char* const RECORD_MODE = "we";

bool write_record_line(const char* line, size_t length)
{
    return std::fwrite(line, 1, length, record_file) == length && std::fflush(record_file) == 0;
}

void stop_recording()
{
    std::fclose(record_file);
    record_file = NULL;
}

void start_record_file(const char* path)
{
    record_file = std::fopen(path, RECORD_MODE);
    if (!record_file)
        fail_before_start(std::string("cannot create ") + path + ": " + std::strerror(errno));
    record_path = path;
    std::setvbuf(record_file, record_buffer, _IOFBF, sizeof record_buffer);
    const std::string header = std::string(SESSION_HEADER) + "\n";
    if (!write_record_line(header.c_str(), header.size()))
        fail_before_start(std::string("cannot write ") + path + ": " + std::strerror(errno));
    start_recording(recorder);
}

// A write that fails in the middle (a full disk) ends the recording, not
// the program.
void record_held(uint32_t now)
{
    char line[SESSION_LINE_SIZE];
    if (!record_frame(recorder, now, held_buttons(), line))
        return;
    if (write_record_line(line, std::strlen(line)))
        return;
    std::fprintf(stderr, "stickscope: cannot write %s: %s\n", record_path, std::strerror(errno));
    stop_recording();
}

Session replayed;
bool replaying;
SessionPlayer player;

void start_replay(const char* path)
{
    std::string error;
    if (!read_session_file(path, replayed, error))
        fail_before_start(error);
    replaying = true;
    start_playing(player, replayed);
}

// The clock reading of the frame in progress.
uint32_t frame_now;

} // namespace

// The session to replay is read before the file to record is created, so
// that a refused session leaves that file as it was.
void take_options(int argc, char* argv[])
{
    const Given given = parse_command_line(argc, argv);
    if (given.of[OPTION_HELP]) {
        print_usage(stdout);
        std::exit(EXIT_SUCCESS);
    }
    if (given.of[OPTION_REPLAY])
        start_replay(given.of[OPTION_REPLAY]);
    if (given.of[OPTION_RECORD])
        start_record_file(given.of[OPTION_RECORD]);
}

void prepare_platform()
{
    for (int i = 0; i < SETTING_COUNT; ++i)
        setenv(WINDOW_SCALING[i].name, WINDOW_SCALING[i].value, 0);
    XSetIOErrorHandler(end_on_lost_display);
    std::signal(SIGPIPE, let_writes_fail);
}

void start_platform()
{
    SDL_WM_SetCaption("stickscope", "stickscope");
    start_controls();
}

// A replayed session is joystick 0: what it holds combines with the keys.
void frame_begins(uint32_t now)
{
    frame_now = now;
    if (replaying)
        hold_contacts(SOURCE_REPLAY, play_frame(player, now));
}

// The frame that latches the exit button is the last: the file is closed
// there, before the hand-off.
void frame_computed()
{
    if (!record_file)
        return;
    record_held(frame_now);
    if (record_file && stick_state.quit_requested)
        stop_recording();
}
