// Starts a program and reports how long it took until a pixel of the screen
// shows a given colour: the first paint of the page the program shows.
//
//   startup_paint_probe <x> <y> <rrggbb> <timeout-ms> <program> [args...]
//
// Prints "first_paint_ms=<n> pid=<pid>" (or "timeout pid=<pid>") and then
// waits, leaving the program running, until it is terminated itself.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <x> <y> <rrggbb> <timeout-ms> <program> [args...]\n", argv[0]);
        return 2;
    }
    int x = std::atoi(argv[1]);
    int y = std::atoi(argv[2]);
    unsigned long want = std::strtoul(argv[3], nullptr, 16);
    long timeout_ms = std::atol(argv[4]);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    Window root = DefaultRootWindow(display);

    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        execv(argv[5], argv + 5);
        _exit(127);
    }

    bool found = false;
    long elapsed = 0;
    while (elapsed < timeout_ms) {
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image) {
            unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
            XDestroyImage(image);
            if (pixel == want) {
                found = true;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        elapsed = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (found)
        std::printf("first_paint_ms=%.1f pid=%d\n", ms, int(child));
    else
        std::printf("timeout pid=%d\n", int(child));
    std::fflush(stdout);
    XCloseDisplay(display);
    pause();
    return 0;
}
