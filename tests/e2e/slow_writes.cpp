// Loaded into the program with LD_PRELOAD: from its first frame on, each
// writev, which is how xcb sends requests to the X server, first waits a few
// milliseconds. xcb checks the connection just before it writes, so a server
// lost between the two is seen only by the write; this makes that moment of
// the program's frames long enough for a test to kill the server in it.
// Start-up, with its many round trips, goes at full speed.

#include <dlfcn.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

const useconds_t DELAY_US = 8000;

bool frames_begun = false;

template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// What the program calls to present each frame.
extern "C" int SDL_Flip(void* screen)
{
    static const auto flip = next<int (*)(void*)>("SDL_Flip");
    frames_begun = true;
    return flip(screen);
}

extern "C" ssize_t writev(int fd, const iovec* vector, int count)
{
    static const auto write_vector = next<ssize_t (*)(int, const iovec*, int)>("writev");
    if (frames_begun)
        usleep(DELAY_US);
    return write_vector(fd, vector, count);
}
