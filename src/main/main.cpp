#include "platform/http/http_client.h"
#include "src/lib/run.h"

int main()
{
    // Before any thread exists: libcurl's global set-up is not thread-safe.
    tamsy::http::global_init();
    tamsy_corvel_desktop_lib::run::run();
    return 0;
}
