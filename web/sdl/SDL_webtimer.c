/* SDL 1.2's clock in a web browser, where the page's one thread must return
 * to the browser for anything to happen: a program that spins on
 * SDL_GetTicks between frames never would. So the clock yields (through
 * emscripten's Asyncify) whenever it is read twice with no frame shown in
 * between and the clock has not moved on since the reading before.
 *
 * For a second after a frame changed the screen, frames keep in step with
 * the display's refreshes: the first such reading after a frame waits for
 * the browser's next refresh, so that a frame is drawn at most once a
 * refresh and each is seen; a later one on a timer, or until the next
 * refresh if that comes first. Otherwise no refresh is asked for, since a
 * page that asks for every one costs the browser more than the program
 * does: each reading waits on a timer alone.
 *
 * Each timer waits until the clock has moved on, the first after a frame
 * until the next is expected: as soon after the reading that ended the
 * frame before as one has yet come, as a program that paces its frames by
 * the clock waits as long each time. Once a reading a millisecond sooner
 * has been seen to bring no frame, that is the one timer a frame; until
 * then, and in step with the refreshes, the first timer ends a millisecond
 * sooner. While the page is hidden a wait lasts until it is shown again, so
 * that nothing is drawn then. */

#include "SDL_config.h"

#include "SDL_timer.h"
#include "SDL_timer_c.h"
#include "SDL_systimer.h"

#include "SDL_web.h"

#include <emscripten.h>
#include <math.h>

/* How long after the screen last changed frames keep in step with the
 * display's refreshes. */
#define IN_STEP_MS 1000

/* What web_wait is given to wait for the next refresh alone. */
#define NO_TIMER (-1)

static double start_ms;
static int frame_shown;
static int screen_changed;	/* by the frame just shown */
static int readings_without_frame;
static int timer_set;		/* since the last frame was shown */
static Uint32 last_reading;
static int frame_ended;		/* whether a frame has been shown yet */
static Uint32 frame_end;	/* the first reading after the last frame was shown */
static int change_ended;	/* whether a frame has changed the screen yet */
static Uint32 change_end;	/* frame_end of the last frame that changed the screen */
static Uint32 soonest_frame = (Uint32)-1;	/* the soonest after frame_end that a frame has come */
static Uint32 latest_without_frame;	/* the latest after it that a reading brought none */

/* Waits ms milliseconds on a timer (NO_TIMER: none), or until the next
 * display refresh if refresh is set and that comes first; then, while the
 * page is hidden, until it is shown. A timer waits whole milliseconds, at
 * least as many as asked for. Browsers stretch a timer of under 4 ms to 4
 * when it is set from a timer's task five deep, as a chain of waits on
 * timers alone would be: there such a timer is set from a task of its own,
 * a message the page posts to itself (a refresh's task starts the chain
 * anew). */
EM_ASYNC_JS(void, web_wait, (int ms, int refresh), {
	var clock = Module["webClock"];
	if (!clock) {
		clock = Module["webClock"] = { channel: new MessageChannel(), wait: 0, woken: null };
		clock.channel.port1.onmessage = function(event) {
			if (event.data === clock.wait) clock.woken();
		};
	}
	await new Promise(function(resolve) {
		var timer = 0, frame = 0;
		var wait = ++clock.wait;
		function done() {
			clearTimeout(timer);
			cancelAnimationFrame(frame);
			if (wait === clock.wait) ++clock.wait;
			resolve();
		}
		if (refresh) frame = requestAnimationFrame(done);
		if (ms >= 4 || (refresh && ms >= 0)) {
			timer = setTimeout(done, ms);
		} else if (ms >= 0) {
			clock.woken = function() { timer = setTimeout(done, ms); };
			clock.channel.port2.postMessage(wait);
		}
	});
	while (document.visibilityState === "hidden")
		await new Promise(function(resolve) {
			document.addEventListener("visibilitychange", resolve, { once: true });
		});
});

/* SDL_Delay's, which this program does not call. */
EM_ASYNC_JS(void, web_sleep, (Uint32 ms), {
	await new Promise(function(resolve) { setTimeout(resolve, ms); });
});

void WEB_FrameShown(int changed)
{
	const Uint32 gap = last_reading - frame_end;
	if (frame_ended && gap < soonest_frame)
		soonest_frame = gap;
	frame_shown = 1;
	screen_changed = changed;
}

static int in_step(void)
{
	return change_ended && frame_end - change_end < IN_STEP_MS;
}

/* How long after frame_end the first timer waits: 0 until a frame has come.
 * In step with the refreshes it ends a millisecond before a frame is
 * expected, as a timer that ends late may miss the refresh. */
static Uint32 first_timer(void)
{
	if (soonest_frame == (Uint32)-1)
		return 0;
	if (in_step() || soonest_frame - 1 > latest_without_frame)
		return soonest_frame - 1;
	return soonest_frame;
}

static void wait_for_frame(void)
{
	const int first = readings_without_frame++ == 0;
	double until = last_reading + 1;
	double left;
	if (first && in_step()) {
		web_wait(NO_TIMER, 1);
		return;
	}
	if (!timer_set && frame_end + (double)first_timer() > until)
		until = frame_end + (double)first_timer();
	timer_set = 1;
	left = start_ms + until - emscripten_get_now();
	if (left > 0)
		web_wait((int)ceil(left), in_step());
}

static void frame_ends(void)
{
	frame_end = last_reading;
	frame_ended = 1;
	if (screen_changed) {
		change_end = frame_end;
		change_ended = 1;
	}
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
		timer_set = 0;
	} else {
		if (frame_ended && last_reading - frame_end > latest_without_frame)
			latest_without_frame = last_reading - frame_end;
		wait_for_frame();
	}
	last_reading = (Uint32)(emscripten_get_now() - start_ms);
	if (shown)
		frame_ends();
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
