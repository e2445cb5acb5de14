#pragma once

// Ownership of every C resource the project holds. Raw release calls
// (g_object_unref, g_free, curl_easy_cleanup, ...) appear here and nowhere
// else. Each C type gets its deleter through a specialization of CDeleter;
// a header declares only the ones whose libraries its target links.
//
//   auto view = adopt_ref(WEBKIT_WEB_VIEW(webkit_web_view_new()));  // transfer full
//   auto same = retain_ref(view.get());                              // adds a reference

#include <memory>

namespace tamsy {

template<typename T>
struct CDeleter;

template<typename T>
using CPtr = std::unique_ptr<T, CDeleter<T>>;

template<typename T>
CPtr<T> adopt(T* pointer)
{
    return CPtr<T>(pointer);
}

} // namespace tamsy

#if __has_include(<glib-object.h>)
#include <glib-object.h>

namespace tamsy {

struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};

// A strong reference to any GObject-derived instance.
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template<typename T>
GObjectPtr<T> adopt_ref(T* object)
{
    return GObjectPtr<T>(object);
}

template<typename T>
GObjectPtr<T> retain_ref(T* object)
{
    if (object)
        g_object_ref(object);
    return GObjectPtr<T>(object);
}

template<>
struct CDeleter<gchar> {
    void operator()(gchar* p) const { g_free(p); }
};
template<>
struct CDeleter<gchar*> {
    void operator()(gchar** p) const { g_strfreev(p); }
};
template<>
struct CDeleter<GBytes> {
    void operator()(GBytes* p) const { g_bytes_unref(p); }
};

using GCharPtr = CPtr<gchar>;

} // namespace tamsy
#endif

#if __has_include(<curl/curl.h>)
// Without CURL_STRICTER, CURL and CURLM are both `void` and their deleters
// would collide; with it they are distinct incomplete types.
#ifndef CURL_STRICTER
#define CURL_STRICTER
#endif
#include <curl/curl.h>

namespace tamsy {

template<>
struct CDeleter<CURL> {
    void operator()(CURL* p) const { curl_easy_cleanup(p); }
};
template<>
struct CDeleter<CURLM> {
    void operator()(CURLM* p) const { curl_multi_cleanup(p); }
};
template<>
struct CDeleter<curl_slist> {
    void operator()(curl_slist* p) const { curl_slist_free_all(p); }
};

} // namespace tamsy
#endif

#if __has_include(<brotli/decode.h>)
#include <brotli/decode.h>

namespace tamsy {

template<>
struct CDeleter<BrotliDecoderState> {
    void operator()(BrotliDecoderState* p) const { BrotliDecoderDestroyInstance(p); }
};

} // namespace tamsy
#endif

#if __has_include(<webkit2/webkit2.h>)
#include <webkit2/webkit2.h>

namespace tamsy {

template<>
struct CDeleter<WebKitScriptMessageReply> {
    void operator()(WebKitScriptMessageReply* p) const { webkit_script_message_reply_unref(p); }
};
template<>
struct CDeleter<SoupMessageHeaders> {
    void operator()(SoupMessageHeaders* p) const { soup_message_headers_unref(p); }
};

} // namespace tamsy
#endif
