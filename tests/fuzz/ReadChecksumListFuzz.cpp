// libFuzzer target: any bytes as the checksum list of the set data.bin. The
// reader must not crash nor hang, must say what is wrong with every list it
// refuses, must read the writer's own lines for what it took from any list
// the same way, and must take a list only with the count it read.
#include "format/ChecksumListReader.h"
#include "format/ChecksumListWriter.h"
#include "sha256/Sha256.h"

#include <partwright/WriteAll.h>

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
    // An anonymous file in memory leaves nothing on disk and vanishes once its descriptor is
    // closed.
    const int fd = memfd_create("list", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    if (!partwright::WriteAll(fd, bytes.data(), bytes.size()))
        std::abort();
    // Writing left the offset at the end, where a reader would find an empty list.
    if (lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    return fd;
}

// The abort is what libFuzzer records as a crash, together with the input that caused it.
[[noreturn]] void Disagree(const char* what) {
    std::fprintf(stderr, "the checksum list reader disagrees: %s\n", what);
    std::abort();
}

// An empty result means that the list was accepted. A count of nullopt leaves the number of
// segments unchecked.
std::string ProblemWith(std::string_view bytes, std::optional<std::int32_t> count) {
    const int fd = FileHolding(bytes);
    const auto damage = partwright::DamageOfChecksumList(fd, kSetName, count);
    close(fd);
    return damage ? damage->Problem() : std::string();
}

} // namespace

// Reads the input once and rebuilds each line it takes through the writer, then reads that text
// back and compares. Last, the original input is checked against the count found and against one
// more. Damaged input ends the run early, as does a list that names nothing of the set.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using partwright::ChecksumListReader;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const int fd = FileHolding(text);
    ChecksumListReader reader(fd, kSetName, std::nullopt);
    std::string rewritten;
    std::int64_t segments = 0;
    // A break inside the switch leaves only the switch, so the flag is what ends the loop.
    for (bool done = false; !done;) {
        switch (reader.Next()) {
        case ChecksumListReader::Line::Segment:
            segments = reader.SegmentsRead();
            // The name is built from the reader's running count, not from the input's text: after
            // the second segment line it is data.bin.2.fss.
            rewritten += partwright::ChecksumLine(reader.LineDigest(),
                                                  std::string(kSetName) + "." +
                                                      std::to_string(segments) + ".fss");
            break;
        case ChecksumListReader::Line::Recovery:
            rewritten += partwright::ChecksumLine(
                reader.LineDigest(),
                std::string(kSetName) + "." + std::to_string(reader.RecoveryFilesRead()) + ".fsr");
            break;
        case ChecksumListReader::Line::MainFile:
            rewritten +=
                partwright::ChecksumLine(reader.LineDigest(), std::string(kSetName) + ".fsm");
            break;
        case ChecksumListReader::Line::End:
            done = true;
            break;
        case ChecksumListReader::Line::Damaged:
            if (!reader.Damage())
                Disagree("refused a list without saying why");
            // Damage must be final: a further call may not resume with the lines after it.
            if (reader.Next() != ChecksumListReader::Line::Damaged)
                Disagree("read on after damage");
            close(fd);
            return 0;
        }
    }
    const bool namesTheSet = reader.NamesTheSet();
    close(fd);
    // Such a list may end without damage, but then no line may have been taken from it.
    if (!namesTheSet) {
        if (!rewritten.empty())
            Disagree("took lines of a list that names none of the set's files");
        return 0;
    }
    // What it took, as the writer writes it, reads back the same.
    const int again = FileHolding(rewritten);
    // A fresh reader on a fresh file, so no state of the first pass can hide a difference.
    ChecksumListReader reread(again, kSetName, std::nullopt);
    std::string twice;
    for (bool done = false; !done;) {
        switch (reread.Next()) {
        case ChecksumListReader::Line::Segment:
            twice += partwright::ChecksumLine(reread.LineDigest(),
                                              std::string(kSetName) + "." +
                                                  std::to_string(reread.SegmentsRead()) + ".fss");
            break;
        case ChecksumListReader::Line::Recovery:
            twice += partwright::ChecksumLine(
                reread.LineDigest(),
                std::string(kSetName) + "." + std::to_string(reread.RecoveryFilesRead()) + ".fsr");
            break;
        case ChecksumListReader::Line::MainFile:
            twice += partwright::ChecksumLine(reread.LineDigest(), std::string(kSetName) + ".fsm");
            break;
        case ChecksumListReader::Line::End:
            done = true;
            break;
        case ChecksumListReader::Line::Damaged:
            // This text came from the writer, so damage here is a disagreement, unlike in the
            // first pass where the input may be anything.
            Disagree("refused the writer's own lines for what it took");
        }
    }
    close(again);
    if (twice != rewritten)
        Disagree("read the writer's own lines otherwise");
    // Both checks use the original input, not the rewritten text. If it held three segment lines,
    // a count of 3 must pass and a count of 4 must be refused.
    if (!ProblemWith(text, static_cast<std::int32_t>(segments)).empty())
        Disagree("refused the count it read");
    if (ProblemWith(text, static_cast<std::int32_t>(segments + 1)).empty())
        Disagree("accepted a count one above what it read");
    return 0;
}
