#include "hashing/ChecksumVerifier.h"

#include "files/OpenedFile.h"
#include "files/System.h"
#include "format/ChecksumListAtName.h"
#include "work/Shortage.h"

#include <partwright/Failure.h>
#include <partwright/Paths.h>
#include <partwright/SetNames.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace partwright {

namespace texts {

std::string DamagedSegment(const std::string& segmentPath) {
    return "Segment \"" + FullPath(segmentPath) +
           "\" is damaged: its checksum does not match the list.";
}

} // namespace texts

ChecksumVerifier::ChecksumVerifier(const Place& set, std::int32_t count)
    : m_set(&set), m_count(count) {
    const std::string listPath = ChecksumListName(set.Path());
    const std::string listName = ChecksumListName(set.Name());
    struct stat status;
    if (sys::StatAt(set.Folder(), listName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 &&
        NoListCanBeThere(errno))
        return;
    m_hasList = true;
    const auto open = [&] {
        // The first descriptor goes before the second comes.
        m_list = File();
        auto opened = OpenForReading(set.Folder(), listName, Sharing::Unlocked);
        // No descriptor or memory to read it says nothing of the list.
        if (!opened && IsShortage(opened.error()))
            throw EFOpenError(listPath, opened.error());
        if (!opened) {
            m_listDamage = ChecksumListDamage::Unreadable(opened.error());
            return false;
        }
        m_list = std::move(opened->file);
        return true;
    };
    if (!open())
        return;
    const ListReading reading = ReadChecksumList(m_list.Fd(), set.Name(), count);
    if (reading.damage) {
        m_listDamage = reading.damage;
        return;
    }
    // A file of the list's name that names none of the set's files is
    // someone's own (sha256sum backup.tar > backup.tar.sha256sums): not
    // this set's list, to be gone on without.
    if (!reading.namesTheSet) {
        m_hasList = false;
        m_leftAside = true;
        m_list = File();
        return;
    }
    m_mainFileDigest = reading.mainFile;
    // Read again from its start as the segments are verified: a list
    // changed meanwhile is found damaged then.
    open();
}

void ChecksumVerifier::StartReading() {
    if (!m_reader)
        m_reader.emplace(m_list.Fd(), m_set->Name(), static_cast<std::int32_t>(m_count));
}

void ChecksumVerifier::Start(const std::atomic<bool>* stop) {
    StartReading();
    // Each worker holds one segment open.
    m_hashes.emplace(WorkersWithin(UsefulWorkers(kMostHashWorkers), 1), stop);
    SubmitAhead();
}

void ChecksumVerifier::SubmitAhead() {
    while (m_hashes->HasRoom() && m_submitted < m_count) {
        const auto number = static_cast<std::int32_t>(++m_submitted);
        m_hashes->Give([set = m_set, number](const StopFlags& stop, bool alone) {
            auto hashed =
                HashFileAsTask(set->Folder(), SegmentFileName(set->Name(), number), stop, alone);
            // Alone, a shortage fails the operation and names the segment,
            // which is not missing for want of it.
            if (!hashed && IsShortage(hashed.error()))
                throw EFOpenError(SegmentFileName(set->Path(), number), hashed.error());
            return hashed;
        });
    }
}

ChecksumVerifier::Outcome ChecksumVerifier::Verify(std::int64_t number) {
    const Result<HashedFile> hashed = m_hashes->TakeNext();
    SubmitAhead();
    return Compare(number, hashed);
}

ChecksumVerifier::Outcome ChecksumVerifier::Compare(std::int64_t number,
                                                    const Result<HashedFile>& hashed) {
    StartReading();
    Outcome outcome;
    const auto line = m_reader->Next();
    if (line != ChecksumListReader::Line::Segment || m_reader->SegmentsRead() != number) {
        outcome.state = Outcome::State::ListDamaged;
        outcome.listDamage = line == ChecksumListReader::Line::Damaged
                                 ? *m_reader->Damage()
                                 : ChecksumListDamage::Changed();
        return outcome;
    }
    if (!hashed) {
        outcome.state = Outcome::State::Missing;
        outcome.cause = hashed.error();
        return outcome;
    }
    outcome.size = hashed->size;
    if (hashed->digest != m_reader->LineDigest())
        outcome.state = Outcome::State::Damaged;
    return outcome;
}

} // namespace partwright
