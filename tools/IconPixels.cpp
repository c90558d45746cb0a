// A build tool: writes the pixels of a PNG image as a C++ source that defines ProgramIcon::Icon()
// (app/ProgramIcon.h), one 32-bit word of straight alpha, red, green and blue per pixel.
// Usage: IconPixels IN.png OUT.cpp

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>

namespace {

// Cairo keeps colours premultiplied by alpha; a window icon holds them straight.
std::uint32_t Straight(std::uint32_t premultiplied)
{
    const std::uint32_t alpha = premultiplied >> 24;
    if (alpha == 0)
        return 0;
    std::uint32_t word = alpha << 24;
    for (const int shift : {16, 8, 0}) {
        const std::uint32_t channel = (premultiplied >> shift) & 0xFF;
        word |= std::min<std::uint32_t>(255, (channel * 255 + alpha / 2) / alpha) << shift;
    }
    return word;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: IconPixels IN.png OUT.cpp\n");
        return 2;
    }
    const std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> image(
        cairo_image_surface_create_from_png(argv[1]), cairo_surface_destroy);
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS
        || cairo_image_surface_get_format(image.get()) != CAIRO_FORMAT_ARGB32) {
        std::fprintf(stderr, "IconPixels: %s is not a PNG image with alpha\n", argv[1]);
        return 1;
    }
    cairo_surface_flush(image.get());
    const int width = cairo_image_surface_get_width(image.get());
    const int height = cairo_image_surface_get_height(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    const unsigned char* data = cairo_image_surface_get_data(image.get());

    std::ofstream out(argv[2]);
    out << "// Generated from " << argv[1] << " by IconPixels; do not edit.\n"
        << "#include \"app/ProgramIcon.h\"\n\n#include <cstdint>\n\nnamespace {\n\n"
        << "constexpr std::uint32_t PIXELS[] = {\n";
    char word[16];
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        out << " ";
        for (int x = 0; x < width; ++x) {
            std::snprintf(word, sizeof word, " 0x%08X,", static_cast<unsigned>(Straight(row[x])));
            out << word;
        }
        out << "\n";
    }
    out << "};\n\n} // namespace\n\nFw::TWindowIcon ProgramIcon::Icon()\n{\n    return {" << width << ", " << height
        << ", PIXELS};\n}\n";
    out.close();
    return out ? 0 : 1;
}
