#pragma once

#include <QImage>

#include <vector>

namespace pictures {

// One picture of the side animation, as it looks once the frame is shown.
struct AnimationStep {
    QImage picture;
    int delayHundredths;
};

// The animation for the window's left edge: a page is cut into three pieces
// that drop into a stack, get their numbers and a main file, and rise back
// into one page, so that the last picture equals the first and the loop is
// seamless. A scale of 2 draws the same scenes with twice as many pixels
// each way, for screens that show the window larger.
std::vector<AnimationStep> DrawAnimation(int scale = 1);

} // namespace pictures
