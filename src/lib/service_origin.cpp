#include "src/lib/service_origin.h"

namespace tamsy_corvel_desktop_lib {

std::string_view compiled_service_origin()
{
    return TAMSY_SERVICE_ORIGIN_TEXT;
}

} // namespace tamsy_corvel_desktop_lib
