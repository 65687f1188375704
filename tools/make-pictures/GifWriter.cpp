/*
 * Turns a list of pictures into one GIF file through giflib. IndexFrames first maps all pictures
 * to a single shared palette; PutFrame then compares each frame's indices with those of the frame
 * before and writes only the rectangle that differs. The order of the giflib calls is the order of
 * the bytes in the file: version and screen, loop extension, then for each frame its control
 * block, header and rows. Errors are thrown as exceptions, with owning pointers releasing the
 * giflib objects.
 */
#include "GifWriter.h"

#include <QRect>

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

namespace pictures {

namespace {

// Index 255 is kept free for the transparent colour of every frame.
constexpr int kTransparent = 255;
// Real colours use the indices 0 to 254.
constexpr int kOpaqueColours = 255;

// The frames hold indices row by row, so pixel (x, y) lies at y * width + x, and all of them refer
// to the one palette.
struct IndexedFrames {
    std::vector<GifColorType> palette;
    std::vector<std::vector<GifByteType>> frames; // width * height indices each
};

// giflib returns a null pointer for codes it does not know, and that must not be added to a
// string.
std::runtime_error GifError(const std::string& what, int code) {
    const char* reason = GifErrorString(code);
    return std::runtime_error(what + ": " + (reason ? reason : "unknown GIF error"));
}

// One palette for all frames, so that equal colours are equal indices and a
// frame's changed rectangle can be found by comparing indices. The pictures
// are drawn to need fewer than 256 colours; when they do not, giflib's
// quantiser picks them.
IndexedFrames IndexFrames(const std::vector<AnimationStep>& steps) {
    // The list must not be empty, and the first picture's size is used for all the others.
    const int width = steps.front().picture.width();
    const int height = steps.front().picture.height();
    const std::size_t pixels = static_cast<std::size_t>(width) * height;

    // Forcing the alpha bits to opaque makes pixels that differ only in alpha count as one colour.
    // The lookup further down has to apply the same mask, or at() would throw.
    std::map<QRgb, int> exact;
    for (const AnimationStep& step : steps)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                exact.emplace(step.picture.pixel(x, y) | 0xff000000u, 0);

    IndexedFrames result;
    if (exact.size() <= kOpaqueColours) {
        for (auto& [rgb, index] : exact) {
            // The map is walked in ascending colour order, so the same set of colours gets the
            // same indices on every run.
            index = static_cast<int>(result.palette.size());
            result.palette.push_back({static_cast<GifByteType>(qRed(rgb)),
                                      static_cast<GifByteType>(qGreen(rgb)),
                                      static_cast<GifByteType>(qBlue(rgb))});
        }
        for (const AnimationStep& step : steps) {
            std::vector<GifByteType> frame(pixels);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    frame[y * width + x] =
                        static_cast<GifByteType>(exact.at(step.picture.pixel(x, y) | 0xff000000u));
            result.frames.push_back(std::move(frame));
        }
        return result;
    }

    // The quantiser takes one picture: stack all frames into a tall one.
    const std::size_t all = pixels * steps.size();
    std::vector<GifByteType> red(all), green(all), blue(all), indices(all);
    for (std::size_t f = 0; f < steps.size(); ++f)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb rgb = steps[f].picture.pixel(x, y);
                // For pictures of 81 by 273 a frame has 22113 pixels, so row 1, column 5 of frame
                // 2 is found at 44226 + 81 + 5 = 44312.
                const std::size_t at = f * pixels + y * width + x;
                red[at] = static_cast<GifByteType>(qRed(rgb));
                green[at] = static_cast<GifByteType>(qGreen(rgb));
                blue[at] = static_cast<GifByteType>(qBlue(rgb));
            }
    // Goes in as the most colours allowed and comes back as the number really used, which is why
    // the palette is cut to this length. Asking for 255 keeps the last index free.
    int colours = kOpaqueColours;
    std::array<GifColorType, 256> map{};
    if (GifQuantizeBuffer(static_cast<unsigned>(width),
                          static_cast<unsigned>(height * steps.size()), &colours, red.data(),
                          green.data(), blue.data(), indices.data(), map.data()) == GIF_ERROR)
        throw std::runtime_error("cannot reduce the animation to 255 colours");
    result.palette.assign(map.begin(), map.begin() + colours);
    for (std::size_t f = 0; f < steps.size(); ++f)
        result.frames.emplace_back(indices.begin() + f * pixels,
                                   indices.begin() + (f + 1) * pixels);
    return result;
}

// Grows a bounding box pixel by pixel: changes at (3, 4) and (10, 6) give an area 8 wide and 3
// high from (3, 4). Both frames must hold width * height indices.
QRect ChangedArea(const std::vector<GifByteType>& before, const std::vector<GifByteType>& after,
                  int width, int height) {
    QRect changed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (before[y * width + x] != after[y * width + x])
                changed |= QRect(x, y, 1, 1);
    // A frame that changes nothing still needs a pixel to stand on.
    return changed.isNull() ? QRect(0, 0, 1, 1) : changed;
}

// Closes the file when an exception unwinds. A close error is dropped here, because another error
// is already on its way.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
    }
};

void Check(int result, GifFileType* gif, const char* what) {
    if (result == GIF_ERROR)
        throw GifError(what, gif->Error);
}

void PutLoopForever(GifFileType* gif) {
    static const GifByteType kName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoopCount[] = {1, 0, 0}; // sub-block 1, count 0: endless
    // The block is written as leader, name, data and trailer; viewers recognise it by the
    // eleven-byte name that comes first.
    Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), gif, "loop extension");
    Check(EGifPutExtensionBlock(gif, sizeof kName, kName), gif, "loop extension");
    Check(EGifPutExtensionBlock(gif, sizeof kLoopCount, kLoopCount), gif, "loop extension");
    Check(EGifPutExtensionTrailer(gif), gif, "loop extension");
}

// A null before marks the first frame, which is written whole and without transparent pixels.
void PutFrame(GifFileType* gif, const std::vector<GifByteType>& frame,
              const std::vector<GifByteType>* before, int width, int height, int delay) {
    GraphicsControlBlock control{};
    // Leaving the old frame in place is what lets a transparent pixel show the earlier picture.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = kTransparent;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // The control block applies to the image that follows it, so it must be written before the
    // image header.
    Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension), gif,
          "frame control");

    const QRect area =
        before ? ChangedArea(*before, frame, width, height) : QRect(0, 0, width, height);
    // No local colour map is given, so the frame uses the global one from the screen description.
    Check(
        EGifPutImageDesc(gif, area.left(), area.top(), area.width(), area.height(), false, nullptr),
        gif, "frame header");
    std::vector<GifByteType> row(area.width());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const GifByteType index = frame[y * width + x];
            // The rectangle can also enclose pixels that did not change. They all become the one
            // transparent index, and such long runs compress well.
            const bool unchanged = before && (*before)[y * width + x] == index;
            row[x - area.left()] = unchanged ? kTransparent : index;
        }
        Check(EGifPutLine(gif, row.data(), area.width()), gif, "frame pixels");
    }
}

} // namespace

void WriteAnimatedGif(const std::string& path, const std::vector<AnimationStep>& steps) {
    if (steps.empty())
        throw std::runtime_error("no frames to write");
    const int width = steps.front().picture.width();
    const int height = steps.front().picture.height();
    // Indexing comes before the file is opened, so a failure here leaves an existing file
    // untouched.
    const IndexedFrames indexed = IndexFrames(steps);

    // giflib accepts only powers of two as a map size, so the palette is filled up to 256 with
    // black. This also gives the transparent index an entry of its own.
    std::array<GifColorType, 256> colours{};
    std::copy(indexed.palette.begin(), indexed.palette.end(), colours.begin());
    std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(
        GifMakeMapObject(256, colours.data()), &GifFreeMapObject);
    if (!map)
        throw std::runtime_error("out of memory for the colour map");

    // giflib would create the file readable by its owner only.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (descriptor < 0)
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    int error = 0;
    // From here on the descriptor belongs to the giflib object and is closed with it; only if
    // opening fails must it be closed by hand.
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpenFileHandle(descriptor, &error));
    if (!gif) {
        ::close(descriptor);
        throw GifError("cannot create " + path, error);
    }
    // Selects GIF89a, which the extensions need. The version is written together with the screen
    // description, so it has to be set before that.
    EGifSetGifVersion(gif.get(), true);
    Check(EGifPutScreenDesc(gif.get(), width, height, 8, 0, map.get()), gif.get(), "screen");
    PutLoopForever(gif.get());
    for (std::size_t f = 0; f < steps.size(); ++f)
        PutFrame(gif.get(), indexed.frames[f], f == 0 ? nullptr : &indexed.frames[f - 1], width,
                 height, steps[f].delayHundredths);

    // Ownership is given up before closing, so that the deleter cannot close a second time and a
    // failure of the final write is reported.
    GifFileType* done = gif.release();
    if (EGifCloseFile(done, &error) == GIF_ERROR)
        throw GifError("cannot finish " + path, error);
}

} // namespace pictures
