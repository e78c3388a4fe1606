// The session library: the file's format (good files and bad ones with their
// exact messages), the recorder and the player over frames, and the
// intervals with what each rule lights, against hand-written tables.

#include "session/session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;

const ButtonSet UP = 1u << BTN_UP;
const ButtonSet UP_LEFT = 1u << BTN_UP_LEFT;
const ButtonSet LEFT = 1u << BTN_LEFT;
const ButtonSet DOWN_RIGHT = 1u << BTN_DOWN_RIGHT;
const ButtonSet RIGHT = 1u << BTN_RIGHT;
const ButtonSet UP_RIGHT = 1u << BTN_UP_RIGHT;
const ButtonSet EXIT = 1u << BTN_EXIT;

std::string lines_text(const Session& session)
{
    std::string text;
    for (const SessionLine& line : session)
        text += std::to_string(line.ms) + ":" + std::to_string(line.held) + " ";
    return text;
}

struct GoodFile {
    std::string text;
    const char* lines; // ms:held for each line, held as a number
};

// A line of `length` bytes: a comment of dots.
std::string comment_of(size_t length)
{
    return "#" + std::string(length - 1, '.');
}

const GoodFile GOOD_FILES[] = {
    {"", ""},
    {"# stickscope session\n", ""},
    {"# stickscope session\n0 -\n500 up\n650 up+up_left\n683 up_left\n2000 exit\n",
     "0:0 500:1 650:3 683:2 2000:256 "},
    // Any order of names, exit with directions, no newline at the end.
    {"0 up_left+up\n10 left+exit+up_right", "0:3 10:388 "},
    // Blank lines, comments anywhere, tabs and runs of spaces, CRLF.
    {"\n  \n0\t-\r\n# a note\n   # indented note\n7   down+down_right  \r\n", "0:0 7:48 "},
    // The same time twice: the later line holds from then on.
    {"0 -\n0 up\n40 up\n40 right", "0:0 0:1 40:1 40:64 "},
    {"0 up+up_left+left+down_left+down+down_right+right+up_right+exit\n4294967295 -\n",
     "0:511 4294967295:0 "},
    {"000 -\n0012 up\n", "0:0 12:1 "},
    // An editor's byte-order mark before the first line.
    {"\xef\xbb\xbf# stickscope session\n0 -\n5 up\n", "0:0 5:1 "},
    {"\xef\xbb\xbf"
     "0 up",
     "0:1 "},
    // CR alone ends a line too, CR LF once.
    {"# stickscope session\r0 -\r16 up\r", "0:0 16:1 "},
    {"0 -\r\n\r16 up\n\r\n33 left", "0:0 16:1 33:4 "},
    // The longest line there may be, with or without a byte-order mark.
    {comment_of(SESSION_LINE_LIMIT) + "\n0 -\n", "0:0 "},
    {"\xef\xbb\xbf" + comment_of(SESSION_LINE_LIMIT) + "\r0 up\r\n", "0:1 "},
};

TEST(SessionFormat, ReadsGoodFiles)
{
    for (const GoodFile& file : GOOD_FILES) {
        Session session;
        std::string error;
        EXPECT_TRUE(parse_session(file.text, "s.txt", session, error)) << file.text << error;
        EXPECT_EQ(lines_text(session), file.lines) << file.text;
    }
}

struct BadFile {
    std::string text;
    const char* error;
};

const BadFile BAD_FILES[] = {
    {"# stickscope session\n0 -\n650 up\n500 left\n", "s.txt:4: time 500 goes back from 650"},
    {"0 -\n100 up+sideways\n", "s.txt:2: unknown button 'sideways'"},
    {"0 Up\n", "s.txt:1: unknown button 'Up'"},
    {"0 up+left+up\n", "s.txt:1: button 'up' is named twice"},
    {"0 exit+exit\n", "s.txt:1: button 'exit' is named twice"},
    {"0 -\n\n300\n", "s.txt:3: a time and the set held expected, found '300' alone"},
    {"0 -\nup\n", "s.txt:2: a time and the set held expected, found 'up' alone"},
    // The last line needs no line end, however short.
    {"0 -\nx", "s.txt:2: a time and the set held expected, found 'x' alone"},
    {"0 -\n5", "s.txt:2: a time and the set held expected, found '5' alone"},
    {"0 - left\n", "s.txt:1: 'left' after the set held"},
    {"0 -\nx5 up\n", "s.txt:2: time 'x5' is not a whole number of milliseconds"},
    {"-1 up\n", "s.txt:1: time '-1' is not a whole number of milliseconds"},
    {"0 -\n2.5 up\n", "s.txt:2: time '2.5' is not a whole number of milliseconds"},
    {"0 -\n4294967296 up\n", "s.txt:2: time 4294967296 is too large"},
    {"500 up\n", "s.txt:1: the first time is 500, not 0"},
    {"0 up++left\n", "s.txt:1: an empty button name in 'up++left'"},
    {"0 +up\n", "s.txt:1: an empty button name in '+up'"},
    {"0 up+\n", "s.txt:1: an empty button name in 'up+'"},
    {"0 -+up\n", "s.txt:1: unknown button '-'"},
    {"0 up\n# fine\n\n10 left\n5 -\n", "s.txt:5: time 5 goes back from 10"},
    // Lines counted at CR alone, and at CR LF once.
    {"0 -\r500 up\r400 left", "s.txt:3: time 400 goes back from 500"},
    {"0 -\r\n500 up\r\n\r\n400 left\r\n", "s.txt:4: time 400 goes back from 500"},
    // A line longer than any a session holds is refused where it is, its
    // byte-order mark not counted.
    {"0 -\n" + comment_of(SESSION_LINE_LIMIT + 1) + "\n", "s.txt:2: a line longer than 256 bytes"},
    {"\xef\xbb\xbf" + comment_of(SESSION_LINE_LIMIT + 1), "s.txt:1: a line longer than 256 bytes"},
    {"0 -\n5 " + std::string(100000, '+'), "s.txt:2: a line longer than 256 bytes"},
    // What a message quotes is short, every byte outside printable ASCII
    // escaped: a terminal's controls, a NUL, a byte-order mark out of place.
    {"0 " + std::string(100, 'a') + "\n",
     "s.txt:1: unknown button 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...'"},
    {"0 \x1b[2J\x1b[H\n", "s.txt:1: unknown button '\\x1b[2J\\x1b[H'"},
    {"0 u\0p+left\n"s, "s.txt:1: unknown button 'u\\x00p'"},
    {"0 -\n\xef\xbb\xbf"
     "5 up\n",
     "s.txt:2: time '\\xef\\xbb\\xbf5' is not a whole number of milliseconds"},
    {"0 caf\xc3\xa9\x7f\n", "s.txt:1: unknown button 'caf\\xc3\\xa9\\x7f'"},
    {"0 - " + std::string(40, 'z') + " and more",
     "s.txt:1: 'zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz...' after the set held"},
    {std::string(40, '0') + "7 up",
     "s.txt:1: the first time is 00000000000000000000000000000000..., not 0"},
    {"0 -\n" + std::string(40, '9') + " up",
     "s.txt:2: time 99999999999999999999999999999999... is too large"},
};

TEST(SessionFormat, RefusesBadFilesWithTheirLine)
{
    for (const BadFile& file : BAD_FILES) {
        Session session(1, SessionLine{9, 9});
        std::string error;
        EXPECT_FALSE(parse_session(file.text, "s.txt", session, error)) << file.text;
        EXPECT_EQ(error, file.error) << file.text;
        // A refused file leaves the session as it was.
        EXPECT_EQ(lines_text(session), "9:9 ") << file.text;
    }
}

TEST(SessionFormat, ReadsAFileAndNamesOneThatCannotBeRead)
{
    const std::string path = testing::TempDir() + "session_test.txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("# stickscope session\n0 -\n16 up\n16 up 3\n", file);
    std::fclose(file);
    Session session;
    std::string error;
    EXPECT_FALSE(read_session_file(path.c_str(), session, error));
    EXPECT_EQ(error, path + ":4: '3' after the set held");

    const std::string missing = testing::TempDir() + "no/such/session.txt";
    EXPECT_FALSE(read_session_file(missing.c_str(), session, error));
    EXPECT_EQ(error, missing + ": No such file or directory");

    EXPECT_FALSE(read_session_file(testing::TempDir().c_str(), session, error));
    EXPECT_EQ(error, testing::TempDir() + ": Is a directory");
    unlink(path.c_str());
}

TEST(SessionFormat, NamesTheFileWithItsControlBytesEscaped)
{
    Session session;
    std::string error;
    EXPECT_FALSE(parse_session("0 x\n", "a\x1b[2Jb.txt", session, error));
    EXPECT_EQ(error, "a\\x1b[2Jb.txt:1: unknown button 'x'");
}

// A file is read in blocks of 64 KiB: wherever one ends (within a line, or
// between the CR and the LF of a line end), the file reads as its text does,
// to the number of the line that is refused.
TEST(SessionFile, ReadsAsItsTextWhereverTheBlocksEnd)
{
    const std::string path = testing::TempDir() + "session_test_blocks.txt";
    const size_t block = 65536;
    for (const std::string end : {"\r\n", "\r", "\n"}) {
        for (size_t before = 0; before < 3; ++before) {
            // Lines up to a comment whose line end starts `before` bytes
            // ahead of the block's end, more lines, and one that is refused.
            std::string text = "\xef\xbb\xbf";
            int lines = 0;
            for (uint32_t ms = 0; text.size() < block - SESSION_LINE_LIMIT; ms += 16, ++lines)
                text += std::to_string(ms) + (ms % 32 ? " up" : " left+down") + end;
            text += comment_of(block - before - text.size()) + end;
            for (int more = 0; more < 5; ++more, ++lines)
                text += "999999 right" + end;
            text += "5 -" + end;
            lines += 2;
            ASSERT_EQ(text.substr(block - before, end.size()), end);
            {
                std::ofstream file(path, std::ios::binary);
                file << text;
            }
            Session session;
            std::string from_file, from_text;
            EXPECT_FALSE(read_session_file(path.c_str(), session, from_file));
            EXPECT_FALSE(parse_session(text, path, session, from_text));
            EXPECT_EQ(from_file, from_text) << before;
            EXPECT_EQ(from_file,
                      path + ":" + std::to_string(lines) + ": time 5 goes back from 999999")
                << before;
        }
    }
    unlink(path.c_str());
}

const std::string TOO_LARGE = ": more than 64 MiB, too large to be a session";

// A session of exactly `size` bytes: its first line, then comments.
std::string session_of_size(size_t size)
{
    std::string text = "0 -\n";
    const std::string comment = comment_of(SESSION_LINE_LIMIT - 1) + "\n";
    while (text.size() + comment.size() <= size)
        text += comment;
    return text + comment_of(size - text.size() - 1) + "\n";
}

TEST(SessionFormat, RefusesATextTooLargeToBeASession)
{
    EXPECT_EQ(SESSION_SIZE_LIMIT, 64u << 20);
    Session session(1, SessionLine{9, 9});
    std::string error;
    EXPECT_FALSE(
        parse_session(std::string(SESSION_SIZE_LIMIT + 1, '\n'), "big.txt", session, error));
    EXPECT_EQ(error, "big.txt" + TOO_LARGE);
    EXPECT_EQ(lines_text(session), "9:9 ");
}

// A text, and a file, of exactly the limit is read whole.
TEST(SessionFormat, ReadsATextAndAFileOfExactlyTheLimit)
{
    const std::string text = session_of_size(SESSION_SIZE_LIMIT);
    ASSERT_EQ(text.size(), SESSION_SIZE_LIMIT);
    Session session;
    std::string error;
    EXPECT_TRUE(parse_session(text, "big.txt", session, error)) << error;
    EXPECT_EQ(lines_text(session), "0:0 ");
    const std::string path = testing::TempDir() + "session_test_limit.txt";
    {
        std::ofstream file(path, std::ios::binary);
        file << text;
    }
    session.clear();
    EXPECT_TRUE(read_session_file(path.c_str(), session, error)) << error;
    EXPECT_EQ(lines_text(session), "0:0 ");
    unlink(path.c_str());
}

// A file too large is refused before it is read: these are holes that read
// as a line of NULs, refused as too long at line 1 once read; one of
// exactly the limit is read.
TEST(SessionFile, RefusesAFileTooLargeBeforeReadingIt)
{
    const std::string path = testing::TempDir() + "session_test_large.txt";
    const struct {
        off_t size;
        std::string error;
    } cases[] = {
        {SESSION_SIZE_LIMIT, path + ":1: a line longer than 256 bytes"},
        {SESSION_SIZE_LIMIT + 1, path + TOO_LARGE},
    };
    for (const auto& c : cases) {
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(ftruncate(file, c.size), 0);
        close(file);
        Session session;
        std::string error;
        EXPECT_FALSE(read_session_file(path.c_str(), session, error));
        EXPECT_EQ(error, c.error);
    }
    unlink(path.c_str());
}

// Inputs without an end cost a bounded read: /dev/zero is one line of NULs,
// refused at its line's limit; a pipe that never stops giving comments is
// refused once it has given more than a session can be.
TEST(SessionFile, EndlessInputsAreRefusedWithinTheirBound)
{
    Session session;
    std::string error;
    EXPECT_FALSE(read_session_file("/dev/zero", session, error));
    EXPECT_EQ(error, "/dev/zero:1: a line longer than 256 bytes");

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The writer stops at the EPIPE of the reader's close.
    const sighandler_t was = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        const std::string comments = comment_of(SESSION_LINE_LIMIT) + "\n";
        std::string block;
        while (block.size() < 65536)
            block += comments;
        while (write(ends[1], block.data(), block.size()) > 0) {
        }
        close(ends[1]);
    });
    const std::string path = "/dev/fd/" + std::to_string(ends[0]);
    EXPECT_FALSE(read_session_file(path.c_str(), session, error));
    EXPECT_EQ(error, path + TOO_LARGE);
    close(ends[0]);
    writer.join();
    std::signal(SIGPIPE, was);
}

struct Formatted {
    uint32_t ms;
    ButtonSet held;
    const char* line;
};

const Formatted FORMATTED[] = {
    {0, 0, "0 -\n"},
    {650, UP | UP_LEFT, "650 up+up_left\n"},
    {683, UP_LEFT, "683 up_left\n"},
    {2000, EXIT | UP_RIGHT | UP, "2000 up+up_right+exit\n"},
    {4294967295u, 0x1ff,
     "4294967295 up+up_left+left+down_left+down+down_right+right+up_right+exit\n"},
};

TEST(SessionFormat, FormatsLinesThatReadBack)
{
    for (const Formatted& expected : FORMATTED) {
        char line[SESSION_LINE_SIZE];
        const int length = format_session_line(expected.ms, expected.held, line);
        EXPECT_STREQ(line, expected.line);
        EXPECT_EQ(length, static_cast<int>(std::string(expected.line).size()));
        Session session;
        std::string error;
        // A line at 0 first, as every file has.
        ASSERT_TRUE(parse_session(std::string("0 -\n") + line, "f", session, error)) << error;
        EXPECT_EQ(session.back().ms, expected.ms);
        EXPECT_EQ(session.back().held, expected.held);
    }
    EXPECT_EQ(held_text(LEFT | RIGHT), "left+right");
    EXPECT_EQ(held_text(0), "-");
}

// Frames as (clock reading, held set), and the lines they give.
struct Frame {
    uint32_t now;
    ButtonSet held;
    const char* line; // nullptr when the frame gives none
};

TEST(SessionRecorder, WritesTheFirstFrameAndEachChange)
{
    const Frame frames[] = {
        {5000, 0, "0 -\n"},
        {5017, 0, nullptr},
        {5033, UP, "33 up\n"},
        {5050, UP, nullptr},
        {5067, UP | UP_LEFT, "67 up+up_left\n"},
        {5083, UP_LEFT, "83 up_left\n"},
        {5100, UP_LEFT, nullptr},
        {5117, 0, "117 -\n"},
        {5133, EXIT | LEFT, "133 left+exit\n"},
    };
    SessionRecorder recorder;
    start_recording(recorder);
    for (const Frame& frame : frames) {
        char line[SESSION_LINE_SIZE] = "untouched";
        const bool wrote = record_frame(recorder, frame.now, frame.held, line);
        EXPECT_EQ(wrote, frame.line != nullptr) << frame.now;
        if (frame.line) {
            EXPECT_STREQ(line, frame.line);
        }
    }
}

TEST(SessionRecorder, TheFirstFrameHoldingSomethingIsAtZero)
{
    SessionRecorder recorder;
    start_recording(recorder);
    char line[SESSION_LINE_SIZE];
    ASSERT_TRUE(record_frame(recorder, 123, RIGHT, line));
    EXPECT_STREQ(line, "0 right\n");
    // The clock wrapping round between frames still counts forwards.
    start_recording(recorder);
    ASSERT_TRUE(record_frame(recorder, 0xfffffff0u, 0, line));
    ASSERT_TRUE(record_frame(recorder, 0x10u, UP, line));
    EXPECT_STREQ(line, "32 up\n");
}

TEST(SessionPlayer, HoldsTheLastLineWhoseTimeHasCome)
{
    Session session;
    std::string error;
    ASSERT_TRUE(parse_session("0 -\n500 up\n650 up+up_left\n650 up_left\n683 left\n700 exit\n", "p",
                              session, error));
    // The first frame played is at 10000.
    const Frame frames[] = {
        {10000, 0, nullptr},    {10499, 0, nullptr},       {10500, UP, nullptr},
        {10649, UP, nullptr},   {10650, UP_LEFT, nullptr}, {10682, UP_LEFT, nullptr},
        {10683, LEFT, nullptr}, {10699, LEFT, nullptr},    {10700, EXIT, nullptr},
        {20000, EXIT, nullptr},
    };
    SessionPlayer player;
    start_playing(player, session);
    for (const Frame& frame : frames)
        EXPECT_EQ(play_frame(player, frame.now), frame.held) << frame.now;
}

TEST(SessionPlayer, SkipsLinesBetweenFramesAndPlaysNothingOfAnEmptySession)
{
    Session session;
    std::string error;
    ASSERT_TRUE(parse_session("0 up\n10 left\n20 right\n30 up_right\n", "p", session, error));
    SessionPlayer player;
    start_playing(player, session);
    EXPECT_EQ(play_frame(player, 100), UP);
    EXPECT_EQ(play_frame(player, 125), RIGHT);
    EXPECT_EQ(play_frame(player, 1000), UP_RIGHT);

    const Session empty;
    start_playing(player, empty);
    EXPECT_EQ(play_frame(player, 7), 0u);
    EXPECT_EQ(play_frame(player, 70000), 0u);
}

TEST(SessionPlayer, ARecordingOfThePlayedFramesIsTheSession)
{
    const char* const text = "0 -\n16 up\n33 up+up_left\n50 up_left\n66 -\n";
    Session session;
    std::string error;
    ASSERT_TRUE(parse_session(text, "p", session, error));
    SessionPlayer player;
    start_playing(player, session);
    SessionRecorder recorder;
    start_recording(recorder);
    std::string recorded;
    for (uint32_t now = 800; now < 900; ++now) {
        char line[SESSION_LINE_SIZE];
        if (record_frame(recorder, now, play_frame(player, now), line))
            recorded += line;
    }
    EXPECT_EQ(recorded, text);
}

TEST(HeldButtons, ReadsTheNineFlags)
{
    clear_stick_state();
    EXPECT_EQ(held_buttons(), 0u);
    press_button(BTN_UP_LEFT);
    press_button(BTN_EXIT);
    press_button(BTN_DOWN_RIGHT);
    EXPECT_EQ(held_buttons(), UP_LEFT | DOWN_RIGHT | EXIT);
    release_button(BTN_EXIT);
    EXPECT_EQ(held_buttons(), UP_LEFT | DOWN_RIGHT);
}

// What each rule lights, written by hand from the rules' descriptions:
// 16-WAY, CARDINAL FIRST, DIAGONAL FIRST, EXCLUSIVE, 4-WAY CW, 4-WAY CCW.
struct Answer {
    ButtonSet held;
    const char* points[PANEL_COUNT];
};

const Answer ANSWERS[] = {
    {0, {"-", "-", "-", "-", "-", "-"}},
    {UP, {"N", "N", "N", "N", "N", "N"}},
    {UP | UP_LEFT, {"NNW", "N", "NW", "-", "N", "W"}},
    {UP_LEFT, {"NW", "NW", "NW", "NW", "N", "W"}},
    {UP_LEFT | LEFT, {"WNW", "W", "NW", "-", "W", "W"}},
    {LEFT, {"W", "W", "W", "W", "W", "W"}},
    {UP | UP_LEFT | LEFT, {"WNW", "N+W", "NW", "-", "N+W", "W"}},
    {DOWN_RIGHT | RIGHT | UP_RIGHT, {"ESE+ENE", "E", "SE+NE", "-", "E", "N+E"}},
    {UP | EXIT, {"N", "N", "N", "N", "N", "N"}},
    {EXIT, {"-", "-", "-", "-", "-", "-"}},
};

std::vector<std::string> texts(const PointSet points[PANEL_COUNT])
{
    std::vector<std::string> result;
    for (int panel = 0; panel < PANEL_COUNT; ++panel)
        result.push_back(points_text(points[panel]));
    return result;
}

std::vector<std::string> texts(const char* const points[PANEL_COUNT])
{
    return std::vector<std::string>(points, points + PANEL_COUNT);
}

TEST(RulesAnswer, LightsWhatEachRuleLights)
{
    for (const Answer& answer : ANSWERS) {
        PointSet points[PANEL_COUNT];
        rules_answer(answer.held, points);
        EXPECT_EQ(texts(points), texts(answer.points)) << held_text(answer.held);
    }
}

TEST(PointsText, NamesPointsCounterClockwiseFromNorth)
{
    EXPECT_EQ(points_text(0), "-");
    EXPECT_EQ(points_text(1u << 0), "N");
    EXPECT_EQ(points_text((1u << 15) | (1u << 1)), "NNW+NNE");
    EXPECT_EQ(points_text(0xffff), "N+NNW+NW+WNW+W+WSW+SW+SSW+S+SSE+SE+ESE+E+ENE+NE+NNE");
}

// An interval as the timeline prints it: start, end, held, the six rules.
std::string interval_text(const SessionInterval& interval)
{
    std::string text = std::to_string(interval.start_ms) + " " + std::to_string(interval.end_ms) +
                       " " + held_text(interval.held);
    for (int panel = 0; panel < PANEL_COUNT; ++panel)
        text += " " + points_text(interval.points[panel]);
    return text;
}

struct Timeline {
    const char* session;
    std::vector<std::string> intervals;
};

const Timeline TIMELINES[] = {
    // An empty session, and one of a single line, have no length.
    {"", {}},
    {"# stickscope session\n0 up\n", {}},
    // A slow roll from Up to Left, the overlaps several frames long, ended
    // by exit, whose line at the end has no length.
    {"0 -\n500 up\n900 up+up_left\n1100 up_left\n1400 up_left+left\n1600 left\n2000 -\n"
     "2500 exit\n",
     {"0 500 - - - - - - -", "500 900 up N N N N N N", "900 1100 up+up_left NNW N NW - N W",
      "1100 1400 up_left NW NW NW NW N W", "1400 1600 up_left+left WNW W NW - W W",
      "1600 2000 left W W W W W W", "2000 2500 - - - - - - -"}},
    // A fast roll: the overlap is one frame.
    {"0 up\n200 up+up_left\n217 up_left\n300 -\n",
     {"0 200 up N N N N N N", "200 217 up+up_left NNW N NW - N W",
      "217 300 up_left NW NW NW NW N W"}},
    // Exit held with a direction lights what the direction lights; lines
    // holding the same set are one interval, lines at the same time none.
    {"0 up\n100 up\n100 up+exit\n150 up+exit\n150 left\n150 up+exit\n180 -\n",
     {"0 100 up N N N N N N", "100 180 up+exit N N N N N N"}},
    {"0 up\n50 left\n50 up\n90 right\n", {"0 90 up N N N N N N"}},
};

TEST(SessionIntervals, AreWhatEachRuleLightsOverTime)
{
    for (const Timeline& timeline : TIMELINES) {
        Session session;
        std::string error;
        ASSERT_TRUE(parse_session(timeline.session, "t", session, error)) << error;
        std::vector<std::string> got;
        for (const SessionInterval& interval : session_intervals(session))
            got.push_back(interval_text(interval));
        EXPECT_EQ(got, timeline.intervals) << timeline.session;
    }
}

// Frames in turn, and what each makes of Up's lane and EXCLUSIVE's, worked
// out by hand: value, marks (1 dark while held, 2 a change, 4 a transient
// ended) and the length of the state that ended.
struct Moment {
    uint32_t ms;
    ButtonSet held;
    const char* up;
    const char* exclusive;
};

const Moment MOMENTS[] = {
    {0, 0, "0 0 0", "- 0 0"},
    // N from the start: no transient, however short.
    {17, UP, "1 2 17", "N 2 17"},
    // Dark while both are held; N began with a change and lasted 17 ms.
    {34, UP | UP_LEFT, "1 0 0", "- 7 17"},
    // A contact's short state is no transient.
    {51, UP_LEFT, "0 2 34", "NW 6 17"},
    {68, UP_LEFT, "0 0 0", "NW 0 0"},
    {85, UP_LEFT | EXIT, "0 0 0", "NW 0 0"},
    // Nothing held is not dark while held; NW lasted 49 ms, then 50 ms.
    {100, 0, "0 0 0", "- 6 49"},
    {150, UP, "1 2 99", "N 2 50"},
};

TEST(TimelineMoment, MarksChangesTransientsAndDarkWhileHeld)
{
    TimelineLanes lanes;
    start_timeline(lanes);
    const int exclusive = TIMELINE_CONTACT_LANES + PANEL_EXCLUSIVE;
    for (const Moment& moment : MOMENTS) {
        PointSet points[PANEL_COUNT];
        rules_answer(moment.held, points);
        TimelineStep steps[TIMELINE_LANE_COUNT];
        timeline_moment(lanes, moment.ms, moment.held, points, steps);
        const auto text = [&](int lane, const std::string& value) {
            return value + " " + std::to_string(steps[lane].marks) + " " +
                   std::to_string(steps[lane].ended_ms);
        };
        EXPECT_EQ(text(BTN_UP, std::to_string(steps[BTN_UP].value)), moment.up) << moment.ms;
        EXPECT_EQ(text(exclusive, points_text(steps[exclusive].value)), moment.exclusive)
            << moment.ms;
    }
    EXPECT_STREQ(timeline_lane_name(BTN_UP_LEFT), "up_left");
    EXPECT_STREQ(timeline_lane_name(exclusive), "EXCLUSIVE");
    EXPECT_EQ(timeline_lane_name(TIMELINE_LANE_COUNT), nullptr);
    EXPECT_EQ(timeline_lane_kind(BTN_EXIT), LANE_CONTACT);
    EXPECT_EQ(timeline_lane_kind(TIMELINE_CONTACT_LANES), LANE_ANSWER);
}

} // namespace
