/*
 * Turns session text into timed sets of held buttons and back, follows frames as they are recorded
 * or replayed, and cuts a session into intervals. Text from a string or a file passes through one
 * block-based reader, which assembles each line, checks it and appends it to a private session,
 * handed to the caller only when the whole text has been accepted. Recording and playing keep
 * their state in small structs that must be started first, then given one clock reading per frame.
 * Button sets are bit masks whose bit numbers also index the name table, so parsing and writing
 * share one order.
 */
#include "session/session.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// It starts with the comment character, so the parser skips it like any comment and does not
// require it. The extern declaration in session.h gives this const external linkage.
const char* const SESSION_HEADER = "# stickscope session";

// Position is meaning here: a name's index is its bit in a ButtonSet, so reordering entries would
// change what existing files mean.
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

// How many bytes of a file's text a message quotes.
const size_t QUOTED_MOST = 32;
const char BYTE_ORDER_MARK[] = "\xef\xbb\xbf";
// The array's closing NUL is not part of the mark, hence the minus one.
const size_t BYTE_ORDER_MARK_SIZE = sizeof BYTE_ORDER_MARK - 1;

std::string number_text(uint32_t value)
{
    // The largest 32-bit value takes ten digits and a NUL.
    char text[16];
    std::sprintf(text, "%lu", static_cast<unsigned long>(value));
    return text;
}

// Text as a message shows it: each byte outside printable ASCII as \xNN, so
// that nothing in a file reaches a terminal as a control; past `most`
// bytes, cut short with "...".
std::string escaped(const char* text, size_t length, size_t most)
{
    std::string out;
    for (size_t i = 0; i < length && i < most; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= ' ' && byte < 0x7f) {
            out += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::sprintf(escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    return length > most ? out + "..." : out;
}

// A run of a line's bytes, not copied.
struct Field {
    // Points into the text being parsed, with no NUL after it. For a session that is the reader's
    // line buffer, so a field must not outlive its line.
    const char* text;
    size_t length;

    bool is(const char* word) const
    {
        return length == std::strlen(word) && std::memcmp(text, word, length) == 0;
    }
    std::string shown() const { return escaped(text, length, QUOTED_MOST); }
    std::string quoted() const { return "'" + shown() + "'"; }
};

bool is_space(char c)
{
    // strchr also finds the terminating NUL of FIELD_SPACE, so without the first test a NUL byte
    // in a file would count as a space.
    return c != '\0' && std::strchr(FIELD_SPACE, c) != NULL;
}

// The first field at or after `from` in the line ending at `end`, or an
// empty one at `end`.
Field next_field(const char* from, const char* end)
{
    while (from < end && is_space(*from))
        ++from;
    const char* to = from;
    while (to < end && !is_space(*to))
        ++to;
    Field field = {from, static_cast<size_t>(to - from)};
    return field;
}

struct LineReader {
    std::string name; // as messages show it
    // Stays 0 until the first line ends, which is how the reader knows that a byte-order mark may
    // still come.
    int number;
    // Refers to the caller's string, which must outlive the reader and is written only on a fault.
    std::string& error;

    LineReader(const std::string& file, std::string& message)
        : name(escaped(file.data(), file.size(), file.size())), number(0), error(message)
    {
    }

    bool fail(const std::string& what)
    {
        error = name + ":" + number_text(static_cast<uint32_t>(number)) + ": " + what;
        return false;
    }
    // A fault of the whole file, or of reading it.
    bool fail_file(const std::string& what)
    {
        error = name + ": " + what;
        return false;
    }
};

// All bytes are checked as digits before any arithmetic, so a long non-number is reported as not a
// number rather than as too large. The field must not be empty, which would read as 0; parse_line
// sees to that.
bool parse_time(LineReader& reader, const Field& text, uint32_t& ms)
{
    const uint32_t limit = 0xffffffffu;
    uint32_t value = 0;
    for (size_t i = 0; i < text.length; ++i)
        if (text.text[i] < '0' || text.text[i] > '9')
            return reader.fail("time " + text.quoted() + " is not a whole number of milliseconds");
    for (size_t i = 0; i < text.length; ++i) {
        const uint32_t digit = static_cast<uint32_t>(text.text[i] - '0');
        // Tests before multiplying, so the value cannot wrap. With 429496729 so far, a digit 5
        // gives (limit - 5) / 10 = 429496729 and passes as 4294967295; a digit 6 gives 429496728
        // and is refused.
        if (value > (limit - digit) / 10)
            return reader.fail("time " + text.shown() + " is too large");
        value = value * 10 + digit;
    }
    ms = value;
    return true;
}

int button_named(const Field& name)
{
    for (int button = 0; button < BUTTON_COUNT; ++button)
        if (name.is(BUTTON_NAMES[button]))
            return button;
    return -1;
}

bool parse_held(LineReader& reader, const Field& text, ButtonSet& held)
{
    held = 0;
    if (text.is(NOTHING_HELD))
        return true;
    const char* const end = text.text + text.length;
    // The loop's increment steps over the separator. For "up+" the second pass starts at the end
    // and finds an empty name, so a trailing '+' is refused, as are a leading one and a doubled
    // one.
    for (const char* start = text.text;; ++start) {
        const char* separator = start;
        while (separator < end && *separator != NAME_SEPARATOR)
            ++separator;
        const Field name = {start, static_cast<size_t>(separator - start)};
        if (name.length == 0)
            return reader.fail("an empty button name in " + text.quoted());
        const int button = button_named(name);
        if (button < 0)
            return reader.fail("unknown button " + name.quoted());
        if (held & (1u << button))
            return reader.fail("button " + name.quoted() + " is named twice");
        held |= 1u << button;
        if (separator == end)
            return true;
        start = separator;
    }
}

// One line, without its line end: ignored, or a time and the set held.
bool parse_line(LineReader& reader, const char* line, size_t length, Session& session)
{
    const char* const end = line + length;
    const Field time = next_field(line, end);
    // Leading spaces are already skipped, so an indented comment is ignored too. A '#' later in
    // the line is not a comment and is refused as an extra field.
    if (time.length == 0 || time.text[0] == COMMENT)
        return true;
    const Field held = next_field(time.text + time.length, end);
    if (held.length == 0)
        return reader.fail("a time and the set held expected, found " + time.quoted() + " alone");
    const Field more = next_field(held.text + held.length, end);
    if (more.length != 0)
        return reader.fail(more.quoted() + " after the set held");
    SessionLine parsed;
    if (!parse_time(reader, time, parsed.ms) || !parse_held(reader, held, parsed.held))
        return false;
    // An empty session means no timed line yet, so comments and blank lines may come before the 0.
    if (session.empty() && parsed.ms != 0)
        return reader.fail("the first time is " + time.shown() + ", not 0");
    // Equal times are accepted; session_intervals later drops the stretch of no length between
    // them.
    if (!session.empty() && parsed.ms < session.back().ms)
        return reader.fail("time " + time.shown() + " goes back from " +
                           number_text(session.back().ms));
    session.push_back(parsed);
    return true;
}

// Takes a session's text a block at a time, a line at a time: what it holds
// is the line being read, at most SESSION_LINE_LIMIT bytes, and the lines
// read so far.
struct TextReader {
    LineReader lines;
    Session session;
    // The extra bytes let a first line carry its mark and still have the full limit for its own
    // text.
    char line[SESSION_LINE_LIMIT + BYTE_ORDER_MARK_SIZE];
    size_t length;
    unsigned long taken;
    // The last block ended in a CR whose line is already finished, so an LF opening the next block
    // belongs to it.
    bool after_cr;

    TextReader(const std::string& name, std::string& error)
        : lines(name, error), session(), length(0), taken(0), after_cr(false)
    {
    }

    // A byte-order mark before the first line is no part of it.
    size_t mark_length() const
    {
        return lines.number == 0 && length >= BYTE_ORDER_MARK_SIZE &&
                       std::memcmp(line, BYTE_ORDER_MARK, BYTE_ORDER_MARK_SIZE) == 0
                   ? BYTE_ORDER_MARK_SIZE
                   : 0;
    }

    bool end_line()
    {
        // Must come before the line number goes up, since mark_length recognises a mark only while
        // the number is 0.
        const size_t mark = mark_length();
        ++lines.number;
        const bool parsed = parse_line(lines, line + mark, length - mark, session);
        length = 0;
        return parsed;
    }

    // Where the line from `at` ends: at its CR or LF, or at `count`.
    static size_t line_end(const char* bytes, size_t at, size_t count)
    {
        const void* lf = std::memchr(bytes + at, '\n', count - at);
        const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - bytes) : count;
        // Searches only up to the LF found, so whichever of the two comes first ends the line.
        const void* cr = std::memchr(bytes + at, '\r', end - at);
        return cr ? static_cast<size_t>(static_cast<const char*>(cr) - bytes) : end;
    }

    // CR LF is one line end, and CR or LF alone is one; a CR LF may come
    // in two blocks.
    bool take(const char* bytes, size_t count)
    {
        // taken never exceeds the limit, so the subtraction cannot wrap, as adding count to taken
        // could.
        if (count > SESSION_SIZE_LIMIT - taken)
            return lines.fail_file(session_too_large());
        taken += count;
        if (count == 0)
            return true;
        // With "500 up\r" in one block and "\n650 -" in the next, the LF is skipped here;
        // otherwise it would count as a blank line and put later line numbers out by one. An empty
        // block returns earlier and leaves after_cr standing.
        size_t at = after_cr && bytes[0] == '\n' ? 1 : 0;
        after_cr = false;
        while (at < count) {
            size_t end = line_end(bytes, at, count);
            if (!add_to_line(bytes + at, end - at))
                return false;
            // No line end in the rest of the block: the bytes wait in the line buffer for the next
            // block or for finish.
            if (end == count)
                break;
            if (!end_line())
                return false;
            if (bytes[end] == '\r' && end + 1 == count)
                after_cr = true;
            else if (bytes[end] == '\r' && bytes[end + 1] == '\n')
                ++end;
            at = end + 1;
        }
        return true;
    }

    bool add_to_line(const char* bytes, size_t count)
    {
        // Copies no more than fits. Bytes left over mean the line is too long even with a mark;
        // otherwise the length test decides, allowing the three extra bytes only when a mark is
        // really there.
        const size_t room = sizeof line - length;
        const size_t added = count < room ? count : room;
        std::memcpy(line + length, bytes, added);
        length += added;
        if (added == count && length <= SESSION_LINE_LIMIT + mark_length())
            return true;
        // The line never reaches end_line, so it is counted here for the message to name it.
        ++lines.number;
        return lines.fail("a line longer than " +
                          number_text(static_cast<uint32_t>(SESSION_LINE_LIMIT)) + " bytes");
    }

    // The last line needs no line end. A refused text leaves `read` as it was.
    bool finish(Session& read)
    {
        // After a final line end nothing is pending. An empty text therefore succeeds, with an
        // empty session.
        if (length > 0 && !end_line())
            return false;
        read.swap(session);
        return true;
    }
};

// ---- Writing ----

// Writes the held set's names at `out`; returns where it ended.
char* put_held(char* out, ButtonSet held)
{
    // Callers provide SESSION_LINE_SIZE bytes. The longest line is ten digits and a space, nine
    // names of 53 characters, eight separators, a newline and a NUL: 74 bytes.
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

std::string session_too_large()
{
    // Shifting by 20 turns bytes into MiB: 64.
    return "more than " + number_text(static_cast<uint32_t>(SESSION_SIZE_LIMIT >> 20)) +
           " MiB, too large to be a session";
}

bool parse_session(const std::string& text, const std::string& name, Session& session,
                   std::string& error)
{
    TextReader reader(name, error);
    return reader.take(text.data(), text.size()) && reader.finish(session);
}

bool read_session_file(const char* path, Session& session, std::string& error)
{
    TextReader reader(path, error);
    const int file = open(path, O_RDONLY);
    if (file < 0)
        return reader.lines.fail_file(std::strerror(errno));
    // Keeps the descriptor from being inherited by a program this one executes while reading.
    fcntl(file, F_SETFD, FD_CLOEXEC);
    struct stat status;
    bool read_whole = true;
    // Only a regular file's size is known in advance. For a pipe or device, or when fstat fails,
    // the limit is enforced by take as the bytes arrive.
    if (fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size > static_cast<off_t>(SESSION_SIZE_LIMIT)) {
        read_whole = reader.lines.fail_file(session_too_large());
    }
    char block[65536];
    while (read_whole) {
        const ssize_t got = read(file, block, sizeof block);
        if (got == 0)
            break;
        // A read interrupted by a signal matches neither branch, so the loop simply tries again.
        if (got < 0 && errno != EINTR)
            read_whole = reader.lines.fail_file(std::strerror(errno));
        else if (got > 0)
            read_whole = reader.take(block, static_cast<size_t>(got));
    }
    close(file);
    // A failure anywhere skips finish, so the caller's session keeps its old content.
    return read_whole && reader.finish(session);
}

int format_session_line(uint32_t ms, ButtonSet held, char line[SESSION_LINE_SIZE])
{
    // The newline replaces the NUL left by put_held and a new NUL follows, which the returned
    // length leaves out.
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
    // The first frame gives a line even when nothing is held, so the text starts at time 0 as
    // parse_line demands.
    if (!recorder.started) {
        recorder.started = true;
        recorder.first = now;
    } else if (held == recorder.last) {
        return false;
    }
    recorder.last = held;
    // Unsigned subtraction stays right across one wrap of the clock: from 4294967290 to 10 is 16
    // ms.
    format_session_line(now - recorder.first, held, line);
    return true;
}

void start_playing(SessionPlayer& player, const Session& session)
{
    // Keeps a pointer, not a copy: the session must stay alive while it is played.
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
    // Catches up on every line now due and keeps the last. With lines at 500, 650 and 683, a frame
    // at 700 following one at 490 returns the set of 683 and the other two are never seen. After
    // the last line its set stays held.
    while (player.next < session.size() && session[player.next].ms <= elapsed)
        player.held = session[player.next++].held;
    return player.held;
}

ButtonSet held_buttons()
{
    ButtonSet held = 0;
    // Relies on BUTTON_FIELDS having the same order as the bits.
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

std::string quoted(const std::string& text)
{
    return "'" + escaped(text.data(), text.size(), QUOTED_MOST) + "'";
}

void rules_answer(ButtonSet held, PointSet points[PANEL_COUNT])
{
    stickrules_answer_all(held, points);
}

std::vector<SessionInterval> session_intervals(const Session& session)
{
    std::vector<SessionInterval> intervals;
    // At most one a line: room for them all at once, so that a long
    // session's intervals take no more memory than they need.
    intervals.reserve(session.size());
    for (size_t line = 0; line < session.size(); ++line) {
        const SessionLine& from = session[line];
        // The last line has no successor, so it ends at its own time and gives no interval. Lines
        // at 0, 500, 650, 683 and 2000 with differing sets give four intervals, the last from 683
        // to 2000.
        const uint32_t end = line + 1 < session.size() ? session[line + 1].ms : session.back().ms;
        if (end == from.ms)
            continue;
        // A skipped line took no time, so the previous interval ends exactly where this one starts
        // and can be extended, even if a different set came between them.
        if (!intervals.empty() && intervals.back().held == from.held) {
            intervals.back().end_ms = end;
            continue;
        }
        SessionInterval interval;
        interval.start_ms = from.ms;
        interval.end_ms = end;
        interval.held = from.held;
        rules_answer(from.held, interval.points);
        for (int panel = 0; panel < PANEL_COUNT; ++panel)
            interval.headings[panel] = 0;
        intervals.push_back(interval);
    }
    return intervals;
}
