/* SDL 1.2's joystick driver in a web browser: joystick 0 is the first pad
 * that the Gamepad API lists, with its first two axes and one hat. For a pad
 * in the browser's standard mapping the hat is its d-pad, buttons 12 to 15
 * (up, down, left, right), and its other buttons keep their numbers; other
 * pads give their axes only, since their buttons could be anything.
 * Browsers list a pad only once one of its buttons has been pressed, so
 * joystick 0 is there from the start, centred and released while no pad is
 * listed. */

#include "SDL_config.h"

#include "SDL_events.h"
#include "SDL_joystick.h"
#include "SDL_sysjoystick.h"
#include "SDL_joystick_c.h"

#include <emscripten.h>

#define AXES 2
#define BUTTONS 17
#define FIRST_DPAD_BUTTON 12
#define DPAD_BUTTONS 4

/* The hat's bit for each d-pad button, in the standard mapping's order. */
static const Uint8 DPAD_HAT_BITS[DPAD_BUTTONS] = {SDL_HAT_UP, SDL_HAT_DOWN, SDL_HAT_LEFT,
						  SDL_HAT_RIGHT};

/* Fills axes and buttons (0 or 1) from the first listed pad, or with the
 * centre and nothing pressed. */
EM_JS(void, web_read_pad, (Sint16 *axes, Uint8 *buttons, int naxes, int nbuttons), {
	var pads = navigator.getGamepads ? navigator.getGamepads() : [];
	var pad = null;
	for (var i = 0; i < pads.length && !pad; ++i)
		if (pads[i] && pads[i].connected)
			pad = pads[i];
	for (var a = 0; a < naxes; ++a) {
		var value = pad && a < pad.axes.length ? Math.round(pad.axes[a] * 32767) : 0;
		HEAP16[(axes >> 1) + a] = Math.max(-32768, Math.min(32767, value));
	}
	var standard = pad && pad.mapping === "standard";
	for (var b = 0; b < nbuttons; ++b)
		HEAPU8[buttons + b] = standard && b < pad.buttons.length && pad.buttons[b].pressed ? 1 : 0;
});

static Sint16 read_axes[AXES];
static Uint8 read_buttons[BUTTONS];

int SDL_SYS_JoystickInit(void)
{
	return 1;
}

const char *SDL_SYS_JoystickName(int index)
{
	return "Gamepad API pad";
}

int SDL_SYS_JoystickOpen(SDL_Joystick *joystick)
{
	joystick->naxes = AXES;
	joystick->nhats = 1;
	joystick->nballs = 0;
	joystick->nbuttons = BUTTONS;
	return 0;
}

static int is_dpad(int button)
{
	return button >= FIRST_DPAD_BUTTON && button < FIRST_DPAD_BUTTON + DPAD_BUTTONS;
}

void SDL_SYS_JoystickUpdate(SDL_Joystick *joystick)
{
	int i;
	Uint8 hat = SDL_HAT_CENTERED;
	web_read_pad(read_axes, read_buttons, AXES, BUTTONS);
	for (i = 0; i < AXES; ++i)
		if (read_axes[i] != joystick->axes[i])
			SDL_PrivateJoystickAxis(joystick, (Uint8)i, read_axes[i]);
	for (i = 0; i < BUTTONS; ++i) {
		if (is_dpad(i)) {
			if (read_buttons[i])
				hat |= DPAD_HAT_BITS[i - FIRST_DPAD_BUTTON];
		} else if (read_buttons[i] != joystick->buttons[i]) {
			SDL_PrivateJoystickButton(joystick, (Uint8)i,
						  read_buttons[i] ? SDL_PRESSED : SDL_RELEASED);
		}
	}
	if (hat != joystick->hats[0])
		SDL_PrivateJoystickHat(joystick, 0, hat);
}

void SDL_SYS_JoystickClose(SDL_Joystick *joystick)
{
}

void SDL_SYS_JoystickQuit(void)
{
}
