/*
 * Writes the 16-colour icon image to disk in two formats. WriteIcon4 builds the bytes of an ICO
 * file in memory and saves them in one go, while WritePng4 hands the palette and rows to libpng.
 * Both store four bits per pixel and treat index 0 as the transparent one, and both refuse any
 * image that is not indexed with exactly 16 colours.
 */
#include "IconFiles.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace pictures {

namespace {

void CheckIndexed(const QImage& image) {
    if (image.format() != QImage::Format_Indexed8 || image.colorCount() != 16)
        throw std::runtime_error("the icon must be an indexed image of 16 colours");
}

// Writes the lowest byte first, whatever the machine's own byte order: 40 in four bytes becomes 28
// 00 00 00 in hexadecimal.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

void WriteIcon4(const std::string& path, const QImage& indexed) {
    CheckIndexed(indexed);
    const int width = indexed.width();
    const int height = indexed.height();
    // Rows are padded to four bytes; colour rows are stored bottom-up.
    const int colourRow = ((width * 4 + 31) / 32) * 4;
    const int maskRow = ((width + 31) / 32) * 4;
    // Header, palette, colour rows and mask rows together: for 32 by 32 that is 40 + 64 + 20 * 32
    // = 744 bytes. The directory entry needs this before the data follows, so it must match what
    // is appended below.
    const std::uint32_t imageBytes = 40 + 16 * 4 + (colourRow + maskRow) * height;

    std::vector<std::uint8_t> out;
    PutLe(out, 0, 2); // reserved
    PutLe(out, 1, 2); // type: icon
    PutLe(out, 1, 2); // one image
    // The directory has one byte for each side. The cast turns 256 into 0, which is how the format
    // writes that size.
    out.push_back(static_cast<std::uint8_t>(width));
    out.push_back(static_cast<std::uint8_t>(height));
    out.push_back(16); // colours in the palette
    out.push_back(0);  // reserved
    PutLe(out, 1, 2);  // planes
    PutLe(out, 4, 2);  // bits per pixel
    PutLe(out, imageBytes, 4);
    // The image follows the 6-byte file header and its single 16-byte directory entry.
    PutLe(out, 6 + 16, 4); // offset of the image

    PutLe(out, 40, 4); // BITMAPINFOHEADER
    PutLe(out, static_cast<std::uint32_t>(width), 4);
    // An icon's header counts the colour rows and the mask rows together, so an icon 32 high says
    // 64 here.
    PutLe(out, static_cast<std::uint32_t>(2 * height), 4); // colours and mask
    PutLe(out, 1, 2);
    PutLe(out, 4, 2);
    PutLe(out, 0, 4); // no compression
    PutLe(out, static_cast<std::uint32_t>((colourRow + maskRow) * height), 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    PutLe(out, 16, 4);
    PutLe(out, 0, 4);

    for (int i = 0; i < 16; ++i) {
        // The masked index shows black through the AND mask, as icons expect.
        const QRgb rgb = i == 0 ? qRgb(0, 0, 0) : indexed.color(i);
        // Palette entries are stored as blue, green, red and a zero byte.
        out.push_back(static_cast<std::uint8_t>(qBlue(rgb)));
        out.push_back(static_cast<std::uint8_t>(qGreen(rgb)));
        out.push_back(static_cast<std::uint8_t>(qRed(rgb)));
        out.push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(colourRow, 0);
        // The left pixel of each pair goes into the high four bits: indices 3 and 5 make the byte
        // 0x35.
        for (int x = 0; x < width; ++x)
            row[x / 2] |= static_cast<std::uint8_t>(indexed.pixelIndex(x, y) << (x % 2 ? 0 : 4));
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(maskRow, 0);
        // A set bit means transparent, and the leftmost pixel is the highest bit of its byte.
        for (int x = 0; x < width; ++x)
            if (indexed.pixelIndex(x, y) == 0)
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    file.close();
    // A stream keeps its failed state, so this one test after closing covers opening, writing and
    // the last flush.
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

void WritePng4(const std::string& path, const QImage& indexed) {
    CheckIndexed(indexed);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        throw std::runtime_error("cannot create " + path);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Holds references, so both libpng structures are freed on every way out, including the
    // exceptions below.
    struct Release {
        png_structp& png;
        png_infop& info;
        ~Release() { png_destroy_write_struct(&png, &info); }
    } release{png, info};
    // info is also null when png could not be created, so one test covers both.
    if (!info)
        throw std::runtime_error("out of memory for " + path);

    std::vector<png_color> palette(16);
    for (int i = 0; i < 16; ++i) {
        const QRgb rgb = indexed.color(i);
        palette[i] = {static_cast<png_byte>(qRed(rgb)), static_cast<png_byte>(qGreen(rgb)),
                      static_cast<png_byte>(qBlue(rgb))};
    }
    // A transparency list may be shorter than the palette: this one entry makes index 0
    // transparent, and the others count as opaque.
    png_byte alpha[1] = {0};
    std::vector<std::vector<png_byte>> rows(indexed.height(),
                                            std::vector<png_byte>(indexed.width()));
    // The pointers refer to the buffers in rows, which must stay unchanged until the image is
    // written. Everything is built ahead of the setjmp, so a later jump skips no destructors.
    std::vector<png_bytep> rowPointers;
    for (int y = 0; y < indexed.height(); ++y) {
        for (int x = 0; x < indexed.width(); ++x)
            rows[y][x] = static_cast<png_byte>(indexed.pixelIndex(x, y));
        rowPointers.push_back(rows[y].data());
    }

    // libpng reports its errors by longjmp; nothing here owns memory that
    // the jump would skip past except what Release frees afterwards.
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("cannot write " + path);
    png_init_io(png, file.get());
    png_set_IHDR(png, info, indexed.width(), indexed.height(), 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), 16);
    png_set_tRNS(png, info, alpha, 1, nullptr);
    // The header, palette and transparency must be in the file before any pixel rows.
    png_write_info(png, info);
    png_set_packing(png); // one index per byte in, four bits per pixel out
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    // Closing can still fail while buffered data is written out, so its result is checked. The
    // release keeps the smart pointer from closing the file again.
    if (std::fclose(file.release()) != 0)
        throw std::runtime_error("cannot write " + path);
}

} // namespace pictures
