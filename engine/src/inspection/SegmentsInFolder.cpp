#include "inspection/SegmentsInFolder.h"

#include "files/File.h"
#include "files/Folders.h"
#include "files/LookUp.h"
#include "files/OpenedFile.h"
#include "inspection/SegmentSizeRule.h"
#include "work/Stop.h"

#include <partwright/SetNames.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace partwright {

namespace {

// Above this many segments a readable folder is listed once instead of
// looking every name up: a listing costs about as much as a few thousand
// lookups, whatever the count says.
constexpr std::int32_t kListedAbove = 10000;

SegmentFound Look(const Place& target, std::int32_t number, Probe probe, uid_t user) {
    SegmentFound found;
    found.number = number;
    found.path = SegmentFileName(target.Path(), number);
    const std::string name = SegmentFileName(target.Name(), number);
    if (probe == Probe::Open) {
        if (const auto opened =
                OpenForReading(target.Folder(), name, Sharing::None, Links::Trusted)) {
            found.size = opened->size;
            found.device = opened->identity.device;
            found.inode = opened->identity.inode;
        } else {
            found.cause = opened.error();
        }
    } else {
        if (const auto status = LookUpForReading(target.Folder(), name, user)) {
            found.size = status->st_size;
            found.device = status->st_dev;
            found.inode = status->st_ino;
        } else {
            found.cause = status.error();
        }
    }
    if (found.cause.IsKnown())
        found.state =
            found.cause.Kind() == CauseKind::InUse ? SegmentState::InUse : SegmentState::Unreadable;
    return found;
}

struct CloseListing {
    void operator()(DIR* listing) const noexcept { ::closedir(listing); }
};

// The numbers from 1 to count whose segment names stand in the folder, in
// order, from one listing; nullopt when the folder cannot be listed.
std::optional<std::vector<std::int32_t>> ListedNumbers(const Place& target, std::int32_t count) {
    if (!target.FolderIsOpen())
        return std::nullopt;
    auto folder = OpenFolderForReading(target.Folder());
    if (!folder)
        return std::nullopt;
    std::unique_ptr<DIR, CloseListing> listing(::fdopendir(folder->Fd()));
    if (!listing)
        return std::nullopt;
    static_cast<void>(folder->Release()); // the listing closes it now

    const std::string_view base = target.Name();
    std::vector<std::int32_t> numbers;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) {
            if (errno != 0)
                return std::nullopt;
            break;
        }
        // Only the name that a join opens counts ("05" or "$5" do not).
        const auto number = SegmentNumberIn(entry->d_name, base);
        if (number && *number <= count)
            numbers.push_back(*number);
    }
    // A folder that changes while it is listed may show a name twice.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

} // namespace

void InspectSegments(const Place& target, std::int32_t count, Probe probe, SetReport& report,
                     const std::atomic<bool>* stop) {
    if (count <= 0)
        return;
    const uid_t user = ::geteuid();
    std::optional<std::int64_t> firstSize;
    const auto look = [&](std::int32_t number) {
        StopIfAsked(stop);
        SegmentFound found = Look(target, number, probe, user);
        if (found.state == SegmentState::Unreadable && found.cause.Is(ENOENT)) {
            report.Missing(number, number);
            return;
        }
        if (found.state == SegmentState::Present) {
            if (number == 1)
                firstSize = found.size;
            found.sizeState = JudgeSize(number, count, found.size, firstSize);
            found.firstSize = firstSize.value_or(0);
        }
        report.Segment(found);
    };

    const auto listed = count > kListedAbove ? ListedNumbers(target, count) : std::nullopt;
    if (!listed) {
        for (std::int64_t number = 1; number <= count; ++number)
            look(static_cast<std::int32_t>(number));
        return;
    }
    std::int64_t next = 1; // the first number not reported yet
    for (const std::int32_t number : *listed) {
        if (number > next)
            report.Missing(static_cast<std::int32_t>(next), number - 1);
        look(number);
        next = std::int64_t{number} + 1;
    }
    if (next <= count)
        report.Missing(static_cast<std::int32_t>(next), count);
}

} // namespace partwright
