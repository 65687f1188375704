#pragma once

#include <partwright/Feedback.h>

#include <string>
#include <utility>

namespace partwright {

// How an operation ends when it ends by itself: the box it shows, and so what
// it gives back. The operation returns it and its caller shows it, once
// every file, lock and buffer the operation held is released: no lock is
// held while the user reads the box.
struct Ending {
    MessageKind kind;
    std::string text;
};

inline Ending Refusal(std::string text) {
    return {MessageKind::Error, std::move(text)};
}

inline Ending Success(std::string text) {
    return {MessageKind::Information, std::move(text)};
}

// Shows the box; true after a success.
inline bool Show(Feedback& feedback, const Ending& ending) {
    feedback.ShowMessage(ending.kind, ending.text);
    return ending.kind == MessageKind::Information;
}

} // namespace partwright
