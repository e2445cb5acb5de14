// Compiled into each program that links tamsy_lib, not into tamsy_lib
// itself (src/lib/CMakeLists.txt): the program defines the origin, most
// simply by linking tamsy_service_origin or tamsy_service_origin_loopback.
#ifndef TAMSY_SERVICE_ORIGIN
#error "TAMSY_SERVICE_ORIGIN is not defined: a program that links tamsy_lib links tamsy_service_origin or tamsy_service_origin_loopback, or defines it"
#endif

#include "src/lib/service_origin.h"

namespace tamsy_corvel_desktop_lib {

std::string_view compiled_service_origin()
{
    return TAMSY_SERVICE_ORIGIN;
}

} // namespace tamsy_corvel_desktop_lib
