#pragma once

// Ownership of GLib resources and of GObjects. Every release of one goes
// through here and nowhere else; webkit_ptr.h adds the GIO, GTK, WebKit and
// JavaScriptCore types the project holds.
//
// The functions are named by what the call that produced the pointer did
// with its reference:
//   auto view = glib::adopt(webkit_web_view_new());  // transfer full: we own it now
//   auto same = glib::retain(view.get());            // transfer none: add a reference
//   auto held = glib::retain_sink(gtk_label_new(""));// floating: sink it
//
// Ptr<T> releases what it holds the way Ownership<T> says: g_object_unref
// for GObjects, the type's own free or unref for the others.

#include "platform/base/owned_ptr.h"

#include <glib-object.h>
#include <glib.h>

namespace tamsy::glib {

// Each owned type says how it is released (and, when reference-counted, how
// a reference is added). A type without a specialization does not compile,
// so no resource is ever released the wrong way.
template<typename T>
struct Ownership;

// Any GObject-derived type.
template<typename T>
struct GObjectOwnership {
    static void release(T* p) { g_object_unref(p); }
    static T* retain(T* p) { return static_cast<T*>(g_object_ref(p)); }
};

#define TAMSY_GLIB_GOBJECT(Type) \
    template<>                   \
    struct Ownership<Type> : GObjectOwnership<Type> { }

template<>
struct Ownership<gchar> {
    static void release(gchar* p) { g_free(p); }
};
// A NULL-terminated string array (GStrv).
template<>
struct Ownership<gchar*> {
    static void release(gchar** p) { g_strfreev(p); }
};
// The list only; what its elements point to is not owned through it.
template<>
struct Ownership<GList> {
    static void release(GList* p) { g_list_free(p); }
};
template<>
struct Ownership<GError> {
    static void release(GError* p) { g_error_free(p); }
};
template<>
struct Ownership<GBytes> {
    static void release(GBytes* p) { g_bytes_unref(p); }
    static GBytes* retain(GBytes* p) { return g_bytes_ref(p); }
};
template<>
struct Ownership<GDir> {
    static void release(GDir* p) { g_dir_close(p); }
};
template<>
struct Ownership<GMainContext> {
    static void release(GMainContext* p) { g_main_context_unref(p); }
    static GMainContext* retain(GMainContext* p) { return g_main_context_ref(p); }
};
template<typename T>
using Ptr = OwnedPtr<Ownership, T>;

using CharPtr = Ptr<gchar>;
using StrvPtr = Ptr<gchar*>;

// Transfer full: the pointer's reference (or the object itself) is ours.
template<typename T>
Ptr<T> adopt(T* p)
{
    return Ptr<T>(p);
}

// Transfer none: adds a reference of our own.
template<typename T>
Ptr<T> retain(T* p)
{
    return Ptr<T>(p ? Ownership<T>::retain(p) : nullptr);
}

// A floating reference (a new GtkWidget) becomes ours.
template<typename T>
Ptr<T> retain_sink(T* p)
{
    return Ptr<T>(p ? static_cast<T*>(g_object_ref_sink(p)) : nullptr);
}

// A GError out-parameter: `call(..., error.out())`, then `if (error)`.
class ErrorPtr {
public:
    ErrorPtr() = default;
    ErrorPtr(const ErrorPtr&) = delete;
    ErrorPtr& operator=(const ErrorPtr&) = delete;
    ~ErrorPtr() { ReleaseWith<Ownership, GError>()(m_error); }

    GError** out()
    {
        ReleaseWith<Ownership, GError>()(m_error);
        m_error = nullptr;
        return &m_error;
    }
    GError* get() const { return m_error; }
    const GError* operator->() const { return m_error; }
    explicit operator bool() const { return m_error != nullptr; }

private:
    GError* m_error { nullptr };
};

} // namespace tamsy::glib
