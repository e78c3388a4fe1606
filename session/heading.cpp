// Each rule's heading over a session, by the rules' library: followed frame
// by frame, and over a session's intervals, split where a heading changes.

#include "session/session.h"

#include <cstdio>
#include <cstring>

namespace {

const char SETTLE_SEPARATOR = ':';

bool policy_of(const std::string& name, int& policy)
{
    for (policy = 0; policy < STICKRULES_POLICY_COUNT; ++policy)
        if (name == stickrules_policy_name(policy))
            return true;
    return false;
}

// A whole number of ms up to MOST_SETTLE_MS, digits alone.
bool settle_of(const std::string& text, uint32_t& settle_ms)
{
    settle_ms = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        settle_ms = settle_ms * 10 + (text[i] - '0');
        if (settle_ms > MOST_SETTLE_MS)
            return false;
    }
    return !text.empty();
}

std::string policy_names()
{
    std::string names;
    for (int policy = 0; policy < STICKRULES_POLICY_COUNT; ++policy) {
        if (policy > 0)
            names += policy + 1 == STICKRULES_POLICY_COUNT ? " or " : ", ";
        names += stickrules_policy_name(policy);
    }
    return names;
}

PointSet point_set(int point)
{
    return point == STICKRULES_NO_POINT ? 0 : 1u << point;
}

bool same_headings(const PointSet a[PANEL_COUNT], const PointSet b[PANEL_COUNT])
{
    return std::memcmp(a, b, PANEL_COUNT * sizeof a[0]) == 0;
}

} // namespace

bool parse_heading_choice(const std::string& text, HeadingChoice& choice, std::string& error)
{
    const size_t separator = text.find(SETTLE_SEPARATOR);
    const std::string name = text.substr(0, separator);
    if (!policy_of(name, choice.policy)) {
        error = "unknown heading policy " + quoted(name) + " (" + policy_names() + ")";
        return false;
    }
    const std::string settle = separator == std::string::npos ? "0" : text.substr(separator + 1);
    if (!settle_of(settle, choice.settle_ms)) {
        char most[16];
        std::sprintf(most, "%lu", static_cast<unsigned long>(MOST_SETTLE_MS));
        error =
            "heading settle " + quoted(settle) + " is not a whole number of ms from 0 to " + most;
        return false;
    }
    return true;
}

void start_headings(RuleHeadings& headings, HeadingChoice choice)
{
    for (int panel = 0; panel < PANEL_COUNT; ++panel)
        stickrules_heading_start(&headings.rules[panel], choice.policy, choice.settle_ms);
}

void update_headings(RuleHeadings& headings, const PointSet points[PANEL_COUNT], uint32_t ms,
                     PointSet now[PANEL_COUNT])
{
    for (int panel = 0; panel < PANEL_COUNT; ++panel)
        now[panel] =
            point_set(stickrules_heading_update(&headings.rules[panel], points[panel], ms));
}

// A policy's value changes only with an answer, at an interval's start; a
// settled heading follows it settle_ms later, if nothing changed it before.
// So within an interval a heading can change only settle_ms after the start
// of that interval or an earlier one: each such time is asked of the
// library, in order, once.
std::vector<SessionInterval> heading_intervals(const std::vector<SessionInterval>& intervals,
                                               HeadingChoice choice)
{
    std::vector<SessionInterval> split;
    RuleHeadings headings;
    start_headings(headings, choice);
    size_t settling = 0; // the interval whose start + settle_ms is asked next
    for (size_t i = 0; i < intervals.size(); ++i) {
        SessionInterval piece = intervals[i];
        update_headings(headings, piece.points, piece.start_ms, piece.headings);
        split.push_back(piece);
        for (; settling <= i; ++settling) {
            const uint64_t ms = uint64_t(intervals[settling].start_ms) + choice.settle_ms;
            if (ms >= piece.end_ms)
                break;
            if (ms <= piece.start_ms)
                continue;
            update_headings(headings, piece.points, static_cast<uint32_t>(ms), piece.headings);
            if (same_headings(piece.headings, split.back().headings))
                continue;
            split.back().end_ms = piece.start_ms = static_cast<uint32_t>(ms);
            split.push_back(piece);
        }
    }
    return split;
}
