// The frame's work allocates nothing: 1,000 frames of poll_input,
// compute_panels and draw_panels with the real pictures, with every heap
// allocation of the process counted through a replaced malloc.

#include "display/display.h"
#include "dummy_screen.h"
#include "input/input.h"
#include "schemes/schemes.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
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
    allocations = 0;
    SDL_Surface* screen = open_dummy_screen(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    ASSERT_EQ(chdir(SOURCE_DIR), 0);
    ASSERT_TRUE(load_images(screen));
    clear_stick_state();
    clear_lit_table();
    fill_cell_layout();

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

} // namespace
