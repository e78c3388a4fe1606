// The frame's work allocates nothing: 1,000 frames of poll_input,
// compute_panels and draw_panels with the real pictures, and again with the
// platform's frame hooks recording what the frames hold (the desktop's
// replaying a session too), also once a write has failed and the recording
// stopped; every heap allocation of the process counted through a replaced
// malloc. Built twice: with the desktop's platform, and with the console's
// (CONSOLE_PLATFORM), which records into sessions/.

#include "display/display.h"
#include "headless/dummy_screen.h"
#include "input/input.h"
#include "platform/platform.h"
#include "schemes/schemes.h"
#include "session/session.h"
#include "size_limit.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}

namespace {

bool counting;
int allocations;

void count()
{
    if (counting)
        ++allocations;
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    count();
    return __libc_malloc(size);
}
void* calloc(size_t count_, size_t size)
{
    count();
    return __libc_calloc(count_, size);
}
void* realloc(void* block, size_t size)
{
    count();
    return __libc_realloc(block, size);
}
}

namespace {

void push_button(Uint8 type, Uint8 button)
{
    SDL_Event event = {};
    event.jbutton.type = type;
    event.jbutton.button = button;
    SDL_PushEvent(&event);
}

// Rolls round the stick, two neighbouring buttons held at a time.
void roll_round(int frame)
{
    const Uint8 button = static_cast<Uint8>(frame % DIRECTION_COUNT);
    push_button(SDL_JOYBUTTONDOWN, button);
    push_button(SDL_JOYBUTTONUP, static_cast<Uint8>((button + 6) % DIRECTION_COUNT));
}

// The dummy screen with the real pictures, read from data/ in the working
// directory, and a clean state, counting from nothing.
void start_frames(SDL_Surface*& screen)
{
    allocations = 0;
    screen = open_dummy_screen(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    ASSERT_TRUE(load_images(screen));
    clear_stick_state();
    clear_lit_table();
    fill_cell_layout();
}

const int FRAMES = 1001;
const Uint32 FRAME_MS = 17;

// A working directory of this process's own, with the pictures.
std::filesystem::path working_directory(const char* name)
{
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / (name + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::create_directory_symlink(std::filesystem::path(SOURCE_DIR) / "data",
                                              dir / "data");
    chdir(dir.c_str());
    return dir;
}

#ifdef CONSOLE_PLATFORM
#define SUITE NoAllocationOnTheConsole

// The console records each run when sessions/ is there; what it holds comes
// from the stick's events, a roll round it.
std::filesystem::path start_recording_frames(const std::filesystem::path& dir)
{
    std::filesystem::create_directory(dir / "sessions");
    prepare_platform();
    return dir / "sessions" / "0001.txt";
}

void frame_events(int frame)
{
    roll_round(frame);
}
#else
#define SUITE NoAllocation

// The desktop replays a session rolling round the stick, its set changing
// every frame, and records it.
std::filesystem::path start_recording_frames(const std::filesystem::path& dir)
{
    // The platform keeps the command line's words, as main's own live on.
    static std::string replayed, recorded;
    replayed = dir / "replayed.txt";
    recorded = dir / "recorded.txt";
    {
        std::ofstream session(replayed);
        for (int frame = 0; frame < FRAMES; ++frame) {
            const int button = frame % DIRECTION_COUNT;
            char line[SESSION_LINE_SIZE];
            format_session_line(frame * FRAME_MS,
                                (1u << button) | (1u << (button + 1) % DIRECTION_COUNT), line);
            session << line;
        }
    }
    char program[] = "stickscope";
    char record[] = "--record";
    char replay[] = "--replay";
    char* argv[] = {program,
                    record,
                    const_cast<char*>(recorded.c_str()),
                    replay,
                    const_cast<char*>(replayed.c_str()),
                    nullptr};
    take_options(5, argv);
    return recorded;
}

void frame_events(int) {}
#endif

// The frames through the platform's hooks, as the frame loop runs them; the
// first is a warm-up, where SDL may set up its blitters.
void run_recorded_frames(SDL_Surface* screen)
{
    for (int frame = 0; frame < FRAMES; ++frame) {
        frame_events(frame);
        counting = frame > 0;
        frame_begins(5000 + frame * FRAME_MS);
        poll_input();
        compute_panels();
        frame_computed();
        draw_panels(screen);
        counting = false;
    }
}

std::string text_of(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(SUITE, TheCountSeesAllocations)
{
    counting = true;
    void* volatile block = std::malloc(16);
    counting = false;
    std::free(block);
    EXPECT_EQ(allocations, 1);
}

TEST(SUITE, ThousandFramesAllocateNothing)
{
    ASSERT_EQ(chdir(SOURCE_DIR), 0);
    SDL_Surface* screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_frames(screen));
    for (int frame = 0; frame < FRAMES; ++frame) {
        roll_round(frame);
        counting = frame > 0;
        poll_input();
        compute_panels();
        draw_panels(screen);
        counting = false;
    }
    EXPECT_EQ(allocations, 0);
    release_images();
    SDL_Quit();
}

TEST(SUITE, ThousandFramesRecordedAllocateNothing)
{
    const std::filesystem::path dir = working_directory("no_allocation_recorded");
    const std::filesystem::path recorded = start_recording_frames(dir);
    SDL_Surface* screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_frames(screen));
    run_recorded_frames(screen);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(end_platform(), 0);
    release_images();
    SDL_Quit();

    // Every frame changed what was held: a line each, after the header.
    Session session;
    std::string error;
    ASSERT_TRUE(parse_session(text_of(recorded), recorded, session, error)) << error;
    EXPECT_EQ(session.size(), static_cast<size_t>(FRAMES));
    std::filesystem::remove_all(dir);
}

// A file that may not grow past some 200 lines: the write that fails, the
// file cut back and what is said of it allocate nothing either.
TEST(SUITE, ARecordingThatStopsAllocatesNothing)
{
    const std::filesystem::path dir = working_directory("no_allocation_stopped");
    const std::filesystem::path recorded = start_recording_frames(dir);
    SDL_Surface* screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_frames(screen));
    {
        SizeLimit limit(4096);
        run_recorded_frames(screen);
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(end_platform(), 1) << "the recording stopped early";
    release_images();
    SDL_Quit();

    const std::string text = text_of(recorded);
    EXPECT_GT(text.size(), 4096 - SESSION_LINE_SIZE);
    EXPECT_EQ(text.back(), '\n') << "whole lines only";
    std::filesystem::remove_all(dir);
}

} // namespace
