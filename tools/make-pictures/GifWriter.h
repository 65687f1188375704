#pragma once

#include "Animation.h"

#include <string>
#include <vector>

namespace pictures {

// Writes the steps as one animated GIF89a that loops for ever: the first
// frame covers the whole picture, every later one only the rectangle that
// changed, with unchanged pixels transparent and "do not dispose", so each
// frame is drawn over what is already shown. Throws std::runtime_error.
void WriteAnimatedGif(const std::string& path, const std::vector<AnimationStep>& steps);

} // namespace pictures
