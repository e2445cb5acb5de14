/*
 * Starts Xvfb in a forked child that reports the display number it took through a pipe, then
 * rewrites this process's environment so GTK and the web engine use that display and fresh home
 * and XDG directories inside a new temporary folder. Each failure is reported with ADD_FAILURE and
 * leaves m_pid at -1, so ready() is false; the destructor then signals nothing and only removes
 * the folder if it was made.
 */
#include "tests/support/private_display.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamsy::test {

PrivateDisplay::PrivateDisplay()
{
    char directory[] = "/tmp/tamsy-display-XXXXXX";
    if (!mkdtemp(directory)) {
        ADD_FAILURE() << "no temporary directory";
        return;
    }
    m_directory = directory;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "no pipe";
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        // Ends with the test, however the test ends, and keeps its output to
        // itself.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // In the child, output goes to /dev/null; -displayfd makes Xvfb choose a free display and
        // write its number to the inherited write end of the pipe.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(pipe_ends[0]);
        std::string fd = std::to_string(pipe_ends[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
        // Reached only if execlp fails; _exit skips the atexit handlers and buffers copied from
        // the test process.
        _exit(127);
    }
    // Closing the parent's write end is what lets read see end of file if Xvfb dies without
    // writing.
    close(pipe_ends[1]);
    // Xvfb writes the display number it took, then a newline.
    std::string number;
    char c = 0;
    // Reads one byte at a time up to the newline; end of file or an error leaves number empty.
    while (read(pipe_ends[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    close(pipe_ends[0]);
    // Covers both a failed fork and an Xvfb that ended without naming a display.
    if (m_pid < 0 || number.empty()) {
        ADD_FAILURE() << "Xvfb did not start";
        m_pid = -1;
        return;
    }
    m_display = ":" + number;
    setenv("DISPLAY", m_display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    for (const char* name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR" }) {
        std::string path = m_directory + "/" + name;
        std::filesystem::create_directories(path);
        // Owner-only access, as XDG_RUNTIME_DIR needs for programs that check its mode.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        setenv(name, path.c_str(), 1);
    }
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_A11Y", "none", 1);
}

PrivateDisplay::~PrivateDisplay()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (!m_directory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }
}

} // namespace tamsy::test
