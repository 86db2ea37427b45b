// Starts a GUI program on the X display in $DISPLAY and reports, from outside the program:
//   map_ms    launch until its first top-level window is mapped,
//   paint_ms  launch until that window is first drawn into (the X DAMAGE extension),
//   hwm_kib   its peak resident set (VmHWM) a settling time after the first paint, so that
//             work the program leaves for after its window shows is counted too,
//   rss_kib   its resident set at that moment,
//   cpu_ms    the processor time it used until then (user + system),
//   paint_cpu_ms  the processor time it used until its first paint: unlike the times on the
//             clock, this hardly moves when other programs share the processors,
//   close_ms  how long it takes to end once its window is asked to close.
// One line "map_ms paint_ms hwm_kib rss_kib cpu_ms close_ms paint_cpu_ms"; exit status 1 on failure.
// usage: startup_probe [--settle-ms N] [--timeout-ms N] PROGRAM [ARGS...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

double nowMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

long statusKib(pid_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    }
    return -1;
}

double cpuMs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold blanks.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    const char* p = text.c_str() + close + 2;
    unsigned long long utime = 0, stime = 0;
    // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    if (std::sscanf(p, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    return double(utime + stime) * 1e3 / double(sysconf(_SC_CLK_TCK));
}

// Waits up to timeoutMs for an X event; false on timeout.
bool waitEvent(Display* display, XEvent* event, double deadline)
{
    while (!XPending(display)) {
        const double left = deadline - nowMs();
        if (left <= 0)
            return false;
        pollfd fd {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, int(left) + 1);
    }
    XNextEvent(display, event);
    return true;
}

bool exited(pid_t pid, double deadline)
{
    while (nowMs() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        usleep(2000);
    }
    return false;
}

int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0; // windows of the program may be gone by the time a request about them arrives
}

} // namespace

int main(int argc, char** argv)
{
    int settleMs = 1500;
    int timeoutMs = 20000;
    int first = 1;
    while (first + 1 < argc && argv[first][0] == '-' && argv[first][1] == '-') {
        if (std::strcmp(argv[first], "--settle-ms") == 0)
            settleMs = std::atoi(argv[first + 1]);
        else if (std::strcmp(argv[first], "--timeout-ms") == 0)
            timeoutMs = std::atoi(argv[first + 1]);
        else
            break;
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: startup_probe [--settle-ms N] [--timeout-ms N] PROGRAM [ARGS...]\n");
        return 2;
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startup_probe: no X display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "startup_probe: the X server has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(ignoreXErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double launch = nowMs();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[first], nullptr, nullptr, argv + first, environ) != 0) {
        std::fprintf(stderr, "startup_probe: cannot start %s: %s\n", argv[first], std::strerror(errno));
        return 1;
    }

    // Every top-level window gets a damage record as soon as it exists, so that drawing done
    // right after the map is not missed; only damage after the window's map counts.
    std::map<Window, Damage> damages;
    Window shown = 0;
    double mapped = -1, painted = -1, paintCpu = -1;
    const double deadline = launch + timeoutMs;
    XEvent event;
    while (painted < 0 && waitEvent(display, &event, deadline)) {
        if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
            damages[event.xcreatewindow.window]
                = XDamageCreate(display, event.xcreatewindow.window, XDamageReportRawRectangles);
        } else if (event.type == MapNotify && !shown && !event.xmap.override_redirect
                   && damages.count(event.xmap.window)) {
            shown = event.xmap.window;
            mapped = nowMs() - launch;
        } else if (event.type == damageEvent + XDamageNotify) {
            const auto* notify = reinterpret_cast<XDamageNotifyEvent*>(&event);
            if (shown && notify->drawable == shown) {
                painted = nowMs() - launch;
                paintCpu = cpuMs(pid);
            }
        }
    }
    if (painted < 0) {
        std::fprintf(stderr, "startup_probe: no window %s within %d ms\n", shown ? "drawn" : "mapped", timeoutMs);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    }

    usleep(useconds_t(settleMs) * 1000);
    const long hwm = statusKib(pid, "VmHWM");
    const long rss = statusKib(pid, "VmRSS");
    const double cpu = cpuMs(pid);

    // Closing the window as a window manager would: the program must end promptly.
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XEvent close {};
    close.xclient.type = ClientMessage;
    close.xclient.window = shown;
    close.xclient.message_type = protocols;
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(deleteWindow);
    close.xclient.data.l[1] = CurrentTime;
    const double closeAsked = nowMs();
    XSendEvent(display, shown, False, NoEventMask, &close);
    XFlush(display);
    double closeMs = -1;
    if (exited(pid, closeAsked + 5000)) {
        closeMs = nowMs() - closeAsked;
    } else {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    XCloseDisplay(display);
    std::printf("%.1f %.1f %ld %ld %.0f %.1f %.0f\n", mapped, painted, hwm, rss, cpu, closeMs, paintCpu);
    return 0;
}
