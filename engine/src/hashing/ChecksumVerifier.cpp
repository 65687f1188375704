#include "hashing/ChecksumVerifier.h"

#include "format/ChecksumListAtName.h"

#include "files/Retry.h"
#include "files/System.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace partwright {

namespace texts {

std::string DamagedSegment(const std::string& segmentPath) {
    return "Segment \"" + FullPath(segmentPath) +
           "\" is damaged: its checksum does not match the list.";
}

std::string DamagedList(const std::string& listPath, const std::string& problem) {
    return "Checksum list \"" + FullPath(listPath) + "\" is damaged: " + problem + ".";
}

} // namespace texts

ChecksumVerifier::ChecksumVerifier(const std::string& recreatedPath, std::int32_t count)
    : m_recreatedPath(recreatedPath), m_count(count),
      m_target(std::make_shared<const Place>(recreatedPath)) {
    const Place list(ChecksumListName(recreatedPath));
    const auto damaged = [&](const std::string& problem) {
        m_listDamage = texts::DamagedList(list.Path(), problem);
    };
    struct stat status;
    if (RetryOnInterrupt([&] {
            return sys::System().statAt(list.Folder(), list.Name().c_str(), &status,
                                        AT_SYMLINK_NOFOLLOW);
        }) != 0 &&
        NoListCanBeThere(errno))
        return;
    m_hasList = true;
    const auto open = [&] {
        // The first descriptor goes before the second comes.
        m_list = OpenedFile();
        m_list = OpenForReading(list.Folder(), list.Name(), Sharing::Unlocked);
        // No descriptor or memory to read it says nothing of the list.
        if (!m_list && IsShortage(m_list.cause))
            throw EFOpenError(list.Path(), m_list.cause);
        if (!m_list)
            damaged("it cannot be read (" + m_list.cause.Text() + ")");
        return static_cast<bool>(m_list);
    };
    if (!open())
        return;
    const ListReading reading = ReadChecksumList(m_list.file.Fd(), m_target->Name(), count);
    if (!reading.problem.empty()) {
        damaged(reading.problem);
        return;
    }
    // A file of the list's name that names none of the set's files is
    // someone's own (sha256sum backup.tar > backup.tar.sha256sums): not
    // this set's list, to be gone on without.
    if (!reading.namesTheSet) {
        m_hasList = false;
        m_leftAside = true;
        m_list = {};
        return;
    }
    m_mainFileDigest = reading.mainFile;
    // Read again from its start as the segments are verified: a list
    // changed meanwhile is found damaged then.
    open();
}

void ChecksumVerifier::StartReading() {
    if (!m_reader)
        m_reader.emplace(m_list.file.Fd(), m_target->Name(), static_cast<std::int32_t>(m_count));
}

void ChecksumVerifier::Start(const std::atomic<bool>* stop) {
    StartReading();
    // Each worker holds one segment open.
    m_hashes.emplace(WorkersWithin(UsefulWorkers(kMostHashWorkers), 1), stop);
    SubmitAhead();
}

void ChecksumVerifier::SubmitAhead() {
    while (!m_hashes->Full() && m_submitted < m_count) {
        const auto number = static_cast<std::int32_t>(++m_submitted);
        m_hashes->Give([target = m_target, number](const StopFlags& stop, bool alone) {
            HashedFile hashed =
                HashFile(target->Folder(), SegmentFileName(target->Name(), number), stop);
            if (IsShortage(hashed.cause)) {
                if (!alone)
                    throw ShortOfResources();
                throw EFOpenError(SegmentFileName(target->Path(), number), hashed.cause);
            }
            return hashed;
        });
    }
}

ChecksumVerifier::Outcome ChecksumVerifier::Verify(std::int64_t number) {
    const HashedFile hashed = m_hashes->TakeNext();
    SubmitAhead();
    return Compare(number, hashed);
}

ChecksumVerifier::Outcome ChecksumVerifier::Compare(std::int64_t number, const HashedFile& hashed) {
    StartReading();
    Outcome outcome;
    const auto line = m_reader->Next();
    if (line != ChecksumListReader::Line::Segment || m_reader->SegmentsRead() != number) {
        outcome.state = Outcome::State::ListDamaged;
        outcome.reason = texts::DamagedList(ChecksumListName(m_recreatedPath),
                                            line == ChecksumListReader::Line::Damaged
                                                ? m_reader->Problem()
                                                : "it changed while it was read");
        return outcome;
    }
    outcome.size = hashed.size;
    if (!hashed) {
        outcome.state = Outcome::State::Missing;
        outcome.cause = hashed.cause;
    } else if (hashed.digest != m_reader->LineDigest()) {
        outcome.state = Outcome::State::Damaged;
    }
    return outcome;
}

} // namespace partwright
