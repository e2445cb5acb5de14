#include "manifest/dev_server_url.h"

namespace tamsy_corvel_desktop_lib::run {

std::string_view compiled_dev_server_url()
{
    return TAMSY_DEV_SERVER_URL;
}

} // namespace tamsy_corvel_desktop_lib::run
