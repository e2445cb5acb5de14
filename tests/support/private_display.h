#pragma once

// A private X server (Xvfb) for a test process that runs GTK and the web
// engine in-process, with fresh data, cache and home directories, so that
// nothing is shared with another test or with the user.

#include <sys/types.h>

#include <string>

namespace tamsy::test {

class PrivateDisplay {
public:
    // Starts Xvfb and points DISPLAY, HOME and the XDG directories at it and
    // at a temporary directory. Fails the calling test when it cannot.
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool ready() const { return m_pid > 0; }
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid { -1 };
    std::string m_display;
    std::string m_directory;
};

} // namespace tamsy::test
