/* SDL 1.2's clock in a web browser, where the page's one thread must return
 * to the browser for anything to happen: a program that spins on
 * SDL_GetTicks between frames never would. So the clock yields (through
 * emscripten's Asyncify) whenever it is read twice with no frame shown in
 * between: the first such reading after a frame waits for the browser's
 * next animation frame, each later one on a timer until the clock has moved
 * on from the reading before it, or until the next animation frame if that
 * comes first (a busy browser may run timers late, never a refresh). The
 * first timer after a refresh waits, if longer, until a millisecond before
 * the soonest that a frame has come after the reading that ended the one
 * before, as a program that paces its frames by the clock waits as long
 * each time. A frame is thus drawn at most once a display refresh, and not
 * at all while the page is hidden, and a wait between frames costs the
 * browser a task or two. */

#include "SDL_config.h"

#include "SDL_timer.h"
#include "SDL_timer_c.h"
#include "SDL_systimer.h"

#include "SDL_web.h"

#include <emscripten.h>
#include <math.h>

static double start_ms;
static int frame_shown;
static int readings_without_frame;
static Uint32 last_reading;
static Uint32 frame_end;	/* the first reading after the last frame was shown */
static Uint32 shortest_gap = (Uint32)-1;	/* the soonest a frame has come after it */

EM_ASYNC_JS(void, web_wait_for_animation_frame, (), {
	await new Promise(function(resolve) { requestAnimationFrame(function() { resolve(); }); });
});

/* A timer waits whole milliseconds, at least as many as asked for. */
EM_ASYNC_JS(void, web_sleep, (Uint32 ms), {
	await new Promise(function(resolve) { setTimeout(resolve, ms); });
});

EM_ASYNC_JS(void, web_sleep_within_refresh, (Uint32 ms), {
	await new Promise(function(resolve) {
		var timer, refresh;
		timer = setTimeout(function() {
			cancelAnimationFrame(refresh);
			resolve();
		}, ms);
		refresh = requestAnimationFrame(function() {
			clearTimeout(timer);
			resolve();
		});
	});
});

void WEB_FrameShown(void)
{
	const Uint32 gap = last_reading - frame_end;
	if (gap < shortest_gap)
		shortest_gap = gap;
	frame_shown = 1;
}

static void wait_for_next_tick(int first)
{
	double until = last_reading + 1;
	double left;
	if (first && shortest_gap != (Uint32)-1 && frame_end + (double)shortest_gap - 1 > until)
		until = frame_end + (double)shortest_gap - 1;
	left = start_ms + until - emscripten_get_now();
	if (left > 0)
		web_sleep_within_refresh((Uint32)ceil(left));
}

void SDL_StartTicks(void)
{
	start_ms = emscripten_get_now();
}

Uint32 SDL_GetTicks(void)
{
	const int shown = frame_shown;
	if (shown) {
		frame_shown = 0;
		readings_without_frame = 0;
	} else if (readings_without_frame++ == 0) {
		web_wait_for_animation_frame();
	} else {
		wait_for_next_tick(readings_without_frame == 2);
	}
	last_reading = (Uint32)(emscripten_get_now() - start_ms);
	if (shown)
		frame_end = last_reading;
	return last_reading;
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
