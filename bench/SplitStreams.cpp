// Splits a file as partwright-cli split --quiet does, with a given number of
// segments copied at once, for bench/run's table of streams:
//   partwright-bench-streams FILE KB STREAMS
#include <partwright/Failure.h>
#include <partwright/Operations.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// No bar and no boxes: the CLI's quiet split draws nothing either.
class Silent : public partwright::Feedback {
public:
    int Position() const override { return m_position; }
    void SetPosition(int position) override { m_position = partwright::HeldPosition(position); }
    void RepaintNow() override {}
    void ShowMessage(partwright::MessageKind kind, const std::string& text) override {
        if (kind == partwright::MessageKind::Error)
            std::fprintf(stderr, "%s\n", text.c_str());
    }

private:
    int m_position = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE KB STREAMS\n", argv[0]);
        return 64;
    }
    const long kb = std::strtol(argv[2], nullptr, 10);
    const long streams = std::strtol(argv[3], nullptr, 10);
    if (kb < 1 || kb > 1000000000 || streams < 1 || streams > 1024) {
        std::fprintf(stderr, "%s: bad KB or STREAMS\n", argv[0]);
        return 64;
    }
    static_cast<void>(partwright::IgnoreFileSizeSignal());
    Silent feedback;
    try {
        const partwright::SplitOptions options{.streams = static_cast<unsigned>(streams)};
        return partwright::SplitFile(argv[1], static_cast<std::int32_t>(kb), feedback, options) ? 0
                                                                                                : 1;
    } catch (const partwright::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.Message());
        return 2;
    }
}
