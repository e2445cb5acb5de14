#include "tests/support/thread_creation_failure.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<bool> refusing { false };
std::atomic<int> refused_count { 0 };

using CreateThread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

} // namespace

// Takes the C library's place for the whole program; the real one is the
// next definition in the lookup order.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) noexcept
{
    if (refusing.load()) {
        ++refused_count;
        return EAGAIN;
    }
    static const auto real = reinterpret_cast<CreateThread>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!real)
        return ENOSYS;
    return real(thread, attributes, start, argument);
}

namespace tamsy::test {

RefuseNewThreads::RefuseNewThreads()
    : m_refused_before(refused_count.load())
{
    refusing = true;
}

RefuseNewThreads::~RefuseNewThreads()
{
    refusing = false;
}

int RefuseNewThreads::refused() const
{
    return refused_count.load() - m_refused_before;
}

} // namespace tamsy::test
