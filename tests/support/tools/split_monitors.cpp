// Splits the X server's one screen into monitors, as a card with two or more heads reports them
// through RandR, so that programs and the window manager see a desktop of several monitors on a
// virtual X server (whose own Xinerama would put every head at the same place).
//
// Arguments: one "WIDTHxHEIGHT+X+Y" per monitor, the primary one marked with a trailing "*",
// e.g. "1920x1080+0+0" "1366x768+1920+0*". The first monitor takes over the screen's output,
// so that no monitor of the whole screen is left besides. The monitors are named "ORSAN-1",
// "ORSAN-2", … in that order. "--remove NAME…" takes monitors away again, as unplugging a
// monitor does. Prints the monitors the server then reports, one a line; exits 1 when it cannot.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Monitor {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    bool primary = false;
};

bool parse(const char* text, Monitor& monitor) {
    std::string spec(text);
    if (!spec.empty() && spec.back() == '*') {
        monitor.primary = true;
        spec.pop_back();
    }
    char end = 0;
    return std::sscanf(spec.c_str(), "%dx%d+%d+%d%c", &monitor.width, &monitor.height, &monitor.x,
                       &monitor.y, &end) == 4 &&
           monitor.width > 0 && monitor.height > 0;
}

// Prints the monitors the server reports; their number.
int printMonitors(Display* display, Window root) {
    int count = 0;
    XRRMonitorInfo* reported = XRRGetMonitors(display, root, True, &count);
    for (int i = 0; i < count; ++i) {
        char* name = XGetAtomName(display, reported[i].name);
        std::printf("monitor %s %dx%d+%d+%d%s\n", name, reported[i].width, reported[i].height,
                    reported[i].x, reported[i].y, reported[i].primary ? " primary" : "");
        XFree(name);
    }
    XRRFreeMonitors(reported);
    return count;
}

int removeMonitors(Display* display, Window root, int count, char** names) {
    for (int i = 0; i < count; ++i) {
        XRRDeleteMonitor(display, root, XInternAtom(display, names[i], False));
    }
    XSync(display, False);
    printMonitors(display, root);
    XCloseDisplay(display);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool removing = argc > 1 && std::strcmp(argv[1], "--remove") == 0;
    std::vector<Monitor> monitors;
    for (int i = 1; i < argc && !removing; ++i) {
        Monitor monitor;
        if (!parse(argv[i], monitor)) {
            std::fprintf(stderr, "split_monitors: not WIDTHxHEIGHT+X+Y[*]: %s\n", argv[i]);
            return 1;
        }
        monitors.push_back(monitor);
    }
    if (monitors.empty() && (!removing || argc < 3)) {
        std::fprintf(stderr, "usage: split_monitors WIDTHxHEIGHT+X+Y[*] ... | --remove NAME ...\n");
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "split_monitors: no X display\n");
        return 1;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
        !XRRQueryVersion(display, &major, &minor) || major * 100 + minor < 105) {
        std::fprintf(stderr, "split_monitors: the server has no RandR 1.5\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    if (removing) {
        return removeMonitors(display, root, argc - 2, argv + 2);
    }
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    const int screenWidthMm = DisplayWidthMM(display, DefaultScreen(display));
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    for (size_t i = 0; i < monitors.size(); ++i) {
        const Monitor& wanted = monitors[i];
        XRRMonitorInfo* info = XRRAllocateMonitor(
            display, i == 0 && resources != nullptr && resources->noutput > 0 ? 1 : 0);
        const std::string name = "ORSAN-" + std::to_string(i + 1);
        info->name = XInternAtom(display, name.c_str(), False);
        info->primary = wanted.primary ? True : False;
        info->automatic = False;
        info->x = wanted.x;
        info->y = wanted.y;
        info->width = wanted.width;
        info->height = wanted.height;
        // The screen's density, so that no monitor looks scaled.
        info->mwidth = screenWidth > 0 ? wanted.width * screenWidthMm / screenWidth : 0;
        info->mheight = screenWidth > 0 ? wanted.height * screenWidthMm / screenWidth : 0;
        if (info->noutput > 0) {
            info->outputs[0] = resources->outputs[0];
        }
        XRRSetMonitor(display, root, info);
        XRRFreeMonitors(info);
    }
    if (resources != nullptr) {
        XRRFreeScreenResources(resources);
    }
    XSync(display, False);
    const int count = printMonitors(display, root);
    XCloseDisplay(display);
    const bool split = count == static_cast<int>(monitors.size());
    if (!split) {
        std::fprintf(stderr, "split_monitors: the server reports %d monitors\n", count);
    }
    return split ? 0 : 1;
}
