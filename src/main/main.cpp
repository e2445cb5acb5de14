#include "platform/http/http_client.h"
#include "src/lib/run.h"

// The programs built from this file differ in the development server's
// address their context carries (src/main/CMakeLists.txt).
#ifndef TAMSY_DEV_SERVER_URL
#error "TAMSY_DEV_SERVER_URL is not defined: the program links tamsy_dev_server_url or tamsy_dev_server_url_broken"
#endif

int main()
{
    // Before any thread exists: libcurl's global set-up is not thread-safe.
    tamsy::http::global_init();
    tamsy_corvel_desktop_lib::run::run(TAMSY_DEV_SERVER_URL);
    return 0;
}
