#pragma once

// The start-up of the program: assembles the application on the webview
// shell's builder and runs it.

namespace tamsy_corvel_desktop_lib::run {

// Does not return while the application runs. Every start-up failure ends
// the process with status 101 and a message on standard error.
void run();

} // namespace tamsy_corvel_desktop_lib::run
