// Recording a session into a file, as the desktop's --record and the
// console's sessions folder do: what the file holds after each step, what
// is said on standard error, against hand-written expectations. A write
// that fails part way is made by a file size limit (RLIMIT_FSIZE), exact to
// the byte; /dev/full fails at once. fsync and close are seen, and made to
// fail, through the linker's --wrap: no file system here fails them.

#include "session/session.h"
#include "size_limit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What each fsync met: the text of the file it synced, as it was then.
std::vector<std::string> synced;
// The errno that the next fsync, or the next close of close_fails_for,
// fails with; 0 for none.
int sync_fails_with = 0;
int close_fails_for = -1;
int close_fails_with = 0;

std::string text_of_descriptor(int fd)
{
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __real_close(int fd);

extern "C" int __wrap_fsync(int fd)
{
    synced.push_back(text_of_descriptor(fd));
    if (sync_fails_with == 0)
        return __real_fsync(fd);
    errno = sync_fails_with;
    sync_fails_with = 0;
    return -1;
}

// The descriptor is closed all the same, as a close that fails closes it.
extern "C" int __wrap_close(int fd)
{
    const int closed = __real_close(fd);
    if (fd != close_fails_for || close_fails_with == 0)
        return closed;
    close_fails_for = -1;
    errno = close_fails_with;
    close_fails_with = 0;
    return -1;
}

namespace {

const ButtonSet UP = 1u << BTN_UP;
const ButtonSet UP_LEFT = 1u << BTN_UP_LEFT;
const std::string HEADER = "# stickscope session\n";
const std::string CONSOLE_HEADER = HEADER + "# recorded on the console\n";

// Frames as (clock reading, held set): lines "0 -", "17 up", "33 up+up_left"
// and "50 up_left", after a frame that changes nothing.
struct Frame {
    uint32_t now;
    ButtonSet held;
};
const Frame FRAMES[] = {{1000, 0}, {1008, 0}, {1017, UP}, {1033, UP | UP_LEFT}, {1050, UP_LEFT}};
const std::string LINES = "0 -\n17 up\n33 up+up_left\n50 up_left\n";

std::string contents(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// What the code under test says on standard error, taken through a pipe
// (a file would be held to the size limit too).
class Stderr {
  public:
    Stderr()
    {
        EXPECT_EQ(pipe(ends_), 0);
        saved_ = dup(STDERR_FILENO);
        dup2(ends_[1], STDERR_FILENO);
    }
    ~Stderr() { text(); }
    std::string text()
    {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            close(ends_[1]);
            saved_ = -1;
            char block[4096];
            ssize_t got;
            while ((got = read(ends_[0], block, sizeof block)) > 0)
                said_.append(block, static_cast<size_t>(got));
            close(ends_[0]);
        }
        return said_;
    }

  private:
    int ends_[2];
    int saved_;
    std::string said_;
};

class RecordingTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        dir = fs::path(testing::TempDir()) / ("recording_test_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        synced.clear();
        sync_fails_with = 0;
        close_fails_for = -1;
        close_fails_with = 0;
    }
    void TearDown() override { fs::remove_all(dir); }

    void record(Recording& recording, size_t frames = std::size(FRAMES))
    {
        for (size_t i = 0; i < frames; ++i)
            record_into(recording, FRAMES[i].now, FRAMES[i].held);
    }

    fs::path dir;
};

TEST_F(RecordingTest, ANewFileGetsItsHeaderAtOnceAndALineAtEachChange)
{
    const fs::path path = dir / "new.txt";
    Recording recording;
    std::string error;
    ASSERT_TRUE(open_recording(recording, path.c_str(), error)) << error;
    EXPECT_EQ(contents(path), HEADER);
    record(recording);
    EXPECT_EQ(contents(path), HEADER + LINES) << "each line written at its frame";
    Stderr said;
    EXPECT_TRUE(close_recording(recording));
    EXPECT_EQ(said.text(), "");
    EXPECT_EQ(contents(path), HEADER + LINES);
}

// A session longer than the recording made over it: none of it is left.
std::string an_hour_of_play()
{
    std::string text = HEADER;
    for (uint32_t ms = 0; ms <= 3600000; ms += 36000)
        text += std::to_string(ms) + (ms % 72000 ? " up+up_left\n" : " -\n");
    return text;
}

TEST_F(RecordingTest, AFileThatIsThereIsKeptUntilTheFirstFrameWhichEmptiesIt)
{
    const fs::path path = dir / "kept.txt";
    const std::string old = an_hour_of_play();
    write_file(path, old);
    Recording recording;
    std::string error;
    ASSERT_TRUE(open_recording(recording, path.c_str(), error)) << error;
    EXPECT_EQ(contents(path), old);
    record(recording, 1);
    EXPECT_EQ(contents(path), HEADER + "0 -\n");
    record(recording);
    EXPECT_TRUE(close_recording(recording));
    EXPECT_EQ(contents(path), HEADER + LINES);
    Session session;
    ASSERT_TRUE(read_session_file(path.c_str(), session, error)) << error;
    EXPECT_EQ(session.size(), 4u);
}

// A start-up that fails after the file was opened: no frame, and the file
// as it was, or none.
TEST_F(RecordingTest, WithoutAFrameTheFileIsLeftAsItWasOrRemoved)
{
    const fs::path kept = dir / "kept.txt";
    write_file(kept, "an hour of play\n");
    const fs::path made = dir / "made.txt";
    for (const fs::path& path : {kept, made}) {
        Recording recording;
        std::string error;
        ASSERT_TRUE(open_recording(recording, path.c_str(), error)) << error;
        Stderr said;
        EXPECT_TRUE(close_recording(recording)) << path;
        EXPECT_EQ(said.text(), "") << path;
    }
    EXPECT_EQ(contents(kept), "an hour of play\n");
    EXPECT_FALSE(fs::exists(made));
}

// A file made for this run, then replaced at its path (by its user, while
// the program ran), is no longer the program's to remove: the desktop's
// with nothing recorded, the console's that could not take its header.
TEST_F(RecordingTest, AFileThatReplacedTheOneMadeIsKept)
{
    const fs::path theirs = dir / "theirs.txt";
    const fs::path desktop = dir / "made.txt";
    const fs::path folder = dir / "sessions";
    fs::create_directory(folder);
    const fs::path console = folder / "0001.txt";
    for (const bool on_the_console : {false, true}) {
        const fs::path& path = on_the_console ? console : desktop;
        Recording recording;
        std::string error;
        Stderr said;
        if (on_the_console) {
            name_recording(recording, folder.c_str(), "# recorded on the console");
            SizeLimit limit(10);
            record(recording, 1);
        } else {
            ASSERT_TRUE(open_recording(recording, path.c_str(), error)) << error;
        }
        ASSERT_TRUE(fs::exists(path));
        write_file(theirs, "theirs\n");
        fs::rename(theirs, path);
        close_recording(recording);
        EXPECT_EQ(contents(path), "theirs\n") << path;
    }
}

TEST_F(RecordingTest, AFileThatCannotBeMadeOrWrittenIsRefused)
{
    const std::string missing = (dir / "no" / "such.txt").string();
    const std::string folder = dir.string();
    const std::string made = (dir / "made.txt").string();
    const struct {
        std::string path;
        rlim_t limit; // bytes a file may grow to
        std::string error;
        bool there_after;
    } cases[] = {
        {"/dev/full", RLIM_INFINITY, "cannot write /dev/full: No space left on device", true},
        {missing, RLIM_INFINITY, "cannot create " + missing + ": No such file or directory", false},
        {folder, RLIM_INFINITY, "cannot create " + folder + ": Is a directory", true},
        // Made, and removed when its header does not fit.
        {made, 10, "cannot write " + made + ": File too large", false},
    };
    for (const auto& c : cases) {
        Recording recording;
        std::string error;
        {
            SizeLimit limit(c.limit);
            EXPECT_FALSE(open_recording(recording, c.path.c_str(), error)) << c.path;
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(fs::exists(c.path), c.there_after) << c.path;
        EXPECT_TRUE(close_recording(recording)) << "nothing left to close";
    }
}

// A write that fails: the file is cut back to its last whole line, the
// recording stops (nothing more is written, nothing more said), and it is
// said again as the program ends.
struct FailedWrite {
    const char* what;
    bool file_was_there;
    rlim_t limit; // bytes a file may grow to
    std::string kept;
    uint32_t stopped_ms;
};

TEST_F(RecordingTest, AFailedWriteCutsTheFileBackToItsLastWholeLineAndStops)
{
    const FailedWrite cases[] = {
        {"into the line at 17 ms", false, HEADER.size() + 4 + 3, HEADER + "0 -\n", 17},
        {"just before the line at 33 ms", false, HEADER.size() + 10, HEADER + "0 -\n17 up\n", 33},
        {"into the header of a file that was there", true, 10, "", 0},
    };
    for (const FailedWrite& c : cases) {
        const fs::path path = dir / "limited.txt";
        fs::remove(path);
        if (c.file_was_there)
            write_file(path, "old\n");
        Recording recording;
        std::string error;
        Stderr said;
        {
            SizeLimit limit(c.limit);
            ASSERT_TRUE(open_recording(recording, path.c_str(), error)) << error;
            record(recording);
            EXPECT_TRUE(recording.stage == RECORDING_STOPPED) << c.what;
            EXPECT_FALSE(close_recording(recording)) << c.what;
        }
        EXPECT_EQ(contents(path), c.kept) << c.what;
        const std::string ms = std::to_string(c.stopped_ms);
        EXPECT_EQ(said.text(), "stickscope: cannot write " + path.string() +
                                   ": File too large: the recording stops at " + ms +
                                   " ms\n"
                                   "stickscope: the recording stopped early, at " +
                                   ms + " ms: cannot write " + path.string() + ": File too large\n")
            << c.what;
    }
}

// As the program ends, before the hand-off (the console may be switched off
// right after it), each file that holds lines of this run is synced whole:
// also one whose recording stopped early.
struct Synced {
    const char* what;
    bool on_the_console;
    bool file_was_there;
    rlim_t limit;
    std::string kept;
};

TEST_F(RecordingTest, AFileIsSyncedWithAllItsLinesAsItCloses)
{
    const Synced cases[] = {
        {"a new file", false, false, RLIM_INFINITY, HEADER + LINES},
        {"a file that was there", false, true, RLIM_INFINITY, HEADER + LINES},
        {"the console's file", true, false, RLIM_INFINITY, CONSOLE_HEADER + LINES},
        {"a recording that stopped early", false, false, HEADER.size() + 10,
         HEADER + "0 -\n17 up\n"},
    };
    for (const Synced& c : cases) {
        const fs::path folder = dir / "sessions";
        fs::remove_all(folder);
        fs::create_directory(folder);
        const fs::path path = c.on_the_console ? folder / "0001.txt" : dir / "s.txt";
        fs::remove(path);
        if (c.file_was_there)
            write_file(path, an_hour_of_play());
        Recording recording;
        std::string error;
        Stderr said;
        {
            SizeLimit limit(c.limit);
            if (c.on_the_console)
                name_recording(recording, folder.c_str(), "# recorded on the console");
            else
                ASSERT_TRUE(open_recording(recording, path.c_str(), error)) << error;
            record(recording);
        }
        EXPECT_TRUE(synced.empty()) << c.what << ": synced before the end";
        close_recording(recording);
        EXPECT_EQ(synced, std::vector<std::string>{c.kept}) << c.what;
        EXPECT_EQ(contents(path), c.kept) << c.what;
        synced.clear();
    }
}

// A sync or a close that fails: the recording may lack its last lines, and
// the program says so and ends with status 1; the file stays.
struct FailedEnd {
    const char* call;
    int* fails_with;
};

TEST_F(RecordingTest, AFailedSyncOrCloseIsSaidAndTheFileKept)
{
    const FailedEnd cases[] = {{"sync", &sync_fails_with}, {"close", &close_fails_with}};
    for (const FailedEnd& c : cases) {
        for (const bool on_the_console : {false, true}) {
            const fs::path folder = dir / "sessions";
            fs::remove_all(folder);
            fs::create_directory(folder);
            const fs::path path = on_the_console ? folder / "0001.txt" : dir / "s.txt";
            fs::remove(path);
            Recording recording;
            std::string error;
            if (on_the_console)
                name_recording(recording, folder.c_str(), "# recorded on the console");
            else
                ASSERT_TRUE(open_recording(recording, path.c_str(), error)) << error;
            record(recording);
            *c.fails_with = EIO;
            close_fails_for = recording.fd;
            Stderr said;
            EXPECT_FALSE(close_recording(recording)) << c.call << " " << path;
            EXPECT_EQ(said.text(), "stickscope: cannot " + std::string(c.call) + " " +
                                       path.string() +
                                       ": Input/output error: the recording may lack its last "
                                       "lines\n");
            EXPECT_EQ(contents(path), (on_the_console ? CONSOLE_HEADER : HEADER) + LINES);
            sync_fails_with = 0;
            close_fails_with = 0;
            close_fails_for = -1;
        }
    }
}

// The console's numbered files: one past the highest number in the folder,
// made at the first frame, never over a file that is there.
TEST_F(RecordingTest, TheConsoleNumbersItsFilesAndMakesOneAtTheFirstFrame)
{
    const fs::path folder = dir / "sessions";
    fs::create_directory(folder);
    for (const char* name : {"0001.txt", "0007.txt", "12.txt", "0099.png", "notes.txt"})
        write_file(folder / name, "theirs\n");
    Recording recording;
    name_recording(recording, folder.c_str(), "# recorded on the console");
    EXPECT_FALSE(fs::exists(folder / "0008.txt")) << "made before the first frame";
    // Another run took 0008 meanwhile.
    write_file(folder / "0008.txt", "theirs\n");
    record(recording);
    EXPECT_TRUE(close_recording(recording));
    EXPECT_EQ(contents(folder / "0008.txt"), "theirs\n");
    EXPECT_EQ(contents(folder / "0009.txt"), CONSOLE_HEADER + LINES);

    name_recording(recording, folder.c_str(), "# recorded on the console");
    EXPECT_TRUE(close_recording(recording)) << "a run whose start-up failed";
    EXPECT_FALSE(fs::exists(folder / "0010.txt"));

    const fs::path empty = dir / "empty";
    fs::create_directory(empty);
    name_recording(recording, empty.c_str(), "# recorded on the console");
    record(recording, 1);
    EXPECT_TRUE(close_recording(recording));
    EXPECT_EQ(contents(empty / "0001.txt"), CONSOLE_HEADER + "0 -\n");
}

// The names in a folder, and the file the next run makes there: a numbered
// file is four to nine digits and ".txt", nothing after.
struct Numbering {
    std::vector<std::string> names;
    const char* next;
};

TEST_F(RecordingTest, TheNextNumberIsOnePastTheHighestNumberedFile)
{
    const Numbering cases[] = {
        {{}, "0001.txt"},
        {{"0001.txt", "0007.txt"}, "0008.txt"},
        {{"0007.txt", "0042.txt.bak", "0043.txt~", "0044.TXT", "0045.png"}, "0008.txt"},
        {{"0007.txt", "12.txt", "099.txt", "x0100.txt", "0100x.txt", "notes.txt"}, "0008.txt"},
        {{"0007.txt", "123456789.txt"}, "123456790.txt"},
        {{"0007.txt", "1234567890.txt"}, "0008.txt"},
        {{"9999.txt"}, "10000.txt"},
    };
    for (const Numbering& c : cases) {
        const fs::path folder = dir / "sessions";
        fs::remove_all(folder);
        fs::create_directory(folder);
        for (const std::string& name : c.names)
            write_file(folder / name, "theirs\n");
        Recording recording;
        name_recording(recording, folder.c_str(), "# recorded on the console");
        record(recording, 1);
        EXPECT_TRUE(close_recording(recording));
        EXPECT_EQ(contents(folder / c.next), CONSOLE_HEADER + "0 -\n") << c.next;
        size_t files = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            files += contents(entry.path()) == "theirs\n";
        EXPECT_EQ(files, c.names.size()) << c.next << ": theirs as they were";
    }
}

TEST_F(RecordingTest, WithoutTheFolderTheConsoleWritesNothing)
{
    const fs::path not_a_folder = dir / "sessions";
    write_file(not_a_folder, "a file\n");
    for (const fs::path& folder : {dir / "missing", not_a_folder}) {
        Recording recording;
        name_recording(recording, folder.c_str(), "# recorded on the console");
        Stderr said;
        record(recording);
        EXPECT_TRUE(close_recording(recording));
        EXPECT_EQ(said.text(), "");
    }
    EXPECT_EQ(fs::directory_iterator(dir)->path(), not_a_folder);
    EXPECT_EQ(contents(not_a_folder), "a file\n");
}

// A folder that cannot take the file, or a file that cannot take its
// header: said at once and at the end, and no file is left.
TEST_F(RecordingTest, TheConsoleSaysWhenItsFileCannotBeMadeOrWritten)
{
    const fs::path folder = dir / "sessions";
    fs::create_directory(folder);
    Recording recording;
    name_recording(recording, folder.c_str(), "# recorded on the console");
    fs::remove(folder);
    const std::string path = (folder / "0001.txt").string();
    {
        Stderr said;
        record(recording);
        EXPECT_FALSE(close_recording(recording));
        EXPECT_EQ(said.text(), "stickscope: cannot create " + path +
                                   ": No such file or directory: the recording stops at 0 ms\n"
                                   "stickscope: the recording stopped early, at 0 ms: "
                                   "cannot create " +
                                   path + ": No such file or directory\n");
    }

    fs::create_directory(folder);
    name_recording(recording, folder.c_str(), "# recorded on the console");
    Stderr said;
    {
        SizeLimit limit(10);
        record(recording);
        EXPECT_FALSE(close_recording(recording));
    }
    EXPECT_EQ(said.text(), "stickscope: cannot write " + path +
                               ": File too large: the recording stops at 0 ms\n"
                               "stickscope: the recording stopped early, at 0 ms: cannot write " +
                               path + ": File too large\n");
    EXPECT_TRUE(fs::is_empty(folder)) << "a file without its header left";
}

} // namespace
