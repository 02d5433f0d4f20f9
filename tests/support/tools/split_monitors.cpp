// Splits the X server's one screen into monitors, as a card with two or more heads reports them
// through RandR, so that programs and the window manager see a desktop of several monitors on a
// virtual X server (whose own Xinerama would put every head at the same place).
//
// Arguments: one "WIDTHxHEIGHT+X+Y" per monitor, the primary one marked with a trailing "*",
// e.g. "1920x1080+0+0" "1366x768+1920+0*". The first monitor takes over the screen's output,
// so that no monitor of the whole screen is left besides. The monitors are named "ORSAN-1",
// "ORSAN-2", … in that order. "--remove NAME…" takes monitors away again, as unplugging a
// monitor does. Prints the monitors the server then reports, one a line; exits 1 when it cannot.
//
// "--outputs" before the monitors lays them out as the server's own outputs instead (a server of
// several outputs, such as Xorg's dummy driver): the n-th output shows the n-th monitor at a mode
// of its size, the screen as large as they need, the rest of the outputs off. Some window
// managers take monitors from outputs alone. "--remove ORSAN-n" then turns the n-th output off
// and the screen shrinks to the outputs left, as unplugging a monitor does.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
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

// A mode of the size, with timings at 60 Hz that every server takes.
RRMode createMode(Display* display, Window root, const Monitor& monitor, const std::string& name) {
    XRRModeInfo mode{};
    mode.width = static_cast<unsigned>(monitor.width);
    mode.height = static_cast<unsigned>(monitor.height);
    mode.hSyncStart = mode.width + 48;
    mode.hSyncEnd = mode.width + 80;
    mode.hTotal = mode.width + 160;
    mode.vSyncStart = mode.height + 3;
    mode.vSyncEnd = mode.height + 8;
    mode.vTotal = mode.height + 30;
    mode.dotClock = static_cast<unsigned long>(mode.hTotal) * mode.vTotal * 60;
    mode.name = const_cast<char*>(name.c_str());
    mode.nameLength = static_cast<unsigned>(name.size());
    return XRRCreateMode(display, root, &mode);
}

// The screen as large as the outputs that show something need, at the screen's density.
void fitScreenToOutputs(Display* display, Window root, XRRScreenResources* resources,
                        int minimumWidth, int minimumHeight) {
    int width = minimumWidth;
    int height = minimumHeight;
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (crtc != nullptr && crtc->mode != None) {
            width = std::max(width, crtc->x + static_cast<int>(crtc->width));
            height = std::max(height, crtc->y + static_cast<int>(crtc->height));
        }
        XRRFreeCrtcInfo(crtc);
    }
    const int screen = DefaultScreen(display);
    const double millimetresPerPixel =
        static_cast<double>(DisplayWidthMM(display, screen)) / DisplayWidth(display, screen);
    XRRSetScreenSize(display, root, width, height, static_cast<int>(width * millimetresPerPixel),
                     static_cast<int>(height * millimetresPerPixel));
}

void turnOff(Display* display, XRRScreenResources* resources, RRCrtc crtc) {
    XRRSetCrtcConfig(display, resources, crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
}

int layOutOutputs(Display* display, Window root, const std::vector<Monitor>& monitors) {
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    if (resources == nullptr || resources->noutput < static_cast<int>(monitors.size())) {
        std::fprintf(stderr, "split_monitors: the server has %d outputs\n",
                     resources != nullptr ? resources->noutput : 0);
        return 1;
    }
    XGrabServer(display);
    for (int i = 0; i < resources->ncrtc; ++i) {
        turnOff(display, resources, resources->crtcs[i]);
    }
    int width = 0;
    int height = 0;
    for (const Monitor& monitor : monitors) {
        width = std::max(width, monitor.x + monitor.width);
        height = std::max(height, monitor.y + monitor.height);
    }
    const int screen = DefaultScreen(display);
    const double millimetresPerPixel =
        static_cast<double>(DisplayWidthMM(display, screen)) / DisplayWidth(display, screen);
    XRRSetScreenSize(display, root, width, height, static_cast<int>(width * millimetresPerPixel),
                     static_cast<int>(height * millimetresPerPixel));
    std::vector<RRCrtc> used;
    bool laidOut = true;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const Monitor& monitor = monitors[i];
        const RROutput output = resources->outputs[i];
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
        RRCrtc crtc = None;
        for (int c = 0; info != nullptr && c < info->ncrtc && crtc == None; ++c) {
            if (std::find(used.begin(), used.end(), info->crtcs[c]) == used.end()) {
                crtc = info->crtcs[c];
            }
        }
        XRRFreeOutputInfo(info);
        if (crtc == None) {
            laidOut = false;
            break;
        }
        used.push_back(crtc);
        const RRMode mode = createMode(display, root, monitor, "ORSAN-" + std::to_string(i + 1));
        XRRAddOutputMode(display, output, mode);
        RROutput outputs[] = {output};
        laidOut = laidOut && XRRSetCrtcConfig(display, resources, crtc, CurrentTime, monitor.x,
                                              monitor.y, mode, RR_Rotate_0, outputs, 1) == 0;
        if (monitor.primary) {
            XRRSetOutputPrimary(display, root, output);
        }
    }
    XUngrabServer(display);
    XRRFreeScreenResources(resources);
    XSync(display, False);
    const int count = printMonitors(display, root);
    XCloseDisplay(display);
    if (!laidOut || count != static_cast<int>(monitors.size())) {
        std::fprintf(stderr, "split_monitors: the server reports %d monitors\n", count);
        return 1;
    }
    return 0;
}

// Where a monitor of that name is none of the server's monitor objects, "ORSAN-n" is the n-th
// output, laid out by --outputs.
void turnOutputOff(Display* display, Window root, const char* name) {
    int number = 0;
    char end = 0;
    if (std::sscanf(name, "ORSAN-%d%c", &number, &end) != 1 || number < 1) {
        return;
    }
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    if (resources == nullptr || number > resources->noutput) {
        XRRFreeScreenResources(resources);
        return;
    }
    XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[number - 1]);
    if (info != nullptr && info->crtc != None) {
        XGrabServer(display);
        turnOff(display, resources, info->crtc);
        fitScreenToOutputs(display, root, resources, 1, 1);
        XUngrabServer(display);
    }
    XRRFreeOutputInfo(info);
    XRRFreeScreenResources(resources);
}

bool isMonitorObject(Display* display, Window root, const char* name) {
    int count = 0;
    XRRMonitorInfo* reported = XRRGetMonitors(display, root, False, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        char* reportedName = XGetAtomName(display, reported[i].name);
        found = std::strcmp(reportedName, name) == 0 && reported[i].automatic == False;
        XFree(reportedName);
    }
    XRRFreeMonitors(reported);
    return found;
}

int removeMonitors(Display* display, Window root, int count, char** names) {
    for (int i = 0; i < count; ++i) {
        if (isMonitorObject(display, root, names[i])) {
            XRRDeleteMonitor(display, root, XInternAtom(display, names[i], False));
        } else {
            turnOutputOff(display, root, names[i]);
        }
    }
    XSync(display, False);
    printMonitors(display, root);
    XCloseDisplay(display);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool removing = argc > 1 && std::strcmp(argv[1], "--remove") == 0;
    const bool outputs = argc > 1 && std::strcmp(argv[1], "--outputs") == 0;
    std::vector<Monitor> monitors;
    for (int i = outputs ? 2 : 1; i < argc && !removing; ++i) {
        Monitor monitor;
        if (!parse(argv[i], monitor)) {
            std::fprintf(stderr, "split_monitors: not WIDTHxHEIGHT+X+Y[*]: %s\n", argv[i]);
            return 1;
        }
        monitors.push_back(monitor);
    }
    if (monitors.empty() && (!removing || argc < 3)) {
        std::fprintf(stderr, "usage: split_monitors [--outputs] WIDTHxHEIGHT+X+Y[*] ... | --remove "
                             "NAME ...\n");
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
    if (outputs) {
        return layOutOutputs(display, root, monitors);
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
