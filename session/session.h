#ifndef STICKSCOPE_SESSION_SESSION_H
#define STICKSCOPE_SESSION_SESSION_H

// A session of the stick: the buttons held over time, as a plain text file
// that the desktop records and replays, the page saves and opens, and the
// timeline draws through the six rules. Knows nothing of SDL.
//
//     # stickscope session
//     0 -
//     500 up
//     650 up+up_left
//     683 up_left
//     2000 exit
//
// Blank lines and lines starting with '#' are ignored. Every other line is
// a time in whole milliseconds since the session's first frame (from 0,
// never going back) and the set held from then on: button names joined by
// '+', or '-' for nothing. Lines end in LF, CRLF or CR alone; a UTF-8
// byte-order mark before the first is skipped.

#include "input/input.h"
#include "schemes/schemes.h"

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

// The buttons held, bit StickButton set for each, BTN_EXIT included.
typedef unsigned ButtonSet;

// The first line of every session file the program writes.
extern const char* const SESSION_HEADER;
// Each button's name in a session file, indexed by StickButton.
extern const char* const BUTTON_NAMES[BTN_EXIT + 1];
// How a set of nothing held is written.
extern const char* const NOTHING_HELD;

struct SessionLine {
    uint32_t ms;    // since the session's first frame
    ButtonSet held; // held from then on
};
typedef std::vector<SessionLine> Session;

// The largest session file that is read, in bytes: far beyond a day of
// play (docs/sessions.md has the arithmetic). A larger file is refused
// before it is read; an input of unknown size, once it has given more.
const unsigned long SESSION_SIZE_LIMIT = 64ul * 1024 * 1024;
// The longest line of a session file, its line end not counted: nearly four
// times the longest the program writes (SESSION_LINE_SIZE), room for a
// person's comment or spacing. A longer line is refused at that line.
const int SESSION_LINE_LIMIT = 256;
// What a message says of a file over SESSION_SIZE_LIMIT, after "NAME: ".
std::string session_too_large();

// Reads a session file's text. `name` is how messages name the file. On a
// fault returns false with `error` set to one line without a newline,
// "NAME:LINE: what is wrong" (e.g. "s.txt:4: time 500 goes back from 650"),
// quoting at most a few dozen bytes of the line, each byte outside
// printable ASCII as \xNN. Memory grows with the lines, never with a line's
// length.
bool parse_session(const std::string& text, const std::string& name, Session& session,
                   std::string& error);
// The same, from a file, read a block at a time; a file that cannot be read
// is "NAME: reason".
bool read_session_file(const char* path, Session& session, std::string& error);

// The longest line format_session_line writes, newline and NUL included.
const int SESSION_LINE_SIZE = 96;
// "650 up+up_left\n" or "0 -\n"; names in StickButton order. Returns its
// length. Formats into the caller's buffer: nothing is allocated.
int format_session_line(uint32_t ms, ButtonSet held, char line[SESSION_LINE_SIZE]);
// The held set alone, as a line writes it: "up+up_left" or "-".
std::string held_text(ButtonSet held);

// Turns frames into lines: one at the first frame, then one at each frame
// whose held set differs from the frame before, timed from the first frame.
struct SessionRecorder {
    bool started;
    uint32_t first;
    ButtonSet last;
};
void start_recording(SessionRecorder& recorder);
// True when the frame (clock reading `now`, holding `held`) gives a line,
// written into `line`.
bool record_frame(SessionRecorder& recorder, uint32_t now, ButtonSet held,
                  char line[SESSION_LINE_SIZE]);

// A session recorded into a file as it is played: the desktop's --record
// and the console's sessions folder. Each line is written whole, with one
// write, as soon as its frame gives it, so that a program killed at any
// moment leaves every line before; a write that fails (a full disk) cuts
// the file back to its last whole line and stops the recording, which the
// program says at once and again as it ends. So a recording only ever holds
// whole lines. Nothing is allocated once the file is open, and its
// descriptor is not inherited by the program of a hand-off.
enum RecordingStage {
    RECORDING_NONE,    // nothing to record into
    RECORDING_READY,   // a file is open, or a name chosen, for the first frame
    RECORDING_ON,      // each line is written
    RECORDING_STOPPED, // a write failed: the file holds the lines before it
    RECORDING_ENDED
};
// Room for a numbered file's path, FOLDER/NNNN.txt.
const int RECORDING_PATH_SIZE = 64;
struct Recording {
    RecordingStage stage;
    int fd;
    const char* path; // as messages name it
    bool made;        // made by this program: removed if nothing was recorded
    bool regular;     // a regular file, which can be cut back
    bool has_header;
    long whole; // bytes of whole lines in the file
    // The console's numbered file, made at the first frame.
    const char* folder;
    const char* comment; // a comment line after the header, or NULL
    unsigned number;
    char numbered_path[RECORDING_PATH_SIZE];
    // What stopped the recording: the call, its errno, and the time (since
    // the first frame) of the line it lost.
    const char* failed_call;
    int reason;
    uint32_t stopped_ms;
    SessionRecorder recorder;
};

// --record FILE, before start-up. A file that is there is kept as it is
// until the first frame, which empties it; a file made here, a device or a
// pipe gets its header at once, so that one that cannot be written (a full
// disk, /dev/full) is refused now. On a fault, `error` is one line:
// "cannot create FILE: reason" or "cannot write FILE: reason".
bool open_recording(Recording& recording, const char* path, std::string& error);
// The console, before start-up: when `folder` is a folder, each run is
// recorded into FOLDER/NNNN.txt, one past the highest number there (0001
// in an empty one; a number is four to nine digits), made at the first
// frame and never over a file that is there, with `comment` as a line
// after the header.
void name_recording(Recording& recording, const char* folder, const char* comment);
// In every frame, with its clock reading and what it holds.
void record_into(Recording& recording, uint32_t now, ButtonSet held);
// As the program ends, before the hand-off: the file is synced, with the
// lines before a failed write too, and closed; one that holds nothing of
// this run (a failed start-up) is left as it was, or removed if it was made
// for this run and is still the file at its path. False, said on standard
// error, when the recording stopped early or could not be synced or closed.
bool close_recording(Recording& recording);

// Plays a session back: at each frame the set of the last line whose time
// has come, time counted from the first frame played.
struct SessionPlayer {
    const Session* session;
    size_t next;
    bool started;
    uint32_t first;
    ButtonSet held;
};
void start_playing(SessionPlayer& player, const Session& session);
ButtonSet play_frame(SessionPlayer& player, uint32_t now);

// What the frame read: the nine held flags of stick_state as a ButtonSet.
ButtonSet held_buttons();

// Compass points counter-clockwise from N, as the timeline and the page
// name them (stickrules_point_name): N NNW NW WNW W WSW SW SSW S SSE SE ESE
// E ENE NE NNE.
const int COMPASS_POINT_COUNT = STICKRULES_POINT_COUNT;
// A set of compass points, bit i for point i.
typedef stickrules_points PointSet;

// "N+NNW" in compass point order, or "-" for none.
std::string points_text(PointSet points);
// What each panel's rule lights for `held` (the exit button aside), indexed
// by Panel. Fixed work, nothing allocated: the frame loop may call it.
void rules_answer(ButtonSet held, PointSet points[PANEL_COUNT]);

// A stretch of a session with one set held, and what each rule lights then.
struct SessionInterval {
    uint32_t start_ms;
    uint32_t end_ms;
    ButtonSet held;
    PointSet points[PANEL_COUNT];
};
// The session's intervals in time order: consecutive lines holding the same
// set are one interval, an interval of no length is left out, and the last
// ends at the last line's time.
std::vector<SessionInterval> session_intervals(const Session& session);

// ---- What every timeline shows ----
// The desktop's picture (tools/session_timeline.cpp for tools/timeline.py)
// and the page's live timeline (platform/web_platform.cpp for
// web/timeline.js) draw the lanes, states, transients and figures worked
// out here, and nothing of their own.

// A rule's state shorter than this that began and ended with a change of its
// answer is a transient: a frame or two of a roll, or a bounce.
const uint32_t TRANSIENT_MS = 50;

// The lanes, top to bottom: the nine contacts in StickButton order, then
// each panel's rule in Panel order.
const int TIMELINE_CONTACT_LANES = BTN_EXIT + 1;
const int TIMELINE_LANE_COUNT = TIMELINE_CONTACT_LANES + PANEL_COUNT;
enum TimelineLaneKind {
    LANE_CONTACT, // its value: 1 while the contact is held
    LANE_ANSWER   // its value: the points the rule lights
};
TimelineLaneKind timeline_lane_kind(int lane);
// The contact's name in a session file, or the rule's as the rules'
// library names it ("CARDINAL FIRST"); a null pointer past the last lane.
const char* timeline_lane_name(int lane);

// What a moment (a frame, or the start of an interval) makes of a lane.
enum TimelineMark {
    // An answer lane lighting nothing while a direction is held.
    MARK_DARK_WHILE_HELD = 1,
    // The value changed here: a state ended and another began.
    MARK_CHANGE = 2,
    // The state that ended here, in an answer lane, was a transient.
    MARK_TRANSIENT_ENDED = 4
};
struct TimelineStep {
    uint32_t value;
    uint32_t marks;    // TimelineMark bits
    uint32_t ended_ms; // with MARK_CHANGE, how long the state that ended lasted
};
// Each lane's state going on, followed moment by moment. The first state
// began with the timeline, not with a change, so it is never a transient.
struct TimelineLanes {
    bool started;
    struct Going {
        uint32_t start_ms;
        uint32_t value;
        bool after_change;
    } going[TIMELINE_LANE_COUNT];
};
void start_timeline(TimelineLanes& lanes);
// A lane's value at a moment holding `held`, the rules lighting `points`,
// and whether that value is an answer lane dark while a direction is held.
uint32_t timeline_value(int lane, ButtonSet held, const PointSet points[PANEL_COUNT]);
bool timeline_dark_while_held(int lane, ButtonSet held, uint32_t value);
// The moment at `ms` (never before the last one), holding `held`, the rules
// lighting `points`: what it makes of each lane. Fixed work, nothing
// allocated: the frame loop may call it.
void timeline_moment(TimelineLanes& lanes, uint32_t ms, ButtonSet held,
                     const PointSet points[PANEL_COUNT], TimelineStep steps[TIMELINE_LANE_COUNT]);

// A stretch of a lane with one value and one dark while held, as it is
// drawn.
struct TimelineState {
    uint32_t start_ms;
    uint32_t end_ms;
    uint32_t value;
    bool dark_while_held;
    bool before_change; // ended with a change of value, not the session's end
    // When it ends a transient, the transient's length (it began at end_ms -
    // transient_ms, earlier than start_ms if dark while held changed in
    // it); otherwise 0.
    uint32_t transient_ms;
};
// A lane's states over a session's intervals, in time order.
std::vector<TimelineState> lane_states(const std::vector<SessionInterval>& intervals, int lane);

// The summary of one or more sessions.
const int OVERLAP_BINS = 11; // rolls of 0 to 9 frames, then 10 or more
struct RuleFigures {
    uint64_t dark_ms;      // dark while a direction was held
    uint64_t short_states; // transients
    uint64_t changes;      // changes of answer
};
struct TogetherFigures {
    uint64_t times; // how often it began
    uint64_t ms;    // how long in all
};
struct TimelineFigures {
    unsigned sessions;
    uint64_t length_ms;
    uint64_t held_ms; // a direction held
    uint32_t shortest_frame_ms;
    uint32_t longest_frame_ms;
    RuleFigures rules[PANEL_COUNT];
    // Rolls to a neighbouring contact by the frames both were held.
    uint64_t overlaps[OVERLAP_BINS];
    TogetherFigures opposite; // opposite contacts held together
    TogetherFigures apart;    // contacts two or three steps apart
    // Per direction: closed again within TRANSIENT_MS of its release.
    uint64_t bounces[DIRECTION_COUNT];
};
// Adds a session, and its intervals, to figures that start all zero.
void add_session_figures(const Session& session, const std::vector<SessionInterval>& intervals,
                         TimelineFigures& figures);

#endif
