#pragma once

// Ownership of the GObjects and boxed types of GIO, GTK, WebKit and
// JavaScriptCore that the project holds, beside the GLib types of
// glib_ptr.h. Every release of one goes through here.
//   auto script = glib::adopt(webkit_user_script_new(...));

#include "platform/base/glib_ptr.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tamsy::glib {

TAMSY_GLIB_GOBJECT(GInputStream);
TAMSY_GLIB_GOBJECT(GdkPixbuf);
TAMSY_GLIB_GOBJECT(GtkApplication);
TAMSY_GLIB_GOBJECT(GtkWindow);
TAMSY_GLIB_GOBJECT(JSCContext);
TAMSY_GLIB_GOBJECT(JSCValue);
TAMSY_GLIB_GOBJECT(WebKitSettings);
TAMSY_GLIB_GOBJECT(WebKitURISchemeResponse);
TAMSY_GLIB_GOBJECT(WebKitUserContentManager);

template<>
struct Ownership<GtkTargetList> {
    static void release(GtkTargetList* p) { gtk_target_list_unref(p); }
    static GtkTargetList* retain(GtkTargetList* p) { return gtk_target_list_ref(p); }
};
template<>
struct Ownership<WebKitUserScript> {
    static void release(WebKitUserScript* p) { webkit_user_script_unref(p); }
    static WebKitUserScript* retain(WebKitUserScript* p) { return webkit_user_script_ref(p); }
};
template<>
struct Ownership<WebKitApplicationInfo> {
    static void release(WebKitApplicationInfo* p) { webkit_application_info_unref(p); }
    static WebKitApplicationInfo* retain(WebKitApplicationInfo* p) { return webkit_application_info_ref(p); }
};
template<>
struct Ownership<WebKitScriptMessageReply> {
    static void release(WebKitScriptMessageReply* p) { webkit_script_message_reply_unref(p); }
    static WebKitScriptMessageReply* retain(WebKitScriptMessageReply* p) { return webkit_script_message_reply_ref(p); }
};

} // namespace tamsy::glib
