#include "split/SplitRecovery.h"

#include "files/Place.h"
#include "files/System.h"
#include "recovery/RecoveryLayout.h"
#include "recovery/RecoveryWriter.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/RecoveryFiles.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace partwright {

std::string SplitRecoveryRefusal(const SplitOptions& options, std::int64_t size,
                                 std::int64_t segmentBytes) {
    if (options.recoveryFiles <= 0)
        return {};
    // Rounded up without adding to the size, which may be as large as an
    // int64_t holds; the main file's count limit comes first.
    const std::int64_t segments = size / segmentBytes + (size % segmentBytes != 0);
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(segments, INT32_MAX));
    if (RecoveryCountFits(options.recoveryFiles, count))
        return {};
    return texts::RecoveryCountRefusal(options.recoveryFiles, count);
}

void WriteSplitRecovery(const Place& base, std::int32_t count, std::int64_t segmentBytes,
                        mode_t mode, const SplitOptions& options, const FolderRules& rules,
                        Feedback& feedback, SplitChecksums& checksums) {
    const auto layout = RecoveryLayout::For(count, options.recoveryFiles);
    if (!layout)
        throw Failure(texts::RecoveryCountRefusal(options.recoveryFiles, count));
    // The last segment's size as it was written: the source may have
    // changed since its size was taken.
    struct stat last;
    const std::string lastName = SegmentFileName(base.Name(), count);
    if (sys::StatAt(base.Folder(), lastName.c_str(), &last, AT_SYMLINK_NOFOLLOW) != 0)
        throw EFOpenError(SegmentFileName(base.Path(), count), errno);
    const RecoveryHeader set{.segmentBytes = segmentBytes,
                             .totalBytes = std::int64_t{count - 1} * segmentBytes + last.st_size,
                             .segments = count,
                             .recoveryFiles = options.recoveryFiles,
                             .groups = layout->Groups(),
                             .index = 0};
    WriteRecoveryFiles(base, set, mode, rules, options.stop, [&](std::int32_t number) {
        feedback.FileMade(RecoveryFileName(base.Path(), number));
        checksums.RecoveryFileDone(number);
    });
}

} // namespace partwright
