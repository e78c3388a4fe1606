/*
 * Feeds SDL button events into stick_state.
 */
#include "input/input.h"

#include <SDL.h>

void poll_input()
{
    SDL_Event event;
    // A press and release within one drain leave the button unheld.
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_JOYBUTTONDOWN)
            press_button(event.jbutton.button);
        else if (event.type == SDL_JOYBUTTONUP)
            release_button(event.jbutton.button);
    }
}
