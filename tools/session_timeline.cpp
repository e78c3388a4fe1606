// What the six rules make of sessions over time, for tools/timeline.py, from
// the program's own rules and cell order through the session library.
//
//     session_timeline FILE              the session's intervals, one line
//                                        each: start_ms, end_ms, the set held
//                                        as the file writes it, and the points
//                                        each rule lights in the screen's
//                                        order, tab-separated
//     session_timeline --columns N FILE  the picture of FILE over N columns of
//                                        equal time, and its summary
//     session_timeline --summary FILE... the summary of the sessions together
//
// The picture's lines, tab-separated:
//     columns N LENGTH_MS         column c holds the times from c * LENGTH_MS
//                                 / N up to (c + 1) * LENGTH_MS / N
//     contact NAME FLAGS          per button in StickButton order, FLAGS a
//                                 hex digit a column: HELD while it is held
//     answers PANEL FLAGS         per rule: LIT, DARK_WHILE_HELD (nothing lit
//                                 while a direction is held), SHORT (a state
//                                 shorter than SHORT_STATE_MS), SEPARATOR (a
//                                 lit state follows another here, and both
//                                 are wide enough to give a column to a line
//                                 between them)
//     label PANEL FIRST LAST TEXT a state wide enough to be labelled, from
//                                 column FIRST to LAST
//     short PANEL FIRST LAST MS   a short state that its own length makes
//                                 NARROWEST columns wide, room for its length
//                                 under it; the first in its column
// A stretch narrower than NARROWEST columns is drawn that wide, so that it
// shows.
//
// The summary's lines, tab-separated (times in ms):
//     transient_ms SHORT_STATE_MS
//     sessions COUNT LENGTH_MS HELD_MS  HELD_MS: a direction held
//     frames SHORTEST_MS LONGEST_MS     the sessions' frame lengths
//     rule PANEL DARK_MS SHORT CHANGES  per rule: dark while a direction is
//                                       held, states shorter than
//                                       SHORT_STATE_MS, changes of answer
//     overlap FRAMES ROLLS              rolls to a neighbouring contact by
//                                       frames held together, the last "N+"
//     together KIND TIMES MS            "opposite" or "apart" contacts held
//                                       together: how often it began, how long
//     bounce NAME COUNT                 per direction: closed again within
//                                       SHORT_STATE_MS of its release
//
// A session file that cannot be read, or output that cannot be written, is
// one line on standard error and status 1; a bad command line is status 2.

#include "input/input.h"
#include "session/session.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A state, a release or a gap shorter than this is a transient: a frame or
// two of a roll, or a bounce.
const uint32_t SHORT_STATE_MS = 50;
// Frames are at least this long: the frame loop waits for more than
// FRAME_WAIT_MS after each.
const uint32_t SHORTEST_FRAME_MS = FRAME_WAIT_MS + 1;
// Overlaps of 0 to OVERLAP_BINS - 2 frames, then the rest together.
const int OVERLAP_BINS = 11;
const int MOST_COLUMNS = 10000;
// A state narrower than this many columns gets no label: the shortest
// label, "N", takes more with its margins.
const int LABEL_COLUMNS = 8;
const int NARROWEST = 2;
// Two lit states are set apart by a line in the later one's first column
// when each keeps NARROWEST columns beside the lines at both its ends.
const int SEPARATED_COLUMNS = NARROWEST + 2;

const ButtonSet DIRECTIONS = (1u << DIRECTION_COUNT) - 1;

enum ColumnFlag { HELD = 1, LIT = 1, DARK_WHILE_HELD = 2, SHORT = 4, SEPARATOR = 8 };

uint32_t length_of(const SessionInterval& interval)
{
    return interval.end_ms - interval.start_ms;
}

bool holds(ButtonSet held, int button)
{
    return (held >> button) & 1;
}

// ---- The picture's columns ----

struct Columns {
    int count;
    uint64_t length_ms;

    int first(uint32_t ms) const { return static_cast<int>(uint64_t(ms) * count / length_ms); }
    bool at_least_narrowest(uint32_t ms) const
    {
        return uint64_t(ms) * count >= NARROWEST * length_ms;
    }
    int last(uint32_t end_ms) const
    {
        return static_cast<int>((uint64_t(end_ms) * count + length_ms - 1) / length_ms) - 1;
    }
};

struct Stretch {
    int first;
    int last;

    int width() const { return last - first + 1; }
};

// The columns from start_ms up to end_ms, at least NARROWEST of them (or
// all there are).
Stretch stretch_of(const Columns& columns, uint32_t start_ms, uint32_t end_ms)
{
    Stretch stretch = {columns.first(start_ms), columns.last(end_ms)};
    const int missing = NARROWEST - stretch.width();
    if (missing > 0) {
        stretch.last = std::min(stretch.last + missing, columns.count - 1);
        stretch.first = std::max(stretch.last - NARROWEST + 1, 0);
    }
    return stretch;
}

void mark(std::vector<unsigned>& lane, Stretch stretch, unsigned flag)
{
    for (int column = stretch.first; column <= stretch.last; ++column)
        lane[column] |= flag;
}

void print_lane(const std::vector<unsigned>& lane)
{
    for (unsigned flags : lane)
        std::putchar("0123456789abcdef"[flags]);
    std::putchar('\n');
}

void print_contacts(const std::vector<SessionInterval>& intervals, const Columns& columns)
{
    for (int button = 0; button <= BTN_EXIT; ++button) {
        std::vector<unsigned> lane(columns.count, 0);
        for (const SessionInterval& interval : intervals)
            if (holds(interval.held, button))
                mark(lane, stretch_of(columns, interval.start_ms, interval.end_ms), HELD);
        std::printf("contact\t%s\t", BUTTON_NAMES[button]);
        print_lane(lane);
    }
}

// ---- A rule's states ----

// A stretch of the same answer: consecutive intervals whose rule lights the
// same points.
struct State {
    uint32_t start_ms;
    uint32_t end_ms;
    PointSet points;
    bool after_change;  // began with a change of answer, not the session
    bool before_change; // ended with one, not the session's end
};

bool is_short(const State& state)
{
    return state.after_change && state.before_change &&
           state.end_ms - state.start_ms < SHORT_STATE_MS;
}

// Calls `seen(state)` for each of the panel's states in time order.
template <typename Seen>
void each_state(const std::vector<SessionInterval>& intervals, int panel, Seen seen)
{
    for (size_t i = 0; i < intervals.size();) {
        State state = {intervals[i].start_ms, intervals[i].end_ms, intervals[i].points[panel],
                       i > 0, false};
        for (++i; i < intervals.size() && intervals[i].points[panel] == state.points; ++i)
            state.end_ms = intervals[i].end_ms;
        state.before_change = i < intervals.size();
        seen(state);
    }
}

bool dark_while_held(const SessionInterval& interval, int panel)
{
    return interval.points[panel] == 0 && (interval.held & DIRECTIONS) != 0;
}

void print_answers(const std::vector<SessionInterval>& intervals, const Columns& columns, int panel)
{
    std::vector<unsigned> lane(columns.count, 0);
    for (const SessionInterval& interval : intervals) {
        const unsigned flag = interval.points[panel] != 0        ? LIT
                              : dark_while_held(interval, panel) ? DARK_WHILE_HELD
                                                                 : 0;
        mark(lane, stretch_of(columns, interval.start_ms, interval.end_ms), flag);
    }
    std::vector<std::string> marks;
    int last_short = -1;
    Stretch before = {0, -1};
    bool lit_before = false;
    each_state(intervals, panel, [&](const State& state) {
        const Stretch stretch = stretch_of(columns, state.start_ms, state.end_ms);
        if (lit_before && state.points != 0 && before.width() >= SEPARATED_COLUMNS &&
            stretch.width() >= SEPARATED_COLUMNS)
            lane[stretch.first] |= SEPARATOR;
        before = stretch;
        lit_before = state.points != 0;
        char head[64];
        std::snprintf(head, sizeof head, "%d\t%d\t%d\t", panel, stretch.first, stretch.last);
        if (is_short(state)) {
            mark(lane, stretch, SHORT);
            if (stretch.first > last_short &&
                columns.at_least_narrowest(state.end_ms - state.start_ms))
                marks.push_back(std::string("short\t") + head +
                                std::to_string(state.end_ms - state.start_ms));
            last_short = stretch.first;
        }
        if (state.points != 0 && stretch.width() >= LABEL_COLUMNS)
            marks.push_back(std::string("label\t") + head + points_text(state.points));
    });
    std::printf("answers\t%d\t", panel);
    print_lane(lane);
    for (const std::string& line : marks)
        std::printf("%s\n", line.c_str());
}

// ---- The summary ----

struct RuleFigures {
    uint64_t dark_ms;
    uint64_t short_states;
    uint64_t changes;
};

struct Together {
    uint64_t times;
    uint64_t ms;
};

struct Figures {
    unsigned sessions;
    uint64_t length_ms;
    uint64_t held_ms;
    uint32_t shortest_frame_ms;
    uint32_t longest_frame_ms;
    RuleFigures rules[PANEL_COUNT];
    uint64_t overlaps[OVERLAP_BINS];
    Together opposite;
    Together apart;
    uint64_t bounces[DIRECTION_COUNT];
};

void add_rule(const std::vector<SessionInterval>& intervals, int panel, RuleFigures& figures)
{
    for (const SessionInterval& interval : intervals)
        if (dark_while_held(interval, panel))
            figures.dark_ms += length_of(interval);
    each_state(intervals, panel, [&](const State& state) {
        figures.changes += state.before_change;
        figures.short_states += is_short(state);
    });
}

// The stick alone: stretches of the same directions held, exit left out.
struct Held {
    uint32_t start_ms;
    uint32_t end_ms;
    ButtonSet directions;
};

std::vector<Held> directions_held(const std::vector<SessionInterval>& intervals)
{
    std::vector<Held> stretches;
    for (const SessionInterval& interval : intervals) {
        const ButtonSet directions = interval.held & DIRECTIONS;
        if (!stretches.empty() && stretches.back().directions == directions)
            stretches.back().end_ms = interval.end_ms;
        else
            stretches.push_back({interval.start_ms, interval.end_ms, directions});
    }
    return stretches;
}

// Steps round the ring from one direction to the other, the shorter way.
int ring_distance(int a, int b)
{
    const int steps = (a - b + DIRECTION_COUNT) % DIRECTION_COUNT;
    return steps < DIRECTION_COUNT - steps ? steps : DIRECTION_COUNT - steps;
}

// The one direction held, or -1.
int only_direction(ButtonSet directions)
{
    for (int button = 0; button < DIRECTION_COUNT; ++button)
        if (directions == 1u << button)
            return button;
    return -1;
}

bool neighbours(int a, int b)
{
    return a >= 0 && b >= 0 && ring_distance(a, b) == 1;
}

// Whether two of the directions held lie from `least` to `most` steps apart
// round the ring.
bool holds_pair(ButtonSet directions, int least, int most)
{
    for (int a = 0; a < DIRECTION_COUNT; ++a)
        for (int b = a + 1; b < DIRECTION_COUNT; ++b)
            if (holds(directions, a) && holds(directions, b) && ring_distance(a, b) >= least &&
                ring_distance(a, b) <= most)
                return true;
    return false;
}

const int OPPOSITE = DIRECTION_COUNT / 2;

void add_together(const std::vector<Held>& stretches, int least, int most, Together& together)
{
    bool before = false;
    for (const Held& stretch : stretches) {
        const bool now = holds_pair(stretch.directions, least, most);
        together.times += now && !before;
        together.ms += now ? stretch.end_ms - stretch.start_ms : 0;
        before = now;
    }
}

// A frame's length in this session: its shortest time between two lines, if
// that is shorter than two of the shortest frames (so one frame), else the
// shortest frame.
uint32_t frame_ms(const Session& session)
{
    uint32_t shortest = 2 * SHORTEST_FRAME_MS;
    for (size_t line = 1; line < session.size(); ++line) {
        const uint32_t gap = session[line].ms - session[line - 1].ms;
        if (gap > 0 && gap < shortest)
            shortest = gap;
    }
    return shortest < 2 * SHORTEST_FRAME_MS ? shortest : SHORTEST_FRAME_MS;
}

// How long the roll that starts at stretch i held both contacts: one
// direction alone, then it and a neighbour, then the neighbour alone; or
// straight from one to the neighbour (0). -1 if no roll starts there.
long roll_overlap_ms(const std::vector<Held>& stretches, size_t i)
{
    const int from = only_direction(stretches[i].directions);
    if (from < 0 || i + 1 >= stretches.size())
        return -1;
    if (neighbours(from, only_direction(stretches[i + 1].directions)))
        return 0;
    if (i + 2 >= stretches.size())
        return -1;
    const int to = only_direction(stretches[i + 2].directions);
    if (!neighbours(from, to) || stretches[i + 1].directions != ((1u << from) | (1u << to)))
        return -1;
    return stretches[i + 1].end_ms - stretches[i + 1].start_ms;
}

void add_rolls(const std::vector<Held>& stretches, uint32_t frame, uint64_t overlaps[])
{
    for (size_t i = 0; i < stretches.size(); ++i) {
        const long overlap_ms = roll_overlap_ms(stretches, i);
        if (overlap_ms < 0)
            continue;
        const uint64_t frames = (2 * static_cast<uint64_t>(overlap_ms) + frame) / (2 * frame);
        ++overlaps[frames < OVERLAP_BINS - 1 ? frames : OVERLAP_BINS - 1];
    }
}

// A bounce: a direction released and closed again within SHORT_STATE_MS.
void add_bounces(const std::vector<Held>& stretches, uint64_t bounces[])
{
    for (int button = 0; button < DIRECTION_COUNT; ++button) {
        bool released = false;
        uint32_t released_ms = 0;
        for (size_t i = 1; i < stretches.size(); ++i) {
            const bool was = holds(stretches[i - 1].directions, button);
            const bool is = holds(stretches[i].directions, button);
            if (was && !is) {
                released = true;
                released_ms = stretches[i].start_ms;
            } else if (!was && is && released) {
                bounces[button] += stretches[i].start_ms - released_ms < SHORT_STATE_MS;
            }
        }
    }
}

void add_session(const Session& session, const std::vector<SessionInterval>& intervals,
                 Figures& figures)
{
    ++figures.sessions;
    figures.length_ms += session.empty() ? 0 : session.back().ms;
    for (const SessionInterval& interval : intervals)
        if (interval.held & DIRECTIONS)
            figures.held_ms += length_of(interval);
    const uint32_t frame = frame_ms(session);
    if (figures.sessions == 1 || frame < figures.shortest_frame_ms)
        figures.shortest_frame_ms = frame;
    if (frame > figures.longest_frame_ms)
        figures.longest_frame_ms = frame;
    for (int panel = 0; panel < PANEL_COUNT; ++panel)
        add_rule(intervals, panel, figures.rules[panel]);
    const std::vector<Held> stretches = directions_held(intervals);
    add_rolls(stretches, frame, figures.overlaps);
    add_together(stretches, OPPOSITE, OPPOSITE, figures.opposite);
    add_together(stretches, 2, OPPOSITE - 1, figures.apart);
    add_bounces(stretches, figures.bounces);
}

unsigned long long ull(uint64_t value)
{
    return value;
}

void print_figures(const Figures& figures)
{
    std::printf("transient_ms\t%lu\n", static_cast<unsigned long>(SHORT_STATE_MS));
    std::printf("sessions\t%u\t%llu\t%llu\n", figures.sessions, ull(figures.length_ms),
                ull(figures.held_ms));
    std::printf("frames\t%lu\t%lu\n", static_cast<unsigned long>(figures.shortest_frame_ms),
                static_cast<unsigned long>(figures.longest_frame_ms));
    for (int panel = 0; panel < PANEL_COUNT; ++panel) {
        const RuleFigures& rule = figures.rules[panel];
        std::printf("rule\t%d\t%llu\t%llu\t%llu\n", panel, ull(rule.dark_ms),
                    ull(rule.short_states), ull(rule.changes));
    }
    for (int bin = 0; bin < OVERLAP_BINS; ++bin)
        std::printf("overlap\t%d%s\t%llu\n", bin, bin == OVERLAP_BINS - 1 ? "+" : "",
                    ull(figures.overlaps[bin]));
    std::printf("together\topposite\t%llu\t%llu\n", ull(figures.opposite.times),
                ull(figures.opposite.ms));
    std::printf("together\tapart\t%llu\t%llu\n", ull(figures.apart.times), ull(figures.apart.ms));
    for (int button = 0; button < DIRECTION_COUNT; ++button)
        std::printf("bounce\t%s\t%llu\n", BUTTON_NAMES[button], ull(figures.bounces[button]));
}

// ---- Reading and writing ----

bool read_session(const char* path, Session& session)
{
    std::string error;
    if (read_session_file(path, session, error))
        return true;
    std::fprintf(stderr, "timeline: %s\n", error.c_str());
    return false;
}

void print_intervals(const std::vector<SessionInterval>& intervals)
{
    for (const SessionInterval& interval : intervals) {
        std::printf("%lu\t%lu\t%s", static_cast<unsigned long>(interval.start_ms),
                    static_cast<unsigned long>(interval.end_ms), held_text(interval.held).c_str());
        for (int panel = 0; panel < PANEL_COUNT; ++panel)
            std::printf("\t%s", points_text(interval.points[panel]).c_str());
        std::printf("\n");
    }
}

void print_picture(const Session& session, int column_count)
{
    const std::vector<SessionInterval> intervals = session_intervals(session);
    const uint64_t length_ms = session.empty() ? 0 : session.back().ms;
    // A session of no length has no intervals to place.
    const Columns columns = {column_count, length_ms};
    std::printf("columns\t%d\t%llu\n", column_count, ull(length_ms));
    print_contacts(intervals, columns);
    for (int panel = 0; panel < PANEL_COUNT; ++panel)
        print_answers(intervals, columns, panel);
    Figures figures = {};
    add_session(session, intervals, figures);
    print_figures(figures);
}

bool summarise(int count, char** paths)
{
    Figures figures = {};
    for (int i = 0; i < count; ++i) {
        Session session;
        if (!read_session(paths[i], session))
            return false;
        add_session(session, session_intervals(session), figures);
    }
    print_figures(figures);
    return true;
}

// Status 1, with its one line, when standard output could not take it all.
int written()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "timeline: cannot write the output: %s\n", std::strerror(errno));
    return 1;
}

int usage()
{
    std::fputs("usage: session_timeline FILE | --columns N FILE | --summary FILE...\n", stderr);
    return 2;
}

bool column_count(const char* text, int& count)
{
    char* end;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    count = static_cast<int>(value);
    return errno == 0 && *text != '\0' && *end == '\0' && value >= 1 && value <= MOST_COLUMNS;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--summary") == 0)
        return summarise(argc - 2, argv + 2) ? written() : 1;
    Session session;
    int count;
    if (argc == 4 && std::strcmp(argv[1], "--columns") == 0) {
        if (!column_count(argv[2], count))
            return usage();
        if (!read_session(argv[3], session))
            return 1;
        print_picture(session, count);
        return written();
    }
    if (argc != 2 || argv[1][0] == '-')
        return usage();
    if (!read_session(argv[1], session))
        return 1;
    print_intervals(session_intervals(session));
    return written();
}
