#include "platform/platform.h"

#include "input/input.h"

#include <SDL.h>

namespace {

struct KeyBinding {
    SDLKey key;
    StickButton button;
};

// The letters around S, the numeric keypad (SDL reports its keys alike with
// Num Lock on or off), the arrow keys, and Escape for the exit button.
const KeyBinding KEY_BINDINGS[] = {
    {SDLK_w, BTN_UP},         {SDLK_q, BTN_UP_LEFT},      {SDLK_a, BTN_LEFT},
    {SDLK_z, BTN_DOWN_LEFT},  {SDLK_x, BTN_DOWN},         {SDLK_c, BTN_DOWN_RIGHT},
    {SDLK_d, BTN_RIGHT},      {SDLK_e, BTN_UP_RIGHT},     {SDLK_KP8, BTN_UP},
    {SDLK_KP7, BTN_UP_LEFT},  {SDLK_KP4, BTN_LEFT},       {SDLK_KP1, BTN_DOWN_LEFT},
    {SDLK_KP2, BTN_DOWN},     {SDLK_KP3, BTN_DOWN_RIGHT}, {SDLK_KP6, BTN_RIGHT},
    {SDLK_KP9, BTN_UP_RIGHT}, {SDLK_UP, BTN_UP},          {SDLK_LEFT, BTN_LEFT},
    {SDLK_DOWN, BTN_DOWN},    {SDLK_RIGHT, BTN_RIGHT},    {SDLK_ESCAPE, BTN_EXIT},
};
const int BINDING_COUNT = sizeof KEY_BINDINGS / sizeof KEY_BINDINGS[0];

bool key_down[BINDING_COUNT];

int binding_of(SDLKey key)
{
    for (int i = 0; i < BINDING_COUNT; ++i)
        if (KEY_BINDINGS[i].key == key)
            return i;
    return -1;
}

bool button_held(StickButton button)
{
    for (int i = 0; i < BINDING_COUNT; ++i)
        if (key_down[i] && KEY_BINDINGS[i].button == button)
            return true;
    return false;
}

void become_button_event(SDL_Event* event, Uint8 type, StickButton button)
{
    event->jbutton.type = type;
    event->jbutton.which = 0;
    event->jbutton.button = static_cast<Uint8>(button);
    event->jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
}

// A button is pressed by the first of its keys to go down and released by
// the last to come up; every other key event is dropped.
int translate_key(SDL_Event* event)
{
    const int binding = binding_of(event->key.keysym.sym);
    if (binding < 0)
        return 0;
    const bool down = event->type == SDL_KEYDOWN;
    if (key_down[binding] == down)
        return 0;
    const StickButton button = KEY_BINDINGS[binding].button;
    const bool was_held = button_held(button);
    key_down[binding] = down;
    if (button_held(button) == was_held)
        return 0;
    become_button_event(event, down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP, button);
    return 1;
}

// SDL calls the filter with its own copy of each event, just before it
// queues that copy, so the filter rewrites the copy in place rather than
// pushing an event of its own: SDL_QUIT also arrives from SDL's signal
// handler, where queueing a second event could interrupt SDL's own queueing.
int SDLCALL translate_event(const SDL_Event* queued)
{
    SDL_Event* event = const_cast<SDL_Event*>(queued);
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return translate_key(event);
    case SDL_QUIT:
        // The window's close button, SIGINT and SIGTERM press the exit button.
        become_button_event(event, SDL_JOYBUTTONDOWN, BTN_EXIT);
        return 1;
    default:
        return 1;
    }
}

} // namespace

void start_controls()
{
    // A signal that came while SDL was starting left a plain SDL_QUIT in the
    // queue, which setting the filter discards with every pending event; it
    // presses the exit button all the same.
    SDL_Event quit;
    const bool quit_pending = SDL_PeepEvents(&quit, 1, SDL_PEEKEVENT, SDL_QUITMASK) > 0;
    SDL_SetEventFilter(translate_event);
    if (quit_pending) {
        become_button_event(&quit, SDL_JOYBUTTONDOWN, BTN_EXIT);
        SDL_PushEvent(&quit);
    }
}
