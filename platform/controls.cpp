#include "platform/platform.h"

#include "input/input.h"
#include "rules/stickrules.h"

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

struct HatSwitch {
    Uint8 bit;
    StickButton button;
};

// A hat's four switches, as a four-switch d-pad closes the cardinals.
const HatSwitch HAT_SWITCHES[] = {
    {SDL_HAT_UP, BTN_UP},
    {SDL_HAT_LEFT, BTN_LEFT},
    {SDL_HAT_DOWN, BTN_DOWN},
    {SDL_HAT_RIGHT, BTN_RIGHT},
};
const int HAT_SWITCH_COUNT = sizeof HAT_SWITCHES / sizeof HAT_SWITCHES[0];

const int STICK_X_AXIS = 0;
const int STICK_Y_AXIS = 1;
const int PAD_HAT = 0;

enum JoystickKind { KIND_UNKNOWN, KIND_BUTTONS, KIND_PAD };

JoystickKind joystick_kind = KIND_UNKNOWN;
struct StickPosition {
    int x;
    int y;
};

StickPosition stick_position = {0, 0};
unsigned stick_held = 0;
unsigned hat_held = 0;
// What each ContactSource holds.
unsigned source_held[SOURCE_COUNT];

const int BUTTON_COUNT = BTN_EXIT + 1;

unsigned bit_of(int button)
{
    return 1u << button;
}

bool key_holds(StickButton button)
{
    for (int i = 0; i < BINDING_COUNT; ++i)
        if (key_down[i] && KEY_BINDINGS[i].button == button)
            return true;
    return false;
}

unsigned contacts_held()
{
    unsigned contacts = stick_held | hat_held;
    for (int source = 0; source < SOURCE_COUNT; ++source)
        contacts |= source_held[source];
    return contacts;
}

// Keys, stick, hat and the other sources combine: a button is held while any
// of them holds it.
bool button_held(StickButton button)
{
    return key_holds(button) || (contacts_held() & bit_of(button)) != 0;
}

struct HeldButtons {
    bool of[BUTTON_COUNT];
};

HeldButtons buttons_held()
{
    HeldButtons held;
    for (int button = 0; button < BUTTON_COUNT; ++button)
        held.of[button] = button_held(static_cast<StickButton>(button));
    return held;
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

// Sets a pad's contacts (stick_held or hat_held) to `contacts`. Each button
// whose held state changes becomes one button event: the last the event
// itself, the others queued ahead of it, as their order does not matter.
int change_pad_contacts(SDL_Event* event, unsigned* source, unsigned contacts)
{
    const HeldButtons was = buttons_held();
    *source = contacts;
    int changes = 0;
    for (int button = 0; button < BUTTON_COUNT; ++button) {
        const StickButton stick_button = static_cast<StickButton>(button);
        const bool held = button_held(stick_button);
        if (held == was.of[button])
            continue;
        if (changes++ > 0)
            SDL_PushEvent(event);
        become_button_event(event, held ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP, stick_button);
    }
    return changes > 0;
}

// Joystick 0 is a pad when it has axes or hats; SDL knows once it has opened
// it, which is before its first event. Opening an open joystick only counts
// one more user, which the close takes back.
JoystickKind kind_of_joystick(int index)
{
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (!joystick)
        return KIND_BUTTONS;
    const bool pad = SDL_JoystickNumAxes(joystick) > 0 || SDL_JoystickNumHats(joystick) > 0;
    SDL_JoystickClose(joystick);
    return pad ? KIND_PAD : KIND_BUTTONS;
}

// A pad's stick and first hat close contacts, its buttons press nothing;
// a joystick without axes or hats is the console's kind, its button events
// pass unchanged. Every joystick event names its joystick in the same place.
int translate_joystick(SDL_Event* event)
{
    if (joystick_kind == KIND_UNKNOWN)
        joystick_kind = kind_of_joystick(event->jbutton.which);
    if (joystick_kind == KIND_BUTTONS)
        return 1;
    switch (event->type) {
    case SDL_JOYAXISMOTION:
        if (event->jaxis.axis == STICK_X_AXIS)
            stick_position.x = event->jaxis.value;
        else if (event->jaxis.axis == STICK_Y_AXIS)
            stick_position.y = event->jaxis.value;
        else
            return 0;
        return change_pad_contacts(event, &stick_held,
                                   stick_contacts(stick_position.x, stick_position.y));
    case SDL_JOYHATMOTION:
        if (event->jhat.hat != PAD_HAT)
            return 0;
        return change_pad_contacts(event, &hat_held, hat_contacts(event->jhat.value));
    default:
        return 0;
    }
}

// SDL calls the filter with its own copy of each event, just before it
// queues that copy, so the filter rewrites the copy in place rather than
// pushing an event of its own: SDL_QUIT also arrives from SDL's signal
// handler, where queueing a second event could interrupt SDL's own queueing.
// Joystick events come only from the event polling of the program's own
// thread, where a pad's event that changes several buttons may queue more.
int SDLCALL translate_event(const SDL_Event* queued)
{
    SDL_Event* event = const_cast<SDL_Event*>(queued);
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return translate_key(event);
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        return translate_joystick(event);
    case SDL_QUIT:
        // The window's close button, SIGINT and SIGTERM press the exit button.
        become_button_event(event, SDL_JOYBUTTONDOWN, BTN_EXIT);
        return 1;
    default:
        return 1;
    }
}

} // namespace

// The rules' library has the stick's zones, so that a game plays a pad as
// the program does.
unsigned stick_contacts(int x, int y)
{
    return stickrules_stick_contacts(x, y);
}

unsigned hat_contacts(int hat)
{
    unsigned contacts = 0;
    for (int i = 0; i < HAT_SWITCH_COUNT; ++i)
        if (hat & HAT_SWITCHES[i].bit)
            contacts |= bit_of(HAT_SWITCHES[i].button);
    return contacts;
}

void hold_contacts(ContactSource source, unsigned contacts)
{
    const HeldButtons was = buttons_held();
    source_held[source] = contacts;
    for (int button = 0; button < BUTTON_COUNT; ++button) {
        const StickButton stick_button = static_cast<StickButton>(button);
        const bool held = button_held(stick_button);
        if (held == was.of[button])
            continue;
        SDL_Event event;
        become_button_event(&event, held ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP, stick_button);
        SDL_PushEvent(&event);
    }
}

void start_platform()
{
    SDL_WM_SetCaption("stickscope", "stickscope");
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
