// What the six rules make of sessions over time, for tools/timeline.py: the
// session library's timeline (session/session.h) printed, laid out in
// columns for the picture.
//
//     session_timeline FILE              the session's intervals, one line
//                                        each: start_ms, end_ms, the set held
//                                        as the file writes it, and the points
//                                        each rule lights in the screen's
//                                        order, tab-separated
//     session_timeline --states FILE     each lane's states, as every
//                                        timeline draws them (below)
//     session_timeline --columns N FILE  the picture of FILE over N columns of
//                                        equal time, and its summary
//     session_timeline --summary FILE... the summary of the sessions together
//
// The states' lines, tab-separated, lane by lane (session/session.h):
//     state LANE NAME START_MS END_MS VALUE DARK_WHILE_HELD TRANSIENT_MS
// VALUE 1 or 0 for a contact, the points lit for a rule; DARK_WHILE_HELD 1
// or 0; TRANSIENT_MS the length of the transient the state ends, or 0.
//
// The picture's lines, tab-separated:
//     columns N LENGTH_MS         column c holds the times from c * LENGTH_MS
//                                 / N up to (c + 1) * LENGTH_MS / N
//     contact NAME FLAGS          per button in StickButton order, FLAGS a
//                                 hex digit a column: HELD while it is held
//     answers PANEL NAME FLAGS    per answer lane (each rule's, in panel
//                                 order), NAME as the rules' library names
//                                 it: LIT, DARK_WHILE_HELD (nothing lit
//                                 while a direction is held), SHORT (a
//                                 transient), SEPARATOR (a lit state follows
//                                 another here, and both are wide enough to
//                                 give a column to a line between them)
//     label PANEL FIRST LAST TEXT a state wide enough to be labelled, from
//                                 column FIRST to LAST
//     short PANEL FIRST LAST MS   a transient that its own length makes
//                                 NARROWEST columns wide, room for its length
//                                 under it; the first in its column
// A stretch narrower than NARROWEST columns is drawn that wide, so that it
// shows.
//
// The summary's lines, tab-separated (times in ms):
//     transient_ms TRANSIENT_MS
//     sessions COUNT LENGTH_MS HELD_MS  HELD_MS: a direction held
//     frames SHORTEST_MS LONGEST_MS     the sessions' frame lengths
//     rule PANEL NAME DARK_MS SHORT CHANGES
//                                       per rule: dark while a direction is
//                                       held, transients, changes of answer
//     overlap FRAMES ROLLS              rolls to a neighbouring contact by
//                                       frames held together, the last "N+"
//     together KIND TIMES MS            "opposite" or "apart" contacts held
//                                       together: how often it began, how long
//     bounce NAME COUNT                 per direction: closed again within
//                                       TRANSIENT_MS of its release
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

const int MOST_COLUMNS = 10000;
// A state narrower than this many columns gets no label: the shortest
// label, "N", takes more with its margins.
const int LABEL_COLUMNS = 8;
const int NARROWEST = 2;
// Two lit states are set apart by a line in the later one's first column
// when each keeps NARROWEST columns beside the lines at both its ends.
const int SEPARATED_COLUMNS = NARROWEST + 2;

enum ColumnFlag { HELD = 1, LIT = 1, DARK_WHILE_HELD = 2, SHORT = 4, SEPARATOR = 8 };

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

// ---- A lane's columns ----

bool is_lit(const TimelineState& state)
{
    return state.value != 0;
}

// FLAGS for each column of the lane: HELD or LIT where its value is not 0,
// DARK_WHILE_HELD, each interval drawn at least NARROWEST columns wide.
std::vector<unsigned> lane_columns(const std::vector<SessionInterval>& intervals,
                                   const Columns& columns, int lane)
{
    std::vector<unsigned> flags(columns.count, 0);
    for (const SessionInterval& interval : intervals) {
        const uint32_t value = timeline_value(lane, interval.held, interval.points);
        const unsigned flag = value != 0 ? LIT
                              : timeline_dark_while_held(lane, interval.held, value)
                                  ? DARK_WHILE_HELD
                                  : 0;
        mark(flags, stretch_of(columns, interval.start_ms, interval.end_ms), flag);
    }
    return flags;
}

void print_contacts(const std::vector<SessionInterval>& intervals, const Columns& columns)
{
    for (int lane = 0; lane < TIMELINE_CONTACT_LANES; ++lane) {
        std::printf("contact\t%s\t", timeline_lane_name(lane));
        print_lane(lane_columns(intervals, columns, lane));
    }
}

// An answer lane, the panel-th of them.
void print_answers(const std::vector<SessionInterval>& intervals, const Columns& columns, int lane)
{
    const int panel = lane - TIMELINE_CONTACT_LANES;
    std::vector<unsigned> flags = lane_columns(intervals, columns, lane);
    std::vector<std::string> marks;
    int last_short = -1;
    Stretch before = {0, -1};
    bool lit_before = false;
    for (const TimelineState& state : lane_states(intervals, lane)) {
        const Stretch stretch = stretch_of(columns, state.start_ms, state.end_ms);
        if (lit_before && is_lit(state) && before.width() >= SEPARATED_COLUMNS &&
            stretch.width() >= SEPARATED_COLUMNS)
            flags[stretch.first] |= SEPARATOR;
        before = stretch;
        lit_before = is_lit(state);
        char head[64];
        if (state.transient_ms) {
            const Stretch transient =
                stretch_of(columns, state.end_ms - state.transient_ms, state.end_ms);
            mark(flags, transient, SHORT);
            std::snprintf(head, sizeof head, "%d\t%d\t%d\t", panel, transient.first,
                          transient.last);
            if (transient.first > last_short && columns.at_least_narrowest(state.transient_ms))
                marks.push_back(std::string("short\t") + head + std::to_string(state.transient_ms));
            last_short = transient.first;
        }
        std::snprintf(head, sizeof head, "%d\t%d\t%d\t", panel, stretch.first, stretch.last);
        if (is_lit(state) && stretch.width() >= LABEL_COLUMNS)
            marks.push_back(std::string("label\t") + head + points_text(state.value));
    }
    std::printf("answers\t%d\t%s\t", panel, timeline_lane_name(lane));
    print_lane(flags);
    for (const std::string& line : marks)
        std::printf("%s\n", line.c_str());
}

// ---- The summary ----

unsigned long long ull(uint64_t value)
{
    return value;
}

void print_figures(const TimelineFigures& figures)
{
    std::printf("transient_ms\t%lu\n", static_cast<unsigned long>(TRANSIENT_MS));
    std::printf("sessions\t%u\t%llu\t%llu\n", figures.sessions, ull(figures.length_ms),
                ull(figures.held_ms));
    std::printf("frames\t%lu\t%lu\n", static_cast<unsigned long>(figures.shortest_frame_ms),
                static_cast<unsigned long>(figures.longest_frame_ms));
    for (int panel = 0; panel < PANEL_COUNT; ++panel) {
        const RuleFigures& rule = figures.rules[panel];
        std::printf("rule\t%d\t%s\t%llu\t%llu\t%llu\n", panel,
                    timeline_lane_name(TIMELINE_CONTACT_LANES + panel), ull(rule.dark_ms),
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

void print_states(const std::vector<SessionInterval>& intervals)
{
    for (int lane = 0; lane < TIMELINE_LANE_COUNT; ++lane)
        for (const TimelineState& state : lane_states(intervals, lane))
            std::printf("state\t%d\t%s\t%lu\t%lu\t%s\t%d\t%lu\n", lane, timeline_lane_name(lane),
                        static_cast<unsigned long>(state.start_ms),
                        static_cast<unsigned long>(state.end_ms),
                        timeline_lane_kind(lane) == LANE_ANSWER ? points_text(state.value).c_str()
                        : state.value                           ? "1"
                                                                : "0",
                        state.dark_while_held, static_cast<unsigned long>(state.transient_ms));
}

void print_picture(const Session& session, int column_count)
{
    const std::vector<SessionInterval> intervals = session_intervals(session);
    const uint64_t length_ms = session.empty() ? 0 : session.back().ms;
    // A session of no length has no intervals to place.
    const Columns columns = {column_count, length_ms};
    std::printf("columns\t%d\t%llu\n", column_count, ull(length_ms));
    print_contacts(intervals, columns);
    for (int lane = TIMELINE_CONTACT_LANES; lane < TIMELINE_LANE_COUNT; ++lane)
        print_answers(intervals, columns, lane);
    TimelineFigures figures = {};
    add_session_figures(session, intervals, figures);
    print_figures(figures);
}

bool summarise(int count, char** paths)
{
    TimelineFigures figures = {};
    for (int i = 0; i < count; ++i) {
        Session session;
        if (!read_session(paths[i], session))
            return false;
        add_session_figures(session, session_intervals(session), figures);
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
    std::fputs(
        "usage: session_timeline FILE | --states FILE | --columns N FILE | --summary FILE...\n",
        stderr);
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
    if (argc == 3 && std::strcmp(argv[1], "--states") == 0) {
        if (!read_session(argv[2], session))
            return 1;
        print_states(session_intervals(session));
        return written();
    }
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
