#pragma once

// Ownership of libpng's simplified-API state: what libpng keeps for a
// png_image is released here, whichever way its reading ends.
//   png_image image {};
//   png::ImageRelease release(image);

#include <png.h>

namespace tamsy::png {

class ImageRelease {
public:
    explicit ImageRelease(png_image& image)
        : m_image(image)
    {
    }
    ImageRelease(const ImageRelease&) = delete;
    ImageRelease& operator=(const ImageRelease&) = delete;
    // Safe on an image that libpng has already released.
    ~ImageRelease() { png_image_free(&m_image); }

private:
    png_image& m_image;
};

} // namespace tamsy::png
