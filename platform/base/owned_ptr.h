#pragma once

// What the ownership headers share: a unique pointer whose deleter is the
// release that a library's Ownership<T> names for the type.

#include <memory>

namespace tamsy {

template<template<typename> class Ownership, typename T>
struct ReleaseWith {
    void operator()(T* p) const
    {
        if (p)
            Ownership<T>::release(p);
    }
};

template<template<typename> class Ownership, typename T>
using OwnedPtr = std::unique_ptr<T, ReleaseWith<Ownership, T>>;

} // namespace tamsy
