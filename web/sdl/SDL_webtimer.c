/* SDL 1.2's clock in a web browser, where the page's one thread must return
 * to the browser for anything to happen: a program that spins on
 * SDL_GetTicks between frames never would. So the clock yields (through
 * emscripten's Asyncify) whenever it is read twice with no frame shown in
 * between: the first such reading after a frame waits for the browser's
 * next animation frame, later ones about a millisecond. A frame is thus
 * drawn at most once a display refresh, and not at all while the page is
 * hidden. */

#include "SDL_config.h"

#include "SDL_timer.h"
#include "SDL_timer_c.h"
#include "SDL_systimer.h"

#include "SDL_web.h"

#include <emscripten.h>

static double start_ms;
static int frame_shown;
static int readings_without_frame;

EM_ASYNC_JS(void, web_wait_for_animation_frame, (), {
	await new Promise(function(resolve) { requestAnimationFrame(function() { resolve(); }); });
});

/* Chromium rounds a timer set from a timer up to 4 ms; messages pass at once. */
EM_ASYNC_JS(void, web_wait_a_millisecond, (), {
	var until = performance.now() + 1;
	await new Promise(function(resolve) {
		var channel = new MessageChannel();
		channel.port1.onmessage = function() {
			if (performance.now() >= until)
				resolve();
			else
				channel.port2.postMessage(0);
		};
		channel.port2.postMessage(0);
	});
});

EM_ASYNC_JS(void, web_sleep, (Uint32 ms), {
	await new Promise(function(resolve) { setTimeout(resolve, ms); });
});

void WEB_FrameShown(void)
{
	frame_shown = 1;
}

void SDL_StartTicks(void)
{
	start_ms = emscripten_get_now();
}

Uint32 SDL_GetTicks(void)
{
	if (frame_shown) {
		frame_shown = 0;
		readings_without_frame = 0;
	} else if (readings_without_frame++ == 0) {
		web_wait_for_animation_frame();
	} else {
		web_wait_a_millisecond();
	}
	return (Uint32)(emscripten_get_now() - start_ms);
}

void SDL_Delay(Uint32 ms)
{
	web_sleep(ms);
}

/* SDL's timers need a thread or a signal, which a page has neither of. */
int SDL_SYS_TimerInit(void)
{
	return 0;
}

void SDL_SYS_TimerQuit(void)
{
}

int SDL_SYS_StartTimer(void)
{
	SDL_SetError("timers are not supported in the browser");
	return -1;
}

void SDL_SYS_StopTimer(void)
{
}
