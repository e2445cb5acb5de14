#pragma once

// Ownership of libcurl's handles. Every release of one goes through here.
//   auto easy = curl::adopt(curl_easy_init());
//
// The build defines CURL_STRICTER for the one target that uses libcurl, so
// that CURL and CURLM are distinct types and each has its own release.

#include "platform/base/owned_ptr.h"

#include <curl/curl.h>

#ifndef CURL_STRICTER
#error "CURL_STRICTER must be defined wherever curl.h is included"
#endif

namespace tamsy::curl {

template<typename T>
struct Ownership;

template<>
struct Ownership<CURL> {
    static void release(CURL* p) { curl_easy_cleanup(p); }
};
template<>
struct Ownership<CURLM> {
    static void release(CURLM* p) { curl_multi_cleanup(p); }
};
template<>
struct Ownership<curl_slist> {
    static void release(curl_slist* p) { curl_slist_free_all(p); }
};

template<typename T>
using Ptr = OwnedPtr<Ownership, T>;

// Transfer full: the handle is ours to release.
template<typename T>
Ptr<T> adopt(T* p)
{
    return Ptr<T>(p);
}

} // namespace tamsy::curl
