// libFuzzer target: any bytes as the checksum list of the set data.bin. The
// reader must not crash nor hang, must say what is wrong with every list it
// refuses, and must accept only what the writer's own lines give back byte
// for byte, with the count it read and no other.
#include "ChecksumList.h"
#include "Sha256.h"

#include <partwright/FullWrite.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr const char* kSetName = "data.bin";

// The bytes as a file of their own, read from its start.
int FileHolding(std::string_view bytes) {
    const int fd = memfd_create("list", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    if (!partwright::WriteAll(fd, bytes.data(), bytes.size()))
        std::abort();
    if (lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    return fd;
}

[[noreturn]] void Disagree(const char* what) {
    std::fprintf(stderr, "the checksum list reader disagrees: %s\n", what);
    std::abort();
}

std::string ProblemWith(std::string_view bytes, std::optional<std::int32_t> count) {
    const int fd = FileHolding(bytes);
    std::string problem = partwright::ChecksumListProblem(fd, kSetName, count);
    close(fd);
    return problem;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using partwright::ChecksumListReader;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const int fd = FileHolding(text);
    ChecksumListReader reader(fd, kSetName, std::nullopt);
    std::string rewritten;
    std::int64_t segments = 0;
    for (bool done = false; !done;) {
        switch (reader.Next()) {
        case ChecksumListReader::Line::Segment:
            segments = reader.SegmentsRead();
            rewritten += partwright::ChecksumLine(reader.LineDigest(),
                                                  std::string(kSetName) + "." +
                                                      std::to_string(segments) + ".fss");
            break;
        case ChecksumListReader::Line::MainFile:
            rewritten +=
                partwright::ChecksumLine(reader.LineDigest(), std::string(kSetName) + ".fsm");
            break;
        case ChecksumListReader::Line::End:
            done = true;
            break;
        case ChecksumListReader::Line::Damaged:
            if (reader.Problem().empty())
                Disagree("refused a list without saying why");
            if (reader.Next() != ChecksumListReader::Line::Damaged)
                Disagree("read on after damage");
            close(fd);
            return 0;
        }
    }
    close(fd);
    if (rewritten != text)
        Disagree("accepted a list that its writer would not write");
    if (!ProblemWith(text, static_cast<std::int32_t>(segments)).empty())
        Disagree("refused the count it read");
    if (ProblemWith(text, static_cast<std::int32_t>(segments + 1)).empty())
        Disagree("accepted a count one above what it read");
    return 0;
}
