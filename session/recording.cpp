#include "session/session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The console's files are numbered with four digits or more: 0001.txt.
const char* const NUMBERED_FORMAT = "%s/%04u.txt";
const char* const NUMBERED_SUFFIX = ".txt";
const size_t NUMBER_DIGITS_MIN = 4;
const size_t NUMBER_DIGITS_MAX = 9;
// Room in numbered_path beside the folder's name, for "/" and the name, its
// NUL included: the number one past nine digits has ten, as many as an
// unsigned may have.
const size_t UNSIGNED_DIGITS_MAX = 10;
const size_t NUMBERED_NAME_ROOM = 1 + UNSIGNED_DIGITS_MAX + 4 + 1;

Recording fresh_recording()
{
    Recording recording;
    std::memset(&recording, 0, sizeof recording);
    recording.stage = RECORDING_NONE;
    recording.fd = -1;
    recording.path = "";
    recording.folder = NULL;
    recording.comment = NULL;
    recording.failed_call = "";
    start_recording(recording.recorder);
    return recording;
}

// Set on every descriptor: the menu program that the console hands off to
// must not inherit the file. (The console's kernel predates O_CLOEXEC.)
void keep_from_hand_off(int fd)
{
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// All of `text`, in as many writes as the system takes; false with errno
// set when one fails.
bool write_all(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t wrote = write(fd, text, length);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = ENOSPC;
            return false;
        }
        text += wrote;
        length -= static_cast<size_t>(wrote);
    }
    return true;
}

// `text` and a newline, as one line; returns its length.
size_t text_line(const char* text, char line[SESSION_LINE_SIZE])
{
    const size_t most = SESSION_LINE_SIZE - 1;
    const size_t length = std::strlen(text) < most ? std::strlen(text) : most;
    std::memcpy(line, text, length);
    line[length] = '\n';
    return length + 1;
}

void say_stopped(const Recording& recording)
{
    std::fprintf(stderr, "stickscope: cannot %s %s: %s: the recording stops at %lu ms\n",
                 recording.failed_call, recording.path, std::strerror(recording.reason),
                 static_cast<unsigned long>(recording.stopped_ms));
}

void say_stopped_early(const Recording& recording)
{
    std::fprintf(stderr, "stickscope: the recording stopped early, at %lu ms: cannot %s %s: %s\n",
                 static_cast<unsigned long>(recording.stopped_ms), recording.failed_call,
                 recording.path, std::strerror(recording.reason));
}

// A sync or close that failed once every line was written.
bool say_not_kept(const Recording& recording, const char* call)
{
    std::fprintf(stderr, "stickscope: cannot %s %s: %s: the recording may lack its last lines\n",
                 call, recording.path, std::strerror(errno));
    return false;
}

// Ends the recording where `call` failed, at the line of `ms`: the file is
// cut back to its last whole line, and the program says so once.
void stop(Recording& recording, const char* call, uint32_t ms)
{
    recording.failed_call = call;
    recording.reason = errno;
    recording.stopped_ms = ms;
    recording.stage = RECORDING_STOPPED;
    if (recording.fd >= 0 && recording.regular) {
        const int cut = ftruncate(recording.fd, recording.whole);
        (void)cut;
    }
    say_stopped(recording);
}

bool write_line(Recording& recording, const char* line, size_t length, uint32_t ms)
{
    if (!write_all(recording.fd, line, length)) {
        stop(recording, "write", ms);
        return false;
    }
    recording.whole += static_cast<long>(length);
    return true;
}

bool write_text(Recording& recording, const char* text)
{
    char line[SESSION_LINE_SIZE];
    return write_line(recording, line, text_line(text, line), 0);
}

// The highest number of a numbered file in `folder`, or 0.
unsigned highest_number(const char* folder)
{
    unsigned highest = 0;
    DIR* listing = opendir(folder);
    if (!listing)
        return highest;
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        const size_t digits = std::strspn(name, "0123456789");
        if (digits >= NUMBER_DIGITS_MIN && digits <= NUMBER_DIGITS_MAX &&
            std::strcmp(name + digits, NUMBERED_SUFFIX) == 0) {
            const unsigned number = static_cast<unsigned>(std::strtoul(name, NULL, 10));
            highest = number > highest ? number : highest;
        }
    }
    closedir(listing);
    return highest;
}

void name_numbered(Recording& recording)
{
    std::sprintf(recording.numbered_path, NUMBERED_FORMAT, recording.folder, recording.number);
}

// The numbered file, made only where no file is: a number taken since the
// folder was looked at moves on to the next.
bool make_numbered(Recording& recording)
{
    for (;; ++recording.number) {
        name_numbered(recording);
        recording.fd = open(recording.numbered_path, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (recording.fd >= 0)
            break;
        if (errno != EEXIST)
            return false;
    }
    keep_from_hand_off(recording.fd);
    recording.made = true;
    recording.regular = true;
    return true;
}

// The first frame: the numbered file is made, a file that was there is
// emptied, and the header goes in where it is not yet.
bool begin(Recording& recording)
{
    if (recording.folder && !make_numbered(recording)) {
        stop(recording, "create", 0);
        return false;
    }
    if (!recording.has_header) {
        if (recording.regular && ftruncate(recording.fd, 0) != 0) {
            stop(recording, "write", 0);
            return false;
        }
        if (!write_text(recording, SESSION_HEADER) ||
            (recording.comment && !write_text(recording, recording.comment)))
            return false;
        recording.has_header = true;
    }
    recording.stage = RECORDING_ON;
    return true;
}

// A file made for this run that holds nothing of it, removed if it is still
// the one at its path.
void remove_made(const Recording& recording)
{
    struct stat opened;
    struct stat named;
    if (fstat(recording.fd, &opened) == 0 && stat(recording.path, &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        unlink(recording.path);
}

} // namespace

bool open_recording(Recording& recording, const char* path, std::string& error)
{
    recording = fresh_recording();
    recording.path = path;
    recording.fd = open(path, O_WRONLY);
    if (recording.fd < 0 && errno == ENOENT) {
        recording.fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
        recording.made = recording.fd >= 0;
    }
    if (recording.fd < 0) {
        error = std::string("cannot create ") + path + ": " + std::strerror(errno);
        return false;
    }
    keep_from_hand_off(recording.fd);
    struct stat status;
    recording.regular = fstat(recording.fd, &status) == 0 && S_ISREG(status.st_mode);
    recording.has_header = recording.made || !recording.regular;
    char header[SESSION_LINE_SIZE];
    const size_t length = text_line(SESSION_HEADER, header);
    if (recording.has_header && !write_all(recording.fd, header, length)) {
        error = std::string("cannot write ") + path + ": " + std::strerror(errno);
        if (recording.made)
            remove_made(recording);
        close(recording.fd);
        recording = fresh_recording();
        return false;
    }
    recording.whole = recording.has_header ? static_cast<long>(length) : 0;
    recording.stage = RECORDING_READY;
    return true;
}

void name_recording(Recording& recording, const char* folder, const char* comment)
{
    recording = fresh_recording();
    struct stat status;
    if (stat(folder, &status) != 0 || !S_ISDIR(status.st_mode) ||
        std::strlen(folder) + NUMBERED_NAME_ROOM > sizeof recording.numbered_path)
        return;
    recording.folder = folder;
    recording.comment = comment;
    recording.number = highest_number(folder) + 1;
    name_numbered(recording);
    recording.path = recording.numbered_path;
    recording.stage = RECORDING_READY;
}

void record_into(Recording& recording, uint32_t now, ButtonSet held)
{
    if (recording.stage == RECORDING_READY && !begin(recording))
        return;
    if (recording.stage != RECORDING_ON)
        return;
    char line[SESSION_LINE_SIZE];
    if (record_frame(recording.recorder, now, held, line))
        write_line(recording, line, std::strlen(line), now - recording.recorder.first);
}

bool close_recording(Recording& recording)
{
    const RecordingStage stage = recording.stage;
    if (stage == RECORDING_NONE || stage == RECORDING_ENDED)
        return true;
    recording.stage = RECORDING_ENDED;
    bool kept = stage != RECORDING_STOPPED;
    if (recording.fd >= 0) {
        // Lines of this run, also those before a write that failed.
        const bool recorded = stage != RECORDING_READY && recording.whole > 0;
        if (recorded && recording.regular && fsync(recording.fd) != 0)
            kept = say_not_kept(recording, "sync");
        if (recording.made && !recorded)
            remove_made(recording);
        if (close(recording.fd) != 0 && recorded)
            kept = say_not_kept(recording, "close");
        recording.fd = -1;
    }
    if (stage == RECORDING_STOPPED)
        say_stopped_early(recording);
    return kept;
}
