#include "session/session.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

const char* const SESSION_HEADER = "# stickscope session";

const char* const BUTTON_NAMES[BTN_EXIT + 1] = {
    "up", "up_left", "left", "down_left", "down", "down_right", "right", "up_right", "exit",
};

const char* const NOTHING_HELD = "-";

namespace {

const int BUTTON_COUNT = BTN_EXIT + 1;
const char NAME_SEPARATOR = '+';
const char COMMENT = '#';
const char* const FIELD_SPACE = " \t";

// ---- Reading ----

std::string number_text(uint32_t value)
{
    char text[16];
    std::sprintf(text, "%lu", static_cast<unsigned long>(value));
    return text;
}

struct LineReader {
    const std::string& name;
    int number;
    std::string& error;

    bool fail(const std::string& what)
    {
        error = name + ":" + number_text(static_cast<uint32_t>(number)) + ": " + what;
        return false;
    }
};

// The fields of a line, split at runs of spaces and tabs.
std::vector<std::string> fields_of(const std::string& line)
{
    std::vector<std::string> fields;
    std::string::size_type start = line.find_first_not_of(FIELD_SPACE);
    while (start != std::string::npos) {
        const std::string::size_type end = line.find_first_of(FIELD_SPACE, start);
        fields.push_back(line.substr(start, end == std::string::npos ? end : end - start));
        start = line.find_first_not_of(FIELD_SPACE, end);
    }
    return fields;
}

bool parse_time(LineReader& reader, const std::string& text, uint32_t& ms)
{
    if (text.find_first_not_of("0123456789") != std::string::npos)
        return reader.fail("time '" + text + "' is not a whole number of milliseconds");
    const uint32_t limit = 0xffffffffu;
    uint32_t value = 0;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        const uint32_t digit = static_cast<uint32_t>(text[i] - '0');
        if (value > (limit - digit) / 10)
            return reader.fail("time " + text + " is too large");
        value = value * 10 + digit;
    }
    ms = value;
    return true;
}

int button_named(const std::string& name)
{
    for (int button = 0; button < BUTTON_COUNT; ++button)
        if (name == BUTTON_NAMES[button])
            return button;
    return -1;
}

bool parse_held(LineReader& reader, const std::string& text, ButtonSet& held)
{
    held = 0;
    if (text == NOTHING_HELD)
        return true;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find(NAME_SEPARATOR, start);
        const std::string name = text.substr(start, end == std::string::npos ? end : end - start);
        if (name.empty())
            return reader.fail("an empty button name in '" + text + "'");
        const int button = button_named(name);
        if (button < 0)
            return reader.fail("unknown button '" + name + "'");
        if (held & (1u << button))
            return reader.fail("button '" + name + "' is named twice");
        held |= 1u << button;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool ignored(const std::string& line)
{
    const std::string::size_type first = line.find_first_not_of(FIELD_SPACE);
    return first == std::string::npos || line[first] == COMMENT;
}

bool parse_line(LineReader& reader, const std::string& line, Session& session)
{
    const std::vector<std::string> fields = fields_of(line);
    if (fields.size() < 2)
        return reader.fail("a time and the set held expected, found '" + fields[0] + "' alone");
    if (fields.size() > 2)
        return reader.fail("'" + fields[2] + "' after the set held");
    SessionLine parsed;
    if (!parse_time(reader, fields[0], parsed.ms) || !parse_held(reader, fields[1], parsed.held))
        return false;
    if (session.empty() && parsed.ms != 0)
        return reader.fail("the first time is " + fields[0] + ", not 0");
    if (!session.empty() && parsed.ms < session.back().ms)
        return reader.fail("time " + fields[0] + " goes back from " +
                           number_text(session.back().ms));
    session.push_back(parsed);
    return true;
}

// ---- Writing ----

// Writes the held set's names at `out`; returns where it ended.
char* put_held(char* out, ButtonSet held)
{
    if (held == 0)
        return out + std::sprintf(out, "%s", NOTHING_HELD);
    const char* separator = "";
    for (int button = 0; button < BUTTON_COUNT; ++button)
        if (held & (1u << button)) {
            out += std::sprintf(out, "%s%s", separator, BUTTON_NAMES[button]);
            separator = "+";
        }
    return out;
}

} // namespace

bool parse_session(const std::string& text, const std::string& name, Session& session,
                   std::string& error)
{
    Session parsed;
    LineReader reader = {name, 0, error};
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line[line.size() - 1] == '\r')
            line.erase(line.size() - 1);
        ++reader.number;
        if (!ignored(line) && !parse_line(reader, line, parsed))
            return false;
        start = end + 1;
    }
    session.swap(parsed);
    return true;
}

bool read_session_file(const char* path, Session& session, std::string& error)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    const bool failed = std::ferror(file) != 0;
    const int reason = errno;
    std::fclose(file);
    if (failed) {
        error = std::string(path) + ": " + std::strerror(reason);
        return false;
    }
    return parse_session(text, path, session, error);
}

int format_session_line(uint32_t ms, ButtonSet held, char line[SESSION_LINE_SIZE])
{
    char* end = line + std::sprintf(line, "%lu ", static_cast<unsigned long>(ms));
    end = put_held(end, held);
    *end++ = '\n';
    *end = '\0';
    return static_cast<int>(end - line);
}

std::string held_text(ButtonSet held)
{
    char text[SESSION_LINE_SIZE];
    put_held(text, held);
    return text;
}

void start_recording(SessionRecorder& recorder)
{
    recorder.started = false;
    recorder.first = 0;
    recorder.last = 0;
}

bool record_frame(SessionRecorder& recorder, uint32_t now, ButtonSet held,
                  char line[SESSION_LINE_SIZE])
{
    if (!recorder.started) {
        recorder.started = true;
        recorder.first = now;
    } else if (held == recorder.last) {
        return false;
    }
    recorder.last = held;
    format_session_line(now - recorder.first, held, line);
    return true;
}

void start_playing(SessionPlayer& player, const Session& session)
{
    player.session = &session;
    player.next = 0;
    player.started = false;
    player.first = 0;
    player.held = 0;
}

ButtonSet play_frame(SessionPlayer& player, uint32_t now)
{
    if (!player.started) {
        player.started = true;
        player.first = now;
    }
    const uint32_t elapsed = now - player.first;
    const Session& session = *player.session;
    while (player.next < session.size() && session[player.next].ms <= elapsed)
        player.held = session[player.next++].held;
    return player.held;
}

ButtonSet held_buttons()
{
    ButtonSet held = 0;
    for (int button = 0; button < BUTTON_COUNT; ++button)
        if (stick_state.*BUTTON_FIELDS[button] != 0)
            held |= 1u << button;
    return held;
}

std::string points_text(PointSet points)
{
    std::string text;
    for (int point = 0; point < COMPASS_POINT_COUNT; ++point)
        if (points & (1u << point)) {
            if (!text.empty())
                text += NAME_SEPARATOR;
            text += stickrules_point_name(point);
        }
    return text.empty() ? NOTHING_HELD : text;
}

void rules_answer(ButtonSet held, PointSet points[PANEL_COUNT])
{
    stickrules_answer_all(held, points);
}

std::vector<SessionInterval> session_intervals(const Session& session)
{
    std::vector<SessionInterval> intervals;
    for (size_t line = 0; line < session.size(); ++line) {
        const SessionLine& from = session[line];
        const uint32_t end = line + 1 < session.size() ? session[line + 1].ms : session.back().ms;
        if (end == from.ms)
            continue;
        if (!intervals.empty() && intervals.back().held == from.held) {
            intervals.back().end_ms = end;
            continue;
        }
        SessionInterval interval;
        interval.start_ms = from.ms;
        interval.end_ms = end;
        interval.held = from.held;
        rules_answer(from.held, interval.points);
        intervals.push_back(interval);
    }
    return intervals;
}
