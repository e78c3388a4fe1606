// The frame's work allocates nothing: 1,000 frames of poll_input,
// compute_panels and draw_panels with the real pictures, and again with the
// desktop's frame hooks replaying one session and recording another, with
// every heap allocation of the process counted through a replaced malloc.

#include "display/display.h"
#include "dummy_screen.h"
#include "input/input.h"
#include "platform/platform.h"
#include "schemes/schemes.h"
#include "session/session.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// The dummy screen with the real pictures, and a clean state, counting
// from nothing.
void start_frames(SDL_Surface*& screen)
{
    allocations = 0;
    screen = open_dummy_screen(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    ASSERT_EQ(chdir(SOURCE_DIR), 0);
    ASSERT_TRUE(load_images(screen));
    clear_stick_state();
    clear_lit_table();
    fill_cell_layout();
}

TEST(NoAllocation, TheCountSeesAllocations)
{
    counting = true;
    void* volatile block = std::malloc(16);
    counting = false;
    std::free(block);
    EXPECT_EQ(allocations, 1);
}

TEST(NoAllocation, ThousandFramesAllocateNothing)
{
    SDL_Surface* screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_frames(screen));

    for (int frame = 0; frame < 1001; ++frame) {
        // Roll round the stick, two neighbouring buttons held at a time.
        const Uint8 button = static_cast<Uint8>(frame % DIRECTION_COUNT);
        push_button(SDL_JOYBUTTONDOWN, button);
        push_button(SDL_JOYBUTTONUP, static_cast<Uint8>((button + 6) % DIRECTION_COUNT));
        // The first frame is a warm-up: SDL may set up its blitters there.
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

TEST(NoAllocation, ThousandFramesReplayedAndRecordedAllocateNothing)
{
    // A session rolling round the stick, its set changing every frame.
    const std::string dir = testing::TempDir();
    const std::string replayed = dir + "no_allocation_replayed.txt";
    const std::string recorded = dir + "no_allocation_recorded.txt";
    const int frames = 1001;
    const Uint32 frame_ms = 17;
    {
        std::ofstream session(replayed);
        for (int frame = 0; frame < frames; ++frame) {
            const int button = frame % DIRECTION_COUNT;
            char line[SESSION_LINE_SIZE];
            format_session_line(frame * frame_ms,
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

    SDL_Surface* screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_frames(screen));
    for (int frame = 0; frame < frames; ++frame) {
        counting = frame > 0;
        frame_begins(5000 + frame * frame_ms);
        poll_input();
        compute_panels();
        frame_computed();
        draw_panels(screen);
        counting = false;
    }
    EXPECT_EQ(allocations, 0);
    release_images();
    SDL_Quit();

    // Every frame was replayed and recorded: a line each, after the header.
    std::ifstream file(recorded);
    std::stringstream text;
    text << file.rdbuf();
    Session session;
    std::string error;
    ASSERT_TRUE(parse_session(text.str(), recorded, session, error)) << error;
    EXPECT_EQ(session.size(), static_cast<size_t>(frames));
    std::remove(replayed.c_str());
    std::remove(recorded.c_str());
}

} // namespace
