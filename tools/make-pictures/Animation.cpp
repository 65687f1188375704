/*
 * Works out where everything stands in each of 49 frames and paints it. AnimationScene turns a
 * frame number into a plain Scene value, and DrawScene paints that value back to front onto a
 * fresh image. No state passes from one frame to the next, so a frame depends on nothing but its
 * number and the scale. Coordinates are logical pixels on an 81 by 273 canvas; the painter's scale
 * alone turns them into real ones. The helpers share one painter, so those that switch
 * antialiasing on switch it off again before the sharp-edged shapes that may follow.
 */
#include "Animation.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace pictures {

namespace {

constexpr int kWidth = 81;
constexpr int kHeight = 273;
constexpr int kFrames = 49;

constexpr int kPageLeft = 18;
constexpr int kPageWidth = 45;
constexpr int kPieceHeight = 24;
constexpr int kPieces = 3;
constexpr int kPageTop = 10;
// The stacked tops come out at 118, 152 and 186, so the lowest piece ends at row 209, clear of the
// main file, which starts at row 226.
constexpr int kStackTop = 118;
constexpr int kStackGap = 10;
constexpr int kFold = 9;

const QColor kSkyTop(0x1e, 0x3c, 0x64);
const QColor kSkyBottom(0x2b, 0x8c, 0x99);
const QColor kPaper(0xfb, 0xfb, 0xf7);
const QColor kPaperEdge(0xb4, 0xc0, 0xcf);
const QColor kFoldFace(0xdc, 0xe3, 0xec);
const QColor kInk(0x9c, 0xa9, 0xba);
const QColor kTitleInk(0x3a, 0x6f, 0xb0);
const QColor kCut(0xff, 0x9f, 0x43);
const QColor kSpark(0xff, 0xf4, 0xb8);
const QColor kSparkGlow(0xff, 0xc9, 0x3c);
const QColor kChip(0xf5, 0x8f, 0x1f);
const QColor kMainPaper(0xff, 0xf6, 0xdc);
const QColor kMainEdge(0xc9, 0xb2, 0x7a);
const QColor kMainInk(0xa8, 0x8a, 0x4a);
const QColor kTick(0x2e, 0xc2, 0x71);

// Offsets count from the top of the piece, not of the canvas, so the writing travels with its
// piece. A length of 0 marks an unused entry.
struct TextLine {
    int top;
    int length;
    int thickness;
    bool title;
};

// The writing on each piece, so that a piece stays recognisable as it moves.
const std::array<std::array<TextLine, 4>, kPieces> kWriting{{
    {{{6, 20, 3, true}, {13, 33, 2, false}, {18, 28, 2, false}, {0, 0, 0, false}}},
    {{{3, 33, 2, false}, {8, 30, 2, false}, {13, 33, 2, false}, {18, 20, 2, false}}},
    {{{3, 33, 2, false}, {8, 26, 2, false}, {13, 33, 2, false}, {18, 14, 2, false}}},
}};

// Holds all that the drawing helpers need to know about a moment. The defaults mean no cut, no
// chips and no main file, but the zeroed tops are not a valid page and have to be filled in.
struct Scene {
    std::array<int, kPieces> pieceTop{};
    int cutBoundary = -1;   // piece whose top edge is being cut, or -1
    double cutProgress = 0; // 0..1 across the page
    int chipsShown = 0;
    bool mainFileShown = false;
    int mainLinesShown = 0;
    int tickStage = 0; // 0 none, 1 and 2 growing, 3 with the tick, 4 settled
};

int HomeTop(int piece) {
    return kPageTop + piece * kPieceHeight;
}
int StackTopOf(int piece) {
    return kStackTop + piece * (kPieceHeight + kStackGap);
}

// Gives exactly from at t = 0 and exactly to at t = 1, also when to is the smaller one. The
// closing frame depends on that to match the opening one.
int Between(int from, int to, double t) {
    return from + static_cast<int>(std::lround((to - from) * t));
}

// Two parabolas that meet at t = 0.5 with the value 0.5: slow at both ends, fastest in the middle.
// One ninth of the way in, the result is only 2/81, about 0.025.
double EaseInOut(double t) {
    return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
}

// Frame numbers count from 0 here; the timeline is laid out in AnimationScene.
Scene AnimationScene(int frame) {
    Scene scene;
    for (int piece = 0; piece < kPieces; ++piece)
        scene.pieceTop[piece] = HomeTop(piece);

    // Cut the lowest piece free, let it drop, then the next, then the last.
    auto cutAndDrop = [&](int piece, int firstFrame, bool cut) {
        // A cut takes four frames and the drop the next six: piece 2 is cut in frames 1 to 4 and
        // lands in frame 10. The call for piece 1 starts at frame 11, so the moves never overlap.
        const int dropStart = cut ? firstFrame + 4 : firstFrame;
        if (cut && frame >= firstFrame && frame < dropStart) {
            scene.cutBoundary = piece;
            scene.cutProgress = (frame - firstFrame + 1) / 4.0;
        }
        if (frame >= dropStart) {
            // The cap at 1 keeps a landed piece in its stack place for the later frames.
            const double t = std::min(1.0, (frame - dropStart + 1) / 6.0);
            // Squaring t makes the piece speed up as it falls. Piece 2 has 128 rows to go, from 58
            // to 186; its first step is 1/36 of that, rounded to 4, which puts it at row 62.
            scene.pieceTop[piece] = Between(HomeTop(piece), StackTopOf(piece), t * t);
        }
    };
    if (frame <= 39) {
        cutAndDrop(2, 1, true);
        cutAndDrop(1, 11, true);
        // Nothing lies above the top piece, so there is no edge to cut and it drops at once, in
        // frames 21 to 26.
        cutAndDrop(0, 21, false);
        scene.chipsShown = std::clamp(frame - 26, 0, 3);
        scene.mainFileShown = frame >= 30;
        scene.mainLinesShown = std::clamp(frame - 30, 0, 5);
        scene.tickStage = std::clamp(frame - 35, 0, 4);
        return scene;
    }

    // Frames 40 to 48: the pieces rise together and join into the page again.
    const double t = EaseInOut((frame - 39) / 9.0);
    // The chips and the cut keep their defaults here, so the numbers vanish as soon as the pieces
    // start to rise.
    for (int piece = 0; piece < kPieces; ++piece)
        scene.pieceTop[piece] = Between(StackTopOf(piece), HomeTop(piece), t);
    // The main file has to be gone before the end: at frame 48 t is 1, and the scene then matches
    // frame 0 in every field.
    scene.mainFileShown = frame <= 45;
    scene.mainLinesShown = scene.mainFileShown ? 5 : 0;
    scene.tickStage = scene.mainFileShown ? 4 : 0;
    return scene;
}

constexpr int kSkyBand = 7;

// The sky is drawn in bands of seven rows, which keeps the colour count low
// enough for one exact palette.
QColor SkyAt(int y) {
    // Rounds y down to the first row of its band. The height is 39 bands of seven, so the last
    // band starts at row 266 and gets t = 1, the exact bottom colour.
    const double t = static_cast<double>(y - y % kSkyBand) / (kHeight - kSkyBand);
    return QColor(Between(kSkyTop.red(), kSkyBottom.red(), t),
                  Between(kSkyTop.green(), kSkyBottom.green(), t),
                  Between(kSkyTop.blue(), kSkyBottom.blue(), t));
}

void DrawSky(QPainter& painter) {
    for (int top = 0; top < kHeight; top += kSkyBand)
        painter.fillRect(0, top, kWidth, kSkyBand, SkyAt(top));
}

void DrawShadow(QPainter& painter, const QRect& area) {
    painter.fillRect(area.translated(2, 2), QColor(0, 0, 0, 70));
}

void DrawPiece(QPainter& painter, int piece, int top) {
    const QRect area(kPageLeft, top, kPageWidth, kPieceHeight);
    painter.fillRect(area, kPaper);
    painter.setPen(kPaperEdge);
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one column and one row more than the rectangle's size,
    // hence the -1 on both sides.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    for (const TextLine& line : kWriting[piece]) {
        if (line.length == 0)
            continue;
        painter.fillRect(kPageLeft + 6, top + line.top, line.length, line.thickness,
                         line.title ? kTitleInk : kInk);
    }
}

// Covers the top right corner of the piece already painted, columns 54 to 62 in nine rows. The
// title bar ends at column 43 and the next line starts at row 13, so no writing is hit. Asking
// SkyAt for each row keeps the cut-off corner in step with the bands behind a moving page.
void DrawFold(QPainter& painter, int top) {
    const int right = kPageLeft + kPageWidth - 1;
    const int left = right - kFold + 1;
    for (int row = 0; row < kFold; ++row) {
        // Above the diagonal the sky shows through the missing corner.
        for (int column = left + row + 1; column <= right; ++column)
            painter.fillRect(column, top + row, 1, 1, SkyAt(top + row));
        // Below it lies the folded-over flap with its crease.
        for (int column = left; column <= left + row; ++column)
            painter.fillRect(column, top + row, 1, 1,
                             column == left + row || row == kFold - 1 ? kPaperEdge : kFoldFace);
    }
    painter.fillRect(left, top, 1, kFold, kPaperEdge);
}

void DrawPages(QPainter& painter, const Scene& scene) {
    // All shadows go down before the first piece, so that none darkens a neighbouring piece.
    for (int piece = 0; piece < kPieces; ++piece)
        DrawShadow(painter, QRect(kPageLeft, scene.pieceTop[piece], kPageWidth, kPieceHeight));
    for (int piece = 0; piece < kPieces; ++piece) {
        DrawPiece(painter, piece, scene.pieceTop[piece]);
        if (piece == 0)
            DrawFold(painter, scene.pieceTop[0]);
    }
    // Pieces that touch are one page: paint the seam between them away.
    for (int piece = 1; piece < kPieces; ++piece) {
        // Two rows are covered, the lower edge of one piece and the upper edge of the next; the
        // outline at the sides stays. Rounding lets the rising pieces touch one frame early: in
        // frame 47 the tops are 13, 37 and 61, exactly 24 apart.
        if (scene.pieceTop[piece] == scene.pieceTop[piece - 1] + kPieceHeight)
            painter.fillRect(kPageLeft + 1, scene.pieceTop[piece] - 1, kPageWidth - 2, 2, kPaper);
    }
}

void DrawCut(QPainter& painter, const Scene& scene) {
    if (scene.cutBoundary < 0)
        return;
    // A piece still stands at its home place while it is being cut, so this row is also the seam
    // that DrawPages has just painted over.
    const int y = scene.pieceTop[scene.cutBoundary];
    // The four cut frames reach 11, 23, 34 and 45 columns across the page, and the spark sits at
    // that end of the dashes.
    const int reach = static_cast<int>(std::lround(kPageWidth * scene.cutProgress));
    for (int x = kPageLeft - 2; x < kPageLeft + reach; x += 4)
        painter.fillRect(x, y - 1, 3, 2, kCut);

    const QPointF tip(kPageLeft + reach, y);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    QColor glow = kSparkGlow;
    glow.setAlpha(110);
    painter.setBrush(glow);
    painter.drawEllipse(tip, 4.5, 4.5);
    QPainterPath star;
    constexpr double kLong = 7, kShort = 1.6;
    // Eight points, 45 degrees apart, switch between the long and the short radius, which gives a
    // star with four rays.
    for (int i = 0; i < 8; ++i) {
        const double angle = i * M_PI / 4;
        const double radius = i % 2 == 0 ? kLong : kShort;
        const QPointF point = tip + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    painter.setBrush(kSpark);
    painter.drawPath(star);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void DrawChips(QPainter& painter, const Scene& scene) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font("Liberation Sans");
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    for (int piece = 0; piece < scene.chipsShown; ++piece) {
        // The chip's centre lies on the page's last column, so half of it hangs over the edge.
        // Chips first appear in frame 27, after the last piece has landed.
        const QRectF chip(kPageLeft + kPageWidth - 7.5, scene.pieceTop[piece] + 5.5, 13, 13);
        painter.setPen(QPen(QColor(0xff, 0xff, 0xff), 1.0));
        painter.setBrush(kChip);
        painter.drawEllipse(chip);
        painter.setPen(QColor(0xff, 0xff, 0xff));
        painter.drawText(chip.translated(0, 0.5), Qt::AlignCenter, QString::number(piece + 1));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void DrawMainFile(QPainter& painter, const Scene& scene) {
    if (!scene.mainFileShown)
        return;
    const QRect area(27, 226, 27, 34);
    DrawShadow(painter, area);
    painter.fillRect(area, kMainPaper);
    painter.setPen(kMainEdge);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    // One length for each line that can be shown; the clamp to 5 in AnimationScene keeps the index
    // below inside this array.
    constexpr std::array<int, 5> kLengths{15, 7, 17, 12, 5};
    for (int line = 0; line < scene.mainLinesShown; ++line)
        painter.fillRect(area.left() + 4, area.top() + 5 + line * 5, kLengths[line], 2, kMainInk);

    if (scene.tickStage == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre(area.right() + 1, area.bottom() - 1);
    // Indexed by tickStage: the disc grows past its final size to 8.5 and then settles at 7.5,
    // which reads as a small bounce.
    constexpr std::array<double, 5> kRadius{0, 4.0, 6.5, 8.5, 7.5};
    const double radius = kRadius[scene.tickStage];
    painter.setPen(QPen(QColor(0xff, 0xff, 0xff), 1.2));
    painter.setBrush(kTick);
    painter.drawEllipse(centre, radius, radius);
    if (scene.tickStage >= 3) {
        QPen tick(QColor(0xff, 0xff, 0xff), 1.8);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        const QPointF points[] = {centre + QPointF(-3.6, 0.2), centre + QPointF(-1.0, 2.8),
                                  centre + QPointF(3.6, -2.6)};
        painter.drawPolyline(points, 3);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

QImage DrawScene(const Scene& scene, int scale) {
    QImage picture(kWidth * scale, kHeight * scale, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.scale(scale, scale);
    // The sky must come first: a new QImage holds undefined pixels, and this fill covers them all.
    DrawSky(painter);
    DrawMainFile(painter, scene);
    DrawPages(painter, scene);
    DrawCut(painter, scene);
    DrawChips(painter, scene);
    return picture;
}

} // namespace

// One round lasts 47 times 8 plus twice 16 hundredths, 4.08 seconds in all.
std::vector<AnimationStep> DrawAnimation(int scale) {
    std::vector<AnimationStep> steps;
    steps.reserve(kFrames);
    for (int frame = 0; frame < kFrames; ++frame) {
        // The 40th and the 49th pictures are the two pauses: all pieces
        // stacked, and the page whole again.
        const int delay = frame == 39 || frame == 48 ? 16 : 8;
        steps.push_back({DrawScene(AnimationScene(frame), scale), delay});
    }
    return steps;
}

} // namespace pictures
