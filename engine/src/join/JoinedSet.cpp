#include "join/JoinedSet.h"

#include "files/OpenedFile.h"
#include "inspection/SegmentSizeRule.h"
#include "inspection/SegmentsInFolder.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Messages.h>
#include <partwright/SetInspection.h>

#include <cerrno>

namespace partwright {

namespace {

// Up to this many segments, the check opens and locks each one, so that a
// segment that another process holds stops the join before anything is
// copied. A larger set is checked by looking each name up, which costs a
// third as much: with a hundred thousand segments the check would otherwise
// take longer than the copy. A segment that is locked, or that the system
// will not let us read for a reason its mode does not show, then stops the
// join when its turn comes, with the same failure, and nothing is left
// behind either.
constexpr std::int64_t kSegmentsOpenedByTheCheck = 1000;

class SegmentsCheck : public SetReport {
public:
    SegmentsCheck(const Place& set, const std::optional<FileIdentity>& watched,
                  const JoinRebuild* rebuild, CheckedSegments& checked)
        : m_set(set), m_watched(watched), m_rebuild(rebuild), m_checked(checked) {}

    std::optional<Ending> Run(std::int32_t count, const std::atomic<bool>* stop) {
        try {
            InspectSegments(m_set, count,
                            count <= kSegmentsOpenedByTheCheck ? Probe::Open : Probe::LookUp, *this,
                            stop);
        } catch (const Misshapen& misshapen) {
            return Refusal(misshapen.text);
        }
        return std::nullopt;
    }

    void Segment(const SegmentFound& segment) override {
        if (Rebuilt(segment.number))
            return;
        if (segment.state != SegmentState::Present)
            throw EFOpenError(segment.path, segment.cause);
        // Thrown to end the walk at once: the segments after it do not matter.
        // Where segments are rebuilt, the list has vouched for the others'
        // bytes, whatever a lost segment 1's size made of theirs.
        if (segment.sizeState != SizeState::Fits && m_rebuild == nullptr)
            throw Misshapen{texts::MisshapenSegment(segment)};
        m_checked.total += segment.size;
        if (m_watched && m_checked.watchedNumber == 0 &&
            *m_watched ==
                FileIdentity{static_cast<dev_t>(segment.device), static_cast<ino_t>(segment.inode)})
            m_checked.watchedNumber = segment.number;
    }
    void Missing(std::int32_t first, std::int32_t last) override {
        for (std::int64_t k = first; k <= last; ++k) {
            if (!Rebuilt(k))
                throw EFOpenError(SegmentPath(m_set, k), ENOENT);
        }
    }

private:
    // Whether segment number comes rebuilt, its size counted.
    bool Rebuilt(std::int64_t number) {
        if (m_rebuild == nullptr || !m_rebuild->Rebuilds(number))
            return false;
        m_checked.total += m_rebuild->SizeOf(number);
        return true;
    }

    struct Misshapen {
        std::string text;
    };

    const Place& m_set;
    const std::optional<FileIdentity>& m_watched;
    const JoinRebuild* m_rebuild;
    CheckedSegments& m_checked;
};

} // namespace

std::string SegmentPath(const Place& set, std::int64_t number) {
    return SegmentFileName(set.Path(), static_cast<std::int32_t>(number));
}

OpenedFile OpenSegment(const Place& set, std::int64_t number) {
    const auto k = static_cast<std::int32_t>(number);
    auto segment =
        OpenForReading(set.Folder(), SegmentFileName(set.Name(), k), Sharing::None, Links::Trusted);
    if (!segment)
        throw EFOpenError(SegmentPath(set, number), segment.error());
    return std::move(*segment);
}

std::optional<Ending> HoldMainFileToJoin(const Place& mainFile, const std::string& codePage,
                                         Feedback& feedback, HeldMainFile& held) {
    held = ReadAndHoldMainFile(mainFile, Sharing::None, codePage);
    if (!held.contents)
        return Refusal(texts::kCorrupted);
    if (held.lockedElsewhere)
        return Refuse(feedback, mainFile.Path(), Cause::InUse());
    return std::nullopt;
}

std::optional<Ending> CheckSegments(const Place& set, std::int32_t count,
                                    const std::optional<FileIdentity>& watched,
                                    const std::atomic<bool>* stop, CheckedSegments& checked,
                                    const JoinRebuild* rebuild) {
    checked = {};
    return SegmentsCheck(set, watched, rebuild != nullptr && rebuild->Any() ? rebuild : nullptr,
                         checked)
        .Run(count, stop);
}

std::optional<Ending> ListRefusal(const ChecksumVerifier& verifier, Feedback& feedback,
                                  const Place& set) {
    if (verifier.ListLeftAside())
        feedback.ChecksumListLeftAside(ChecksumListName(set.Path()));
    if (verifier.ListDamage())
        return Refusal(verifier.ListDamage()->Text(ChecksumListName(set.Path())));
    return std::nullopt;
}

Ending Unverified(std::int64_t number, const ChecksumVerifier::Outcome& outcome, const Place& set) {
    if (outcome.state == ChecksumVerifier::Outcome::State::ListDamaged)
        return Refusal(outcome.listDamage.Text(ChecksumListName(set.Path())));
    return Refusal(texts::DamagedSegment(SegmentPath(set, number)));
}

Ending Refuse(Feedback& feedback, const std::string& path, const Cause& cause) {
    feedback.Refusing(path, cause);
    return Refusal(texts::kCantRecreate);
}

} // namespace partwright
