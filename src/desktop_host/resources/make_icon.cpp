// Draws the program's icon (a warm crescent on a teal rounded square) and writes it as a Windows
// .ico with 32-bit images of 16 to 256 pixels. Built and run on the build machine:
//     make_icon OUTPUT.ico
// Shapes are signed distance fields, so every size is drawn sharply rather than scaled down.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Colour {
    double r, g, b;
};

constexpr Colour topColour{0x1F / 255.0, 0xA3 / 255.0, 0x9A / 255.0};
constexpr Colour bottomColour{0x0B / 255.0, 0x5E / 255.0, 0x63 / 255.0};
constexpr Colour moonColour{0xFF / 255.0, 0xF4 / 255.0, 0xD6 / 255.0};
// Each size gets its own image and directory entry, in this order; 256 is written as 0 in the
// directory entry.
constexpr int sizes[] = {16, 24, 32, 48, 64, 128, 256};

// Signed distance to a rounded square centred at (0.5, 0.5): negative inside, positive outside.
// Half-side is 0.5 - 1/16 = 0.4375, which leaves a margin of 1/16 on every side. The box is shrunk
// by the 0.2 radius, and the radius is then taken off the distance again, which rounds the
// corners.
double roundedSquare(double x, double y) {
    const double half = 0.5 - 1.0 / 16, radius = 0.2;
    const double qx = std::abs(x - 0.5) - half + radius, qy = std::abs(y - 0.5) - half + radius;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

// Inside the disc at (0.48, 0.52) with radius 0.29 and outside the disc at (0.60, 0.42) with
// radius 0.25. The max of the first distance and the negated second keeps only the points that
// meet both.
double crescent(double x, double y) {
    const double outer = std::hypot(x - 0.48, y - 0.52) - 0.29;
    const double cut = std::hypot(x - 0.60, y - 0.42) - 0.25;
    return std::max(outer, -cut);
}

// Share of a pixel inside a shape, from the distance to its edge in pixels.
double coverage(double distance, int size) { return std::clamp(0.5 - distance * size, 0.0, 1.0); }

std::uint8_t byte(double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// Little-endian, low byte first: 0x0120 is written as 0x20, then 0x01.
void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A BITMAPINFOHEADER, the BGRA rows bottom-up and the 1-bit transparency mask.
std::vector<std::uint8_t> image(int size) {
    std::vector<std::uint8_t> out;
    // Each mask row is padded to whole 32-bit words. Size 16 gives ((16 + 31) / 32) * 4 = 4 bytes,
    // and size 48 gives 8.
    const int maskStride = ((size + 31) / 32) * 4;
    put32(out, 40);
    put32(out, std::uint32_t(size));
    put32(out, std::uint32_t(size * 2));  // colour and mask
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);  // BI_RGB
    // Colour bytes plus mask bytes. For size 16 that is 16 * 16 * 4 + 4 * 16 = 1088.
    put32(out, std::uint32_t(size * size * 4 + maskStride * size));
    // Resolution in x and y, colours used and colours important are all left at zero.
    for (int i = 0; i < 4; ++i) put32(out, 0);
    std::vector<std::uint8_t> mask(std::size_t(maskStride * size), 0);
    // Starts at the bottom row (y near 1), since the rows are stored bottom-up.
    for (int row = size - 1; row >= 0; --row) {
        const double y = (row + 0.5) / size;
        for (int col = 0; col < size; ++col) {
            const double x = (col + 0.5) / size;
            const double alpha = coverage(roundedSquare(x, y), size);
            const double moon = coverage(crescent(x, y), size);
            // The gradient runs from topColour at the top edge to bottomColour at the bottom edge.
            const double t = y;
            const Colour base{topColour.r + (bottomColour.r - topColour.r) * t,
                              topColour.g + (bottomColour.g - topColour.g) * t,
                              topColour.b + (bottomColour.b - topColour.b) * t};
            // Bytes go in BGRA order; the crescent's coverage blends the gradient toward
            // moonColour.
            out.push_back(byte(base.b + (moonColour.b - base.b) * moon));
            out.push_back(byte(base.g + (moonColour.g - base.g) * moon));
            out.push_back(byte(base.r + (moonColour.r - base.r) * moon));
            out.push_back(byte(alpha));
            // Only pixels whose alpha byte rounds to 0 are marked transparent in the mask. maskRow
            // = size - 1 - row keeps the mask bottom-up like the colour rows.
            if (byte(alpha) == 0) {
                const int maskRow = size - 1 - row;
                // The most significant bit comes first: column 0 sets 0x80 of byte 0, and column 9
                // sets 0x40 of byte 1.
                mask[std::size_t(maskRow * maskStride + col / 8)] |= std::uint8_t(0x80 >> (col % 8));
            }
        }
    }
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
        return 2;
    }
    const int count = int(std::size(sizes));
    std::vector<std::vector<std::uint8_t>> images;
    for (int size : sizes) images.push_back(image(size));
    std::vector<std::uint8_t> file;
    put16(file, 0);
    put16(file, 1);  // icon
    put16(file, unsigned(count));
    // Image data starts after the 6-byte header and one 16-byte entry per image: with 7 sizes that
    // is 118.
    std::uint32_t offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i) {
        file.push_back(std::uint8_t(sizes[i] == 256 ? 0 : sizes[i]));  // 0 stands for 256
        file.push_back(std::uint8_t(sizes[i] == 256 ? 0 : sizes[i]));
        // The colour count and the reserved byte are both zero, as they are for 32-bit images.
        file.push_back(0);
        file.push_back(0);
        // One plane and 32 bits per pixel, matching each image's header.
        put16(file, 1);
        put16(file, 32);
        put32(file, std::uint32_t(images[i].size()));
        put32(file, offset);
        offset += std::uint32_t(images[i].size());
    }
    for (const auto& img : images) file.insert(file.end(), img.begin(), img.end());
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // A failed close counts as a failed write too, since buffered bytes may not reach the file
    // until then.
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
