// The whole program, main included, run once on SDL's dummy video driver
// with the console's platform. The linker's --wrap routes the program's calls
// to SDL and the C library through the __wrap_ functions below: they record
// each call, play a clock that moves one millisecond a reading and five a
// present, deliver the stick's button events frame by frame, stand in for
// joystick 0, and keep the hand-off from replacing the test.

#include "display/display.h"
#include "input/input.h"
#include "schemes/schemes.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

int program_main(int argc, char* argv[]);

extern "C" int __real_chdir(const char* path);

namespace {

const Uint32 PRESENT_MS = 5;
// Guards against a loop that never presents or never ends.
const int MAX_READINGS_PER_FRAME = 10000;
const size_t MAX_FRAMES = 100;

// The stick's events, each delivered by the first poll of its frame
// (frames counted from 1).
struct ScriptedEvent {
    int frame;
    Uint8 button;
};
const int EXIT_FRAME = 5;
const ScriptedEvent PRESSES[] = {{2, BTN_UP}, {EXIT_FRAME, BTN_EXIT}};
const size_t PRESS_COUNT = sizeof PRESSES / sizeof PRESSES[0];

struct Present {
    Uint32 finished; // the clock once it was done
    bool cells_lit;
};

// What the program did, as the wrappers saw it.
struct ProgramRun {
    std::string error;
    std::vector<std::string> calls;   // start-up's calls to SDL and atexit, in order
    std::vector<Uint32> frame_starts; // the clock reading that let each frame run
    std::vector<Present> presents;
    std::set<SDL_Surface*> freed;
    SDL_Surface* pictures[2] = {nullptr, nullptr}; // as loaded: background, marker
    bool joystick_closed = false;
    int hand_offs = 0;
    std::vector<std::string> held_at_hand_off; // what was not yet released
};

ProgramRun run;
bool recording;
Uint32 clock_ms = 1000;
Uint32 last_reading;
int readings_since_present;
size_t next_press;
char joystick_stand_in;
SDL_Joystick* const JOYSTICK = reinterpret_cast<SDL_Joystick*>(&joystick_stand_in);

struct Flag {
    Uint32 bit;
    const char* name;
};

const Flag INIT_FLAGS[] = {
    {SDL_INIT_TIMER, "TIMER"},
    {SDL_INIT_AUDIO, "AUDIO"},
    {SDL_INIT_VIDEO, "VIDEO"},
    {SDL_INIT_CDROM, "CDROM"},
    {SDL_INIT_JOYSTICK, "JOYSTICK"},
    {SDL_INIT_NOPARACHUTE, "NOPARACHUTE"},
    {SDL_INIT_EVENTTHREAD, "EVENTTHREAD"},
};
const Flag VIDEO_FLAGS[] = {
    {SDL_HWSURFACE, "HWSURFACE"}, {SDL_ASYNCBLIT, "ASYNCBLIT"}, {SDL_ANYFORMAT, "ANYFORMAT"},
    {SDL_HWPALETTE, "HWPALETTE"}, {SDL_DOUBLEBUF, "DOUBLEBUF"}, {SDL_FULLSCREEN, "FULLSCREEN"},
    {SDL_OPENGL, "OPENGL"},       {SDL_RESIZABLE, "RESIZABLE"}, {SDL_NOFRAME, "NOFRAME"},
};

// `flags` by name, joined by |: "0" for none.
template <size_t N> std::string flag_names(Uint32 flags, const Flag (&names)[N])
{
    std::string words;
    for (const Flag& flag : names)
        if (flags & flag.bit) {
            words += (words.empty() ? "" : "|") + std::string(flag.name);
            flags &= ~flag.bit;
        }
    if (flags)
        words += (words.empty() ? "" : "|") + std::to_string(flags);
    return words.empty() ? "0" : words;
}

std::string toggle_name(int toggle)
{
    switch (toggle) {
    case SDL_DISABLE:
        return "SDL_DISABLE";
    case SDL_ENABLE:
        return "SDL_ENABLE";
    case SDL_QUERY:
        return "SDL_QUERY";
    default:
        return std::to_string(toggle);
    }
}

size_t current_frame()
{
    return run.presents.size() + 1;
}

const ProgramRun& program_run()
{
    static bool ran = false;
    if (ran)
        return run;
    ran = true;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The pictures are read from data/, relative to the working directory.
    if (__real_chdir(SOURCE_DIR) != 0) {
        run.error = "cannot enter " + std::string(SOURCE_DIR);
        return run;
    }
    // The console takes no options: what the desktop program would take for
    // its help, or a file to write, changes nothing here.
    char name[] = "stickscope";
    char help[] = "--help";
    char record[] = "--record";
    char file[] = "/no/such/folder/session.txt";
    char* argv[] = {name, help, record, file, nullptr};
    recording = true;
    try {
        program_main(4, argv);
    } catch (const std::exception& failure) {
        run.error = failure.what();
    }
    recording = false;
    SDL_Quit();
    return run;
}

} // namespace

extern "C" {

int __real_atexit(void (*function)());
int __wrap_atexit(void (*function)())
{
    if (recording)
        run.calls.push_back(function == SDL_Quit ? "atexit(SDL_Quit)" : "atexit(another)");
    return __real_atexit(function);
}

int __real_SDL_Init(Uint32 flags);
int __wrap_SDL_Init(Uint32 flags)
{
    run.calls.push_back("SDL_Init(" + flag_names(flags, INIT_FLAGS) + ")");
    return __real_SDL_Init(flags);
}

int __real_SDL_ShowCursor(int toggle);
int __wrap_SDL_ShowCursor(int toggle)
{
    run.calls.push_back("SDL_ShowCursor(" + toggle_name(toggle) + ")");
    return __real_SDL_ShowCursor(toggle);
}

SDL_Surface* __real_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
SDL_Surface* __wrap_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    run.calls.push_back("SDL_SetVideoMode(" + std::to_string(width) + ", " +
                        std::to_string(height) + ", " + std::to_string(bpp) + ", " +
                        flag_names(flags, VIDEO_FLAGS) + ")");
    return __real_SDL_SetVideoMode(width, height, bpp, flags);
}

SDL_Joystick* __wrap_SDL_JoystickOpen(int index)
{
    run.calls.push_back("SDL_JoystickOpen(" + std::to_string(index) + ")");
    return index == 0 ? JOYSTICK : nullptr;
}

void __real_SDL_JoystickClose(SDL_Joystick* joystick);
void __wrap_SDL_JoystickClose(SDL_Joystick* joystick)
{
    if (joystick == JOYSTICK)
        run.joystick_closed = true;
    else
        __real_SDL_JoystickClose(joystick);
}

Uint32 __wrap_SDL_GetTicks()
{
    if (++readings_since_present > MAX_READINGS_PER_FRAME)
        throw std::runtime_error("the clock was read " + std::to_string(MAX_READINGS_PER_FRAME) +
                                 " times after present " + std::to_string(run.presents.size()) +
                                 " without a frame");
    last_reading = clock_ms++;
    return last_reading;
}

int __wrap_SDL_PollEvent(SDL_Event* event)
{
    while (run.frame_starts.size() < current_frame())
        run.frame_starts.push_back(last_reading);
    if (next_press == PRESS_COUNT || PRESSES[next_press].frame > int(current_frame()))
        return 0;
    *event = SDL_Event();
    event->jbutton.type = SDL_JOYBUTTONDOWN;
    event->jbutton.which = 0;
    event->jbutton.button = PRESSES[next_press++].button;
    event->jbutton.state = SDL_PRESSED;
    return 1;
}

int __real_SDL_Flip(SDL_Surface* screen);
int __wrap_SDL_Flip(SDL_Surface* screen)
{
    const int result = __real_SDL_Flip(screen);
    clock_ms += PRESENT_MS;
    bool lit = false;
    for (int row = 0; row < LIT_ROWS; ++row)
        for (int panel = 0; panel < PANEL_COUNT; ++panel)
            lit = lit || lit_table[row][panel] != 0;
    run.presents.push_back(Present{clock_ms, lit});
    run.pictures[0] = background;
    run.pictures[1] = marker;
    readings_since_present = 0;
    if (run.presents.size() > MAX_FRAMES)
        throw std::runtime_error(std::to_string(MAX_FRAMES) + " frames without an end");
    return result;
}

void __real_SDL_FreeSurface(SDL_Surface* surface);
void __wrap_SDL_FreeSurface(SDL_Surface* surface)
{
    run.freed.insert(surface);
    __real_SDL_FreeSurface(surface);
}

int __wrap_chdir(const char*)
{
    return 0;
}

int __wrap_execl(const char*, const char*, ...)
{
    ++run.hand_offs;
    const char* const names[] = {"the background", "the marker"};
    for (int i = 0; i < 2; ++i)
        if (!run.pictures[i] || !run.freed.count(run.pictures[i]))
            run.held_at_hand_off.push_back(names[i]);
    if (!run.joystick_closed)
        run.held_at_hand_off.push_back("joystick 0");
    errno = ENOENT;
    return -1;
}

} // extern "C"

namespace {

TEST(Program, StartsSdlAsTheConsoleNeedsIt)
{
    const ProgramRun& r = program_run();
    // Registered first: a failed start-up or hand-off still shuts SDL down.
    // Joysticks, for joystick 0; no cursor over the screen; a plain software
    // surface, drawn off screen and flipped, whatever the video driver.
    const std::vector<std::string> expected = {
        "atexit(SDL_Quit)",
        "SDL_Init(VIDEO|JOYSTICK)",
        "SDL_ShowCursor(SDL_DISABLE)",
        "SDL_SetVideoMode(320, 240, 16, 0)",
        "SDL_JoystickOpen(0)",
    };
    EXPECT_EQ(r.calls, expected);
}

TEST(Program, AFrameStartsSixteenMillisecondsAfterThePreviousPresentFinished)
{
    const ProgramRun& r = program_run();
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.frame_starts.size(), r.presents.size());
    // Milliseconds from the end of each present to the reading that let the
    // next frame run: the first reading more than 15 ms later, the clock
    // moving 1 ms a reading.
    std::vector<Uint32> gaps;
    for (size_t frame = 1; frame < r.presents.size(); ++frame)
        gaps.push_back(r.frame_starts[frame] - r.presents[frame - 1].finished);
    EXPECT_EQ(gaps, std::vector<Uint32>(gaps.size(), 16));
}

TEST(Program, EachPresentShowsWhatItsFramePolledAndTheFrameThatSeesExitIsTheLast)
{
    const ProgramRun& r = program_run();
    ASSERT_EQ(r.error, "");
    // Up goes down in frame 2, the exit button in frame 5.
    std::vector<bool> lit;
    for (const Present& present : r.presents)
        lit.push_back(present.cells_lit);
    EXPECT_EQ(lit, (std::vector<bool>{false, true, true, true, true}));
    EXPECT_EQ(r.presents.size(), size_t(EXIT_FRAME));
}

TEST(Program, PicturesFreedAndJoystickClosedBeforeTheHandOff)
{
    const ProgramRun& r = program_run();
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.hand_offs, 1);
    EXPECT_EQ(r.held_at_hand_off, std::vector<std::string>{}) << "still held at the hand-off";
}

} // namespace
