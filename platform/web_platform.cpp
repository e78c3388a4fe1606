#include "platform/platform.h"

#include "input/input.h"
#include "rules/stickrules.h"
#include "schemes/schemes.h"
#include "session/session.h"

#include <emscripten.h>

#include <string>

// The page's keyboard, the Gamepad API's first pad and the page's touch
// stick stand in for the console's controls; the program runs without a pad.
const bool JOYSTICK_REQUIRED = false;

// Each line goes to the page as it is made, as a JS string: nothing is
// allocated in the program for it.
EM_JS(void, send_line, (const char* line), { Module["sessionLine"](UTF8ToString(line)); })

// The page's live timeline draws what each kept frame changes.
EM_JS(void, show_kept_frame, (), { Module["timelineFrame"](); })

namespace {

// The last frames, for the page's live timeline (web/timeline.js): enough
// for five seconds at the frame loop's fastest pace, a frame every 16 ms,
// and more.
const uint32_t TIMELINE_FRAMES = 512;

// One frame as the page reads it: its clock reading, the buttons it read and
// what it makes of each of the timeline's lanes (session/session.h), all
// 32-bit words.
struct TimelineFrame {
    uint32_t ms;
    ButtonSet held;
    TimelineStep lanes[TIMELINE_LANE_COUNT];
};

// Read by the page's script in place: the header first, so that the script
// takes the layout and the marks' bits from here. Frame n since the start is
// frames[n % capacity].
struct Timeline {
    uint32_t capacity;
    uint32_t frame_words;
    uint32_t written;
    uint32_t lane_count;
    uint32_t lane_words;
    uint32_t dark_while_held;
    uint32_t change;
    uint32_t transient_ended;
    TimelineFrame frames[TIMELINE_FRAMES];
};

Timeline timeline = {TIMELINE_FRAMES,
                     sizeof(TimelineFrame) / sizeof(uint32_t),
                     0,
                     TIMELINE_LANE_COUNT,
                     sizeof(TimelineStep) / sizeof(uint32_t),
                     MARK_DARK_WHILE_HELD,
                     MARK_CHANGE,
                     MARK_TRANSIENT_ENDED,
                     {}};
// Zero-initialised, as start_timeline leaves it: no lane started.
TimelineLanes lanes;

// The clock reading of the frame under way, from frame_begins.
uint32_t frame_now;

// What the last frame held, for the page's stick and what it says each rule
// lights.
ButtonSet last_held;

bool recording = false;
SessionRecorder recorder;
uint32_t recorded_ms;

// What the page's script hands over: a file's name, a NUL, and its text;
// then, while it is read, the text alone.
std::string session_input;
std::string session_error;

void keep_frame(ButtonSet held)
{
    TimelineFrame& frame = timeline.frames[timeline.written % TIMELINE_FRAMES];
    frame.ms = frame_now;
    frame.held = held;
    PointSet points[PANEL_COUNT];
    rules_answer(held, points);
    timeline_moment(lanes, frame_now, held, points, frame.lanes);
    ++timeline.written;
    show_kept_frame();
}

void record(ButtonSet held)
{
    char line[SESSION_LINE_SIZE];
    if (record_frame(recorder, frame_now, held, line))
        send_line(line);
    recorded_ms = frame_now - recorder.first;
}

} // namespace

void take_options(int, char*[]) {}

void prepare_platform() {}

void frame_begins(uint32_t now)
{
    frame_now = now;
    feed_replay(now);
}

void frame_computed()
{
    const ButtonSet held = held_buttons();
    last_held = held;
    keep_frame(held);
    if (recording)
        record(held);
}

int end_platform()
{
    return 0;
}

// What the touch stick's script (web/touch.js) and the timeline's
// (web/timeline.js) call. They only compute or queue events, never wait, so
// the page may call them while the frame loop sleeps inside the clock.
extern "C" {

// The contacts a finger closes at x, y from the stick's centre, in SDL's
// axis range: as a pad's stick at the same axis values.
EMSCRIPTEN_KEEPALIVE unsigned web_touch_contacts(int x, int y)
{
    return stickrules_stick_contacts(x, y);
}

// The exit button's bit in the masks web_hold_touch takes.
EMSCRIPTEN_KEEPALIVE unsigned web_exit_contact()
{
    return 1u << BTN_EXIT;
}

// What the touch stick holds now, the exit button included.
EMSCRIPTEN_KEEPALIVE void web_hold_touch(unsigned contacts)
{
    hold_contacts(SOURCE_TOUCH, contacts);
}

EMSCRIPTEN_KEEPALIVE const Timeline* web_timeline()
{
    return &timeline;
}

// Each lane's name, a null pointer past the last, and its TimelineLaneKind.
EMSCRIPTEN_KEEPALIVE const char* web_lane_name(int lane)
{
    return timeline_lane_name(lane);
}

EMSCRIPTEN_KEEPALIVE int web_lane_kind(int lane)
{
    return timeline_lane_kind(lane);
}

// How short a state is to be a transient, for the page's legend.
EMSCRIPTEN_KEEPALIVE uint32_t web_transient_ms()
{
    return TRANSIENT_MS;
}

// "N+NNW", or "-", as the desktop's timeline writes an answer.
EMSCRIPTEN_KEEPALIVE const char* web_points_text(unsigned points)
{
    static std::string text;
    text = points_text(points);
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* web_session_header()
{
    return SESSION_HEADER;
}

// What the last frame held, the exit button included.
EMSCRIPTEN_KEEPALIVE unsigned web_held()
{
    return last_held;
}

// What each rule lights for what the last frame held, as the page says it
// to assistive technology: "16-WAY: NNW; CARDINAL FIRST: N; ...", each
// rule's points as the timeline names them, or "nothing". Asked for by the
// page a few times a second at most, outside the frame loop.
EMSCRIPTEN_KEEPALIVE const char* web_lit_words()
{
    static std::string words;
    PointSet points[PANEL_COUNT];
    rules_answer(last_held, points);
    words.clear();
    for (int panel = 0; panel < PANEL_COUNT; ++panel) {
        if (panel)
            words += "; ";
        words += stickrules_rule_name(panel);
        words += ": ";
        words += points[panel] ? points_text(points[panel]) : "nothing";
    }
    return words.c_str();
}

// From the next frame on, each frame that gives a line hands it to the page.
EMSCRIPTEN_KEEPALIVE void web_start_recording()
{
    start_recording(recorder);
    recording = true;
}

// The last line is the last frame's, with what it held, so that the file
// keeps how long the recording went on.
EMSCRIPTEN_KEEPALIVE void web_stop_recording()
{
    if (!recording)
        return;
    recording = false;
    if (!recorder.started)
        return;
    char line[SESSION_LINE_SIZE];
    format_session_line(recorded_ms, recorder.last, line);
    send_line(line);
}

// Room for a file's name, a NUL and its text; none for a text too large to
// be a session, which the script names as the desktop does. A file's name is
// far shorter than a session's limit.
EMSCRIPTEN_KEEPALIVE char* web_session_input(int name_bytes, int text_bytes)
{
    if (name_bytes < 0 || static_cast<unsigned long>(name_bytes) > SESSION_SIZE_LIMIT ||
        text_bytes < 0 || static_cast<unsigned long>(text_bytes) > SESSION_SIZE_LIMIT)
        return 0;
    session_input.assign(name_bytes + 1 + text_bytes, '\0');
    return &session_input[0];
}

// The most bytes a session file may hold, for the script to refuse a larger
// file before reading it, and what is said of it after its name.
EMSCRIPTEN_KEEPALIVE unsigned web_session_size_limit()
{
    return SESSION_SIZE_LIMIT;
}

EMSCRIPTEN_KEEPALIVE const char* web_session_too_large()
{
    static const std::string text = session_too_large();
    return text.c_str();
}

// Reads the session that web_session_input holds: a good one plays from the
// next frame on, in place of any other; a bad one leaves everything as it
// was and web_session_error names the fault.
// The text is read where the script put it, not copied, and let go once
// read.
EMSCRIPTEN_KEEPALIVE int web_replay_session(int name_bytes)
{
    const std::string name(session_input, 0, name_bytes);
    session_input.erase(0, name_bytes + 1);
    Session session;
    const bool good = parse_session(session_input, name, session, session_error);
    std::string().swap(session_input);
    if (!good)
        return 0;
    replay_session(session);
    return 1;
}

// Whether the session replayed has lines still to come; its last set stays
// held once they have all come.
EMSCRIPTEN_KEEPALIVE int web_replay_going()
{
    return replay_going();
}

EMSCRIPTEN_KEEPALIVE const char* web_session_error()
{
    return session_error.c_str();
}

} // extern "C"
