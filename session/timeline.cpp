// What every timeline shows: the lanes, their states, transients, dark while
// held and the summary's figures, for the desktop's picture and the page.

#include "session/session.h"

namespace {

const ButtonSet DIRECTIONS = (1u << DIRECTION_COUNT) - 1;
const int OPPOSITE = DIRECTION_COUNT / 2;

bool holds(ButtonSet held, int button)
{
    return (held >> button) & 1;
}

bool is_answer(int lane)
{
    return lane >= TIMELINE_CONTACT_LANES;
}

// What a moment makes of one lane whose state going on is `going`.
void step_lane(TimelineLanes::Going& going, bool started, int lane, uint32_t ms, ButtonSet held,
               const PointSet points[PANEL_COUNT], TimelineStep& step)
{
    step.value = timeline_value(lane, held, points);
    step.marks = timeline_dark_while_held(lane, held, step.value) ? MARK_DARK_WHILE_HELD : 0;
    step.ended_ms = 0;
    if (started && step.value == going.value)
        return;
    if (started) {
        step.marks |= MARK_CHANGE;
        step.ended_ms = ms - going.start_ms;
        if (is_answer(lane) && going.after_change && step.ended_ms < TRANSIENT_MS)
            step.marks |= MARK_TRANSIENT_ENDED;
    }
    going.start_ms = ms;
    going.value = step.value;
    going.after_change = started;
}

// ---- The stick alone, for the summary ----

// A stretch of the same directions held, exit left out.
struct Held {
    uint32_t start_ms;
    uint32_t end_ms;
    ButtonSet directions;
};

std::vector<Held> directions_held(const std::vector<SessionInterval>& intervals)
{
    std::vector<Held> stretches;
    for (size_t i = 0; i < intervals.size(); ++i) {
        const ButtonSet directions = intervals[i].held & DIRECTIONS;
        if (!stretches.empty() && stretches.back().directions == directions) {
            stretches.back().end_ms = intervals[i].end_ms;
            continue;
        }
        const Held stretch = {intervals[i].start_ms, intervals[i].end_ms, directions};
        stretches.push_back(stretch);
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

void add_together(const std::vector<Held>& stretches, int least, int most,
                  TogetherFigures& together)
{
    bool before = false;
    for (size_t i = 0; i < stretches.size(); ++i) {
        const bool now = holds_pair(stretches[i].directions, least, most);
        together.times += now && !before;
        together.ms += now ? stretches[i].end_ms - stretches[i].start_ms : 0;
        before = now;
    }
}

// Frames are at least this long: the frame loop waits for more than
// FRAME_WAIT_MS after each.
const uint32_t SHORTEST_FRAME_MS = FRAME_WAIT_MS + 1;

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

// A bounce: a direction released and closed again within TRANSIENT_MS.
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
                bounces[button] += stretches[i].start_ms - released_ms < TRANSIENT_MS;
            }
        }
    }
}

void add_rule(const std::vector<SessionInterval>& intervals, int panel, RuleFigures& figures)
{
    const int lane = TIMELINE_CONTACT_LANES + panel;
    const std::vector<TimelineState> states = lane_states(intervals, lane);
    for (size_t i = 0; i < states.size(); ++i) {
        const TimelineState& state = states[i];
        if (state.dark_while_held)
            figures.dark_ms += state.end_ms - state.start_ms;
        figures.changes += state.before_change;
        figures.short_states += state.transient_ms != 0;
    }
}

} // namespace

TimelineLaneKind timeline_lane_kind(int lane)
{
    return is_answer(lane) ? LANE_ANSWER : LANE_CONTACT;
}

const char* timeline_lane_name(int lane)
{
    if (lane < 0 || lane >= TIMELINE_LANE_COUNT)
        return 0;
    return is_answer(lane) ? stickrules_rule_name(lane - TIMELINE_CONTACT_LANES)
                           : BUTTON_NAMES[lane];
}

void start_timeline(TimelineLanes& lanes)
{
    const TimelineLanes::Going none = {0, 0, false};
    lanes.started = false;
    for (int lane = 0; lane < TIMELINE_LANE_COUNT; ++lane)
        lanes.going[lane] = none;
}

uint32_t timeline_value(int lane, ButtonSet held, const PointSet points[PANEL_COUNT])
{
    return is_answer(lane) ? points[lane - TIMELINE_CONTACT_LANES] : (held >> lane) & 1;
}

bool timeline_dark_while_held(int lane, ButtonSet held, uint32_t value)
{
    return is_answer(lane) && value == 0 && (held & DIRECTIONS) != 0;
}

void timeline_moment(TimelineLanes& lanes, uint32_t ms, ButtonSet held,
                     const PointSet points[PANEL_COUNT], TimelineStep steps[TIMELINE_LANE_COUNT])
{
    for (int lane = 0; lane < TIMELINE_LANE_COUNT; ++lane)
        step_lane(lanes.going[lane], lanes.started, lane, ms, held, points, steps[lane]);
    lanes.started = true;
}

std::vector<TimelineState> lane_states(const std::vector<SessionInterval>& intervals, int lane)
{
    std::vector<TimelineState> states;
    TimelineLanes::Going going = {0, 0, false};
    TimelineStep step;
    for (size_t i = 0; i < intervals.size(); ++i) {
        const SessionInterval& interval = intervals[i];
        step_lane(going, i > 0, lane, interval.start_ms, interval.held, interval.points, step);
        const bool dark = (step.marks & MARK_DARK_WHILE_HELD) != 0;
        const bool change = (step.marks & MARK_CHANGE) != 0;
        if (!states.empty()) {
            TimelineState& last = states.back();
            if (!change && last.dark_while_held == dark) {
                last.end_ms = interval.end_ms;
                continue;
            }
            last.before_change = change;
            last.transient_ms = step.marks & MARK_TRANSIENT_ENDED ? step.ended_ms : 0;
        }
        const TimelineState state = {
            interval.start_ms, interval.end_ms, step.value, dark, false, 0};
        states.push_back(state);
    }
    return states;
}

void add_session_figures(const Session& session, const std::vector<SessionInterval>& intervals,
                         TimelineFigures& figures)
{
    ++figures.sessions;
    figures.length_ms += session.empty() ? 0 : session.back().ms;
    for (size_t i = 0; i < intervals.size(); ++i)
        if (intervals[i].held & DIRECTIONS)
            figures.held_ms += intervals[i].end_ms - intervals[i].start_ms;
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
