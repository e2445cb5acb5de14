#include "platform/webview/engine_environment.h"

#include "platform/base/webkit_ptr.h"

namespace tamsy::webview::detail {

namespace {

// Without a GPU render node the engine composites through software OpenGL,
// which paints the first page later than its plain software renderer.
bool gpu_render_node_present()
{
    auto dir = glib::adopt(g_dir_open("/dev/dri", 0, nullptr));
    if (!dir)
        return false;
    while (const char* name = g_dir_read_name(dir.get())) {
        if (g_str_has_prefix(name, "renderD"))
            return true;
    }
    return false;
}

} // namespace

// Without a GPU the engine paints through software OpenGL, slowly and at a
// high memory cost. Skia's CPU painting starts sooner there and still
// composites. Painting without compositing (DMA-BUF renderer off,
// compositing mode off, or the acceleration policy "never") starts sooner
// again and holds less, but draws no backdrop blur (the offline overlay's),
// turns spinners and rounds edges a little differently, and leaves the
// driver's screenshot of a still page unanswered. The web processes inherit
// the variable; a value of the user's wins.
void prepare_engine_environment()
{
    if (!gpu_render_node_present())
        g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

} // namespace tamsy::webview::detail
