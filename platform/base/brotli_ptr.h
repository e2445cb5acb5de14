#pragma once

// Ownership of Brotli's coder states. Every release of one goes through here.
//   auto decoder = brotli::adopt(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));

#include <brotli/decode.h>

#include <memory>

namespace tamsy::brotli {

struct Release {
    void operator()(BrotliDecoderState* p) const
    {
        if (p)
            BrotliDecoderDestroyInstance(p);
    }
};

using DecoderPtr = std::unique_ptr<BrotliDecoderState, Release>;

// Transfer full: the state is ours to destroy.
inline DecoderPtr adopt(BrotliDecoderState* p)
{
    return DecoderPtr(p);
}

} // namespace tamsy::brotli
