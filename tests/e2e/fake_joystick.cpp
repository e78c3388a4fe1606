// A joystick device node without a kernel, for SDL's own Linux joystick
// driver, loaded into the program with LD_PRELOAD. The test listens on a
// Unix socket (SOCK_SEQPACKET) at the path in STICKSCOPE_FAKE_JOYSTICK and
// names the same path in SDL_JOYSTICK_DEVICE; this library then makes that
// path a character device: stat says so, every open connects to the test's
// socket, and the device's ioctls are answered as the kernel's joydev or
// evdev driver answers them. The test writes the js_event or input_event
// records the kernel would, one or more to a packet, to the connections it
// accepts; what SDL reads of them is what it would read of the kernel.
//
//   STICKSCOPE_FAKE_JOYSTICK          the node's path (the socket's)
//   STICKSCOPE_FAKE_JOYSTICK_KIND     "joydev" (the default) or "evdev"
//   STICKSCOPE_FAKE_JOYSTICK_AXES     axes (default 0); on evdev the first are
//                                     ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY,
//                                     ABS_RZ; on joydev the seventh and eighth
//                                     are the d-pad's ABS_HAT0X and ABS_HAT0Y,
//                                     as the kernel reports a pad's d-pad
//   STICKSCOPE_FAKE_JOYSTICK_BUTTONS  buttons (default 9), a pad's in the
//                                     kernel's order: BTN_SOUTH, BTN_EAST,
//                                     BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR,
//                                     BTN_SELECT, BTN_START, BTN_MODE, ...
//   STICKSCOPE_FAKE_JOYSTICK_HATS     evdev hats (default 0), ABS_HAT0X/Y on

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/joystick.h>
#include <poll.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

namespace {

struct Layout {
    const char* path;
    bool evdev;
    int axes;
    int buttons;
    int hats;
};

int number_from(const char* name, int fallback, int most)
{
    const char* text = getenv(name);
    if (!text || !*text)
        return fallback;
    return std::min(std::max(atoi(text), 0), most);
}

// Axis codes as the kernel's drivers report a pad's: sticks, then the d-pad.
const int AXIS_CODES[] = {ABS_X,     ABS_Y,     ABS_Z,     ABS_RX,    ABS_RY,    ABS_RZ,
                          ABS_HAT0X, ABS_HAT0Y, ABS_HAT1X, ABS_HAT1Y, ABS_HAT2X, ABS_HAT2Y};
const int BUTTON_CODES[] = {BTN_SOUTH,  BTN_EAST,   BTN_NORTH, BTN_WEST, BTN_TL,
                            BTN_TR,     BTN_SELECT, BTN_START, BTN_MODE, BTN_THUMBL,
                            BTN_THUMBR, BTN_TL2,    BTN_TR2,   BTN_C,    BTN_Z};
const int MAX_AXES = sizeof AXIS_CODES / sizeof AXIS_CODES[0];
const int MAX_BUTTONS = sizeof BUTTON_CODES / sizeof BUTTON_CODES[0];
// On evdev the hats come after the sticks' six axes.
const int MAX_EVDEV_AXES = 6;
const int MAX_HATS = 4;
const char DEVICE_NAME[] = "stickscope fake pad";

Layout read_layout()
{
    const char* kind = getenv("STICKSCOPE_FAKE_JOYSTICK_KIND");
    Layout read = {getenv("STICKSCOPE_FAKE_JOYSTICK"), kind && strcmp(kind, "evdev") == 0, 0, 0, 0};
    read.axes =
        number_from("STICKSCOPE_FAKE_JOYSTICK_AXES", 0, read.evdev ? MAX_EVDEV_AXES : MAX_AXES);
    read.buttons = number_from("STICKSCOPE_FAKE_JOYSTICK_BUTTONS", 9, MAX_BUTTONS);
    read.hats = read.evdev ? number_from("STICKSCOPE_FAKE_JOYSTICK_HATS", 0, MAX_HATS) : 0;
    return read;
}

const Layout& layout()
{
    static const Layout the_layout = read_layout();
    return the_layout;
}

template <typename F> F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool is_node(const char* path)
{
    return path && layout().path && strcmp(path, layout().path) == 0;
}

// Whether fd is a connection to the test's socket: its peer is bound there.
bool is_device(int fd)
{
    if (!layout().path)
        return false;
    sockaddr_un peer = {};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sun_family != AF_UNIX)
        return false;
    return strncmp(peer.sun_path, layout().path, sizeof peer.sun_path) == 0;
}

// What stat says of the node: the kernel's numbers for js0 or event0.
void as_device(struct stat* status)
{
    status->st_mode = S_IFCHR | 0664;
    status->st_rdev = layout().evdev ? makedev(13, 64) : makedev(13, 0);
    status->st_size = 0;
}

// How long an open may wait for the test to take it up: far longer than a
// loaded machine takes, short of the tests' own time limits.
const int TAKE_UP_MS = 30000;

// joydev has each button's and axis's state ready to read on every open;
// the test sends it once it has taken the open up, which on a loaded
// machine may come after the program has taken a key: read then, its
// releases would undo the key. So the open returns once it is there, as
// the kernel's does.
void wait_for_initial_state(int fd)
{
    if (layout().evdev || layout().axes + layout().buttons == 0)
        return;
    pollfd ready = {fd, POLLIN, 0};
    while (poll(&ready, 1, TAKE_UP_MS) < 0 && errno == EINTR) {
    }
}

int connect_to_test(int flags)
{
    const int type = SOCK_SEQPACKET | ((flags & O_CLOEXEC) ? SOCK_CLOEXEC : 0) |
                     ((flags & O_NONBLOCK) ? SOCK_NONBLOCK : 0);
    const int fd = socket(AF_UNIX, type, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, layout().path, sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int reason = errno;
        close(fd);
        errno = reason == ECONNREFUSED ? ENODEV : reason;
        return -1;
    }
    wait_for_initial_state(fd);
    return fd;
}

void set_bit(unsigned long* bits, int bit)
{
    const int per_long = 8 * sizeof(unsigned long);
    bits[bit / per_long] |= 1UL << (bit % per_long);
}

// The kernel copies at most `size` bytes of a bit array of `count` bits and
// says how many it copied.
int answer_bits(void* argument, unsigned size, int count, const int* codes, int code_count)
{
    unsigned long bits[(KEY_CNT + 8 * sizeof(unsigned long) - 1) / (8 * sizeof(unsigned long))] =
        {};
    for (int i = 0; i < code_count; ++i)
        set_bit(bits, codes[i]);
    const unsigned length =
        std::min<unsigned>(size, (count + 8 * sizeof(unsigned long) - 1) /
                                     (8 * sizeof(unsigned long)) * sizeof(unsigned long));
    memcpy(argument, bits, length);
    return static_cast<int>(length);
}

// The kernel copies at most `size` bytes of the string and its NUL and says
// how many it copied.
int answer_string(void* argument, unsigned size, const char* text)
{
    const unsigned length = std::min<unsigned>(size, strlen(text) + 1);
    memcpy(argument, text, length);
    return static_cast<int>(length);
}

int invalid()
{
    errno = EINVAL;
    return -1;
}

int evdev_abs_codes(int* codes)
{
    int count = 0;
    for (int i = 0; i < layout().axes; ++i)
        codes[count++] = AXIS_CODES[i];
    for (int i = 0; i < layout().hats; ++i) {
        codes[count++] = ABS_HAT0X + 2 * i;
        codes[count++] = ABS_HAT0X + 2 * i + 1;
    }
    return count;
}

int evdev_ioctl(unsigned long request, void* argument)
{
    const unsigned size = _IOC_SIZE(request);
    const unsigned number = _IOC_NR(request);
    if (_IOC_TYPE(request) != 'E' || _IOC_DIR(request) != _IOC_READ)
        return invalid();
    int codes[ABS_CNT] = {};
    if (number == _IOC_NR(EVIOCGVERSION)) {
        *static_cast<int*>(argument) = EV_VERSION;
        return 0;
    }
    if (number == _IOC_NR(EVIOCGID)) {
        input_id id = {BUS_USB, 0x1209, 0x5710, 0x0111};
        memcpy(argument, &id, sizeof id);
        return 0;
    }
    if (number == _IOC_NR(EVIOCGNAME(0)))
        return answer_string(argument, size, DEVICE_NAME);
    if (number == _IOC_NR(EVIOCGPHYS(0)) || number == _IOC_NR(EVIOCGUNIQ(0)))
        return answer_string(argument, size, "");
    if (number == _IOC_NR(EVIOCGPROP(0)) || number == _IOC_NR(EVIOCGKEY(0)) ||
        number == _IOC_NR(EVIOCGLED(0)) || number == _IOC_NR(EVIOCGSND(0)) ||
        number == _IOC_NR(EVIOCGSW(0)))
        // No property; nothing held, lit or sounding.
        return answer_bits(argument, size, number == _IOC_NR(EVIOCGKEY(0)) ? KEY_CNT : 32, nullptr,
                           0);
    if (number == _IOC_NR(EVIOCGBIT(0, 0))) {
        const int types[] = {EV_SYN, EV_KEY, EV_ABS};
        const int with_abs = layout().axes + layout().hats > 0 ? 3 : 2;
        return answer_bits(argument, size, EV_CNT, types, with_abs);
    }
    if (number == _IOC_NR(EVIOCGBIT(EV_KEY, 0)))
        return answer_bits(argument, size, KEY_CNT, BUTTON_CODES, layout().buttons);
    if (number == _IOC_NR(EVIOCGBIT(EV_ABS, 0)))
        return answer_bits(argument, size, ABS_CNT, codes, evdev_abs_codes(codes));
    if (number > _IOC_NR(EVIOCGBIT(0, 0)) && number < _IOC_NR(EVIOCGBIT(EV_CNT, 0)))
        // No other kind of event: no relative axis, no force feedback.
        return answer_bits(argument, size, KEY_CNT, nullptr, 0);
    if (number >= _IOC_NR(EVIOCGABS(0)) && number < _IOC_NR(EVIOCGABS(ABS_CNT))) {
        const int code = number - _IOC_NR(EVIOCGABS(0));
        const int count = evdev_abs_codes(codes);
        if (std::find(codes, codes + count, code) == codes + count)
            return invalid();
        const bool hat = code >= ABS_HAT0X && code <= ABS_HAT3Y;
        input_absinfo info = {};
        info.minimum = hat ? -1 : -32768;
        info.maximum = hat ? 1 : 32767;
        memcpy(argument, &info, std::min<unsigned>(size, sizeof info));
        return 0;
    }
    return invalid();
}

int joydev_ioctl(unsigned long request, void* argument)
{
    const unsigned size = _IOC_SIZE(request);
    if (_IOC_TYPE(request) != 'j')
        return invalid();
    switch (_IOC_NR(request)) {
    case _IOC_NR(JSIOCGVERSION):
        *static_cast<__u32*>(argument) = JS_VERSION;
        return 0;
    case _IOC_NR(JSIOCGAXES):
        *static_cast<__u8*>(argument) = static_cast<__u8>(layout().axes);
        return 0;
    case _IOC_NR(JSIOCGBUTTONS):
        *static_cast<__u8*>(argument) = static_cast<__u8>(layout().buttons);
        return 0;
    case _IOC_NR(JSIOCGNAME(0)):
        return answer_string(argument, size, DEVICE_NAME);
    case _IOC_NR(JSIOCGAXMAP): {
        __u8 map[ABS_CNT] = {};
        for (int i = 0; i < layout().axes; ++i)
            map[i] = static_cast<__u8>(AXIS_CODES[i]);
        memcpy(argument, map, std::min<unsigned>(size, sizeof map));
        return 0;
    }
    case _IOC_NR(JSIOCGBTNMAP): {
        __u16 map[KEY_MAX - BTN_MISC + 1] = {};
        for (int i = 0; i < layout().buttons; ++i)
            map[i] = static_cast<__u16>(BUTTON_CODES[i]);
        memcpy(argument, map, std::min<unsigned>(size, sizeof map));
        return 0;
    }
    default:
        return invalid();
    }
}

} // namespace

extern "C" {

int stat(const char* path, struct stat* status)
{
    static auto next = real<int (*)(const char*, struct stat*)>("stat");
    const int result = next(path, status);
    if (result == 0 && is_node(path))
        as_device(status);
    return result;
}

int fstat(int fd, struct stat* status)
{
    static auto next = real<int (*)(int, struct stat*)>("fstat");
    const int result = next(fd, status);
    if (result == 0 && is_device(fd))
        as_device(status);
    return result;
}

int open(const char* path, int flags, ...)
{
    static auto next = real<int (*)(const char*, int, ...)>("open");
    if (is_node(path))
        return connect_to_test(flags);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    return next(path, flags, mode);
}

int ioctl(int fd, unsigned long request, ...)
{
    static auto next = real<int (*)(int, unsigned long, ...)>("ioctl");
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (!is_device(fd))
        return next(fd, request, argument);
    return layout().evdev ? evdev_ioctl(request, argument) : joydev_ioctl(request, argument);
}

} // extern "C"
