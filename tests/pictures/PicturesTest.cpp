// The window's pictures and the icon are drawn once and committed; these
// tests hold them to the sizes, structure and timing the window relies on.

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// One frame at scale 1; at scale 2 the pictures are 162 by 546.
constexpr int kWidth = 81;
constexpr int kHeight = 273;
constexpr int kFrames = 49;

// The window's pictures at their own size and the copies at twice the size
// that a scaled screen draws instead: both must have the same frames.
struct Animation {
    const char* path;
    int scale;
};
constexpr Animation kAnimations[] = {{ANIMATION_GIF, 1}, {ANIMATION_2X_GIF, 2}};

// DGifCloseFile also frees the frames that DGifSlurp stored, so a Gif must outlive every reference
// into SavedImages.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using Gif = std::unique_ptr<GifFileType, GifCloser>;

// Null only when the file cannot be opened. A failed read records a test failure but still gives
// the handle, and ADD_FAILURE does not stop the caller, so callers check both the pointer and
// ImageCount before they index SavedImages.
Gif SlurpAnimation(const char* path) {
    int error = 0;
    Gif gif(DGifOpenFileName(path, &error));
    if (!gif)
        ADD_FAILURE() << "cannot open " << path << ": " << GifErrorString(error);
    else if (DGifSlurp(gif.get()) != GIF_OK)
        ADD_FAILURE() << "cannot read " << path << ": " << GifErrorString(gif->Error);
    return gif;
}

// A file that cannot be opened gives an empty vector, not an error; the callers' own checks then
// fail on it.
std::vector<unsigned char> ReadBytes(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Low byte first: 0x20 0x01 gives 0x0120, or 288. There is no bounds check, so the caller must
// know that at + 1 is inside the vector.
unsigned Le16(const std::vector<unsigned char>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}

TEST(AnimationGif, FirstFrameCoversThePictureAndLaterOnesSmallerRectangles) {
    for (const Animation& animation : kAnimations) {
        SCOPED_TRACE(animation.path);
        Gif gif = SlurpAnimation(animation.path);
        ASSERT_TRUE(gif);
        const int width = kWidth * animation.scale;
        const int height = kHeight * animation.scale;
        EXPECT_EQ(gif->SWidth, width);
        EXPECT_EQ(gif->SHeight, height);
        // Fatal, because the loop below indexes SavedImages up to kFrames - 1.
        ASSERT_EQ(gif->ImageCount, kFrames);

        const GifImageDesc& first = gif->SavedImages[0].ImageDesc;
        EXPECT_EQ(first.Left, 0);
        EXPECT_EQ(first.Top, 0);
        EXPECT_EQ(first.Width, width);
        EXPECT_EQ(first.Height, height);
        for (int frame = 1; frame < kFrames; ++frame) {
            // Counted from 1 in failure messages, like the pauses in the timing test.
            SCOPED_TRACE(frame + 1);
            const GifImageDesc& area = gif->SavedImages[frame].ImageDesc;
            EXPECT_GE(area.Left, 0);
            EXPECT_GE(area.Top, 0);
            EXPECT_GE(area.Width, 1);
            EXPECT_GE(area.Height, 1);
            // The right edge is exclusive: at scale 1, Left 80 with Width 1 reaches 81 and still
            // fits.
            EXPECT_LE(area.Left + area.Width, width);
            EXPECT_LE(area.Top + area.Height, height);
            // Strictly less than the whole picture, 81 * 273 = 22113 pixels at scale 1, so a later
            // frame that redraws everything fails.
            EXPECT_LT(area.Width * area.Height, width * height);
        }
    }
}

TEST(AnimationGif, EveryFrameIsTransparentDrawnOverAndTimed) {
    for (const Animation& animation : kAnimations) {
        SCOPED_TRACE(animation.path);
        Gif gif = SlurpAnimation(animation.path);
        ASSERT_TRUE(gif);
        ASSERT_EQ(gif->ImageCount, kFrames);
        for (int frame = 0; frame < kFrames; ++frame) {
            SCOPED_TRACE(frame + 1);
            GraphicsControlBlock control{};
            // This call fails for a frame without a graphics control block, so every frame must
            // carry its own.
            ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), frame, &control), GIF_OK);
            EXPECT_NE(control.TransparentColor, NO_TRANSPARENT_COLOR);
            // The earlier picture stays in place, so transparent pixels and the area outside a
            // smaller rectangle go on showing it.
            EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
            // The 40th and the 49th frames are the pauses.
            const int pause = frame + 1 == 40 || frame + 1 == 49;
            // GIF delays count hundredths of a second: 80 ms a frame and 160 ms for a pause. One
            // round takes 47 * 8 + 2 * 16 = 408, or 4.08 seconds.
            EXPECT_EQ(control.DelayTime, pause ? 16 : 8);
        }
    }
}

TEST(AnimationGif, LoopsForEver) {
    for (const Animation& animation : kAnimations) {
        SCOPED_TRACE(animation.path);
        Gif gif = SlurpAnimation(animation.path);
        ASSERT_TRUE(gif);
        ASSERT_GE(gif->ImageCount, 1);
        // giflib hands the extensions before the first image to that image.
        const SavedImage& first = gif->SavedImages[0];
        bool found = false;
        // The loop count sits in the block after the application block, so the search stops one
        // short of the end to keep i + 1 in range.
        for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
            const ExtensionBlock& block = first.ExtensionBlocks[i];
            if (block.Function != APPLICATION_EXT_FUNC_CODE || block.ByteCount != 11 ||
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) != 0)
                continue;
            const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
            ASSERT_EQ(data.Function, CONTINUE_EXT_FUNC_CODE);
            ASSERT_EQ(data.ByteCount, 3);
            EXPECT_EQ(data.Bytes[0], 1);                      // the loop sub-block
            EXPECT_EQ(data.Bytes[1] | data.Bytes[2] << 8, 0); // 0: without end
            found = true;
        }
        EXPECT_TRUE(found) << "no NETSCAPE2.0 extension";
    }
}

TEST(AnimationGif, QtPlaysAllFrames) {
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("gif"));
    for (const Animation& animation : kAnimations) {
        SCOPED_TRACE(animation.path);
        QImageReader reader(animation.path);
        ASSERT_TRUE(reader.supportsAnimation());
        EXPECT_EQ(reader.loopCount(), -1); // Qt's way of saying "for ever"
        int frames = 0;
        // Each read() moves on to the next frame; a null image after the last one ends the loop,
        // and so does a frame that fails to decode, which the count below then shows.
        for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) {
            // Qt draws the partial rectangles onto the whole canvas, so even a small later frame
            // comes out at full size.
            EXPECT_EQ(frame.size(), QSize(kWidth, kHeight) * animation.scale);
            ++frames;
        }
        EXPECT_EQ(frames, kFrames);
    }
}

TEST(BannerJpeg, QtDecodesTheBaselineColourBanner) {
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("jpeg"));
    // Borrows Animation as a plain pair of path and scale.
    const Animation banners[] = {{BANNER_JPG, 1}, {BANNER_2X_JPG, 2}};
    for (const auto& [path, scale] : banners) {
        SCOPED_TRACE(path);
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), "jpeg");
        const QImage banner = reader.read();
        ASSERT_FALSE(banner.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(banner.size(), QSize(321, 41) * scale);
        EXPECT_FALSE(banner.isGrayscale());

        // Start of frame 0 is the baseline marker; progressive would be FFC2.
        const std::vector<unsigned char> bytes = ReadBytes(path);
        bool baseline = false;
        // The first of the two markers decides; a file with neither leaves baseline false and
        // fails.
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
            if (bytes[i] == 0xff && (bytes[i + 1] == 0xc0 || bytes[i + 1] == 0xc2)) {
                baseline = bytes[i + 1] == 0xc0;
                break;
            }
        }
        EXPECT_TRUE(baseline);
    }
}

TEST(AppIcon, IsOne32By32ImageOf16Colours) {
    const std::vector<unsigned char> ico = ReadBytes(ICON_ICO);
    // Directory header, one directory entry and bitmap header, 62 bytes together: enough for the
    // fixed offsets read below, up to 21.
    ASSERT_GE(ico.size(), 6u + 16u + 40u);
    EXPECT_EQ(Le16(ico, 2), 1u); // an icon
    EXPECT_EQ(Le16(ico, 4), 1u); // one image
    EXPECT_EQ(ico[6], 32);
    EXPECT_EQ(ico[7], 32);
    EXPECT_EQ(ico[8], 16);
    EXPECT_EQ(Le16(ico, 12), 4u);
    // The entry's last field, four bytes with the lowest first, says where the image starts.
    // Directly after the directory that is 6 + 16 = 22.
    const std::size_t header = ico[18] | ico[19] << 8 | ico[20] << 16 | ico[21] << 24;
    // Keeps the read at header + 14 inside the file, whatever offset the entry names.
    ASSERT_LT(header + 40, ico.size());
    EXPECT_EQ(Le16(ico, header + 14), 4u); // bits per pixel of the bitmap itself

    for (const char* path : {ICON_ICO, ICON_PNG}) {
        SCOPED_TRACE(path);
        const QImage icon(path);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSize(32, 32));
        EXPECT_TRUE(icon.hasAlphaChannel());
    }
}

TEST(DesktopIcons, EverySizeOfTheThemeHasOneWithTransparentCorners) {
    for (const int size : {48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QString path = QStringLiteral(DESKTOP_ICONS "/%1x%1/apps/partwright.png").arg(size);
        const QImage icon(path);
        ASSERT_FALSE(icon.isNull()) << path.toStdString();
        EXPECT_EQ(icon.size(), QSize(size, size));
        // Bottom left, then top right: pixel() takes x before y.
        EXPECT_EQ(qAlpha(icon.pixel(0, size - 1)), 0);
        EXPECT_EQ(qAlpha(icon.pixel(size - 1, 0)), 0);
    }
    QImageReader svg(QStringLiteral(DESKTOP_ICONS "/scalable/apps/partwright.svg"));
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("svg"));
    // Asked before setScaledSize, so this is the drawing's own size; it must be square, or scaling
    // to 256 by 256 would distort it.
    const QSize drawnSize = svg.size();
    ASSERT_TRUE(drawnSize.isValid()) << svg.errorString().toStdString();
    EXPECT_EQ(drawnSize.width(), drawnSize.height());
    svg.setScaledSize(QSize(256, 256));
    const QImage drawn = svg.read();
    ASSERT_FALSE(drawn.isNull()) << svg.errorString().toStdString();
    // The same design as the 256-pixel picture.
    const QImage png(QStringLiteral(DESKTOP_ICONS "/256x256/apps/partwright.png"));
    // Compares only whether each point is mostly opaque, since two renderings may differ slightly
    // in alpha: 200 and 255 agree, 200 and 100 do not.
    for (const QPoint p : {QPoint(64, 40), QPoint(128, 200), QPoint(10, 250)})
        EXPECT_EQ(qAlpha(drawn.pixel(p)) > 128, qAlpha(png.pixel(p)) > 128)
            << p.x() << "," << p.y();
}

} // namespace

int main(int argc, char** argv) {
    // The image plugins need a GUI application, but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this is constructed, so the variable must be set before
    // it.
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
