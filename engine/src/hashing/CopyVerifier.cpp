#include "hashing/CopyVerifier.h"

#include "hashing/FileHash.h"

#include <span>
#include <utility>

namespace partwright {

CopyVerifier::CopyVerifier(ChecksumVerifier& list, int output, const std::atomic<bool>* stop)
    // The workers read through the file's own descriptor and open nothing.
    : m_list(list), m_output(output), m_hashes(UsefulWorkers(kMostHashWorkers), stop) {}

void CopyVerifier::Copied(std::int64_t size) {
    m_waiting.push_back(size);
}

void CopyVerifier::GiveWritten(std::int64_t written) {
    // Segments whose bytes still wait in the copier's buffer wait here too;
    // small ones go out together, in the run that one write of the buffer
    // put into the file.
    std::size_t whole = 0;
    std::int64_t end = m_givenEnd;
    while (whole < m_waiting.size() && end + m_waiting[whole] <= written)
        end += m_waiting[whole++];
    if (whole == 0)
        return;
    std::vector<std::int64_t> sizes(m_waiting.begin(),
                                    m_waiting.begin() + static_cast<long>(whole));
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + static_cast<long>(whole));
    m_hashes.Give([fd = m_output, offset = m_givenEnd, sizes = std::move(sizes)](
                      const StopFlags& stop, bool) { return HashRanges(fd, offset, sizes, stop); });
    m_givenEnd = end;
}

std::optional<CopyVerifier::Mismatch> CopyVerifier::TakeOldest() {
    const std::vector<Digest> digests = m_hashes.TakeNext();
    for (const Digest& digest : digests) {
        ++m_compared;
        auto outcome = m_list.Compare(m_compared, HashedFile{.digest = digest});
        if (outcome.state != ChecksumVerifier::Outcome::State::Ok)
            return Mismatch{m_compared, std::move(outcome)};
    }
    return std::nullopt;
}

std::optional<CopyVerifier::Mismatch> CopyVerifier::Written(std::int64_t written) {
    GiveWritten(written);
    while (!m_hashes.HasRoom()) {
        if (auto mismatch = TakeOldest())
            return mismatch;
    }
    return std::nullopt;
}

std::optional<CopyVerifier::Mismatch> CopyVerifier::Finish(std::int64_t written) {
    GiveWritten(written);
    while (!m_hashes.Empty()) {
        if (auto mismatch = TakeOldest())
            return mismatch;
    }
    return std::nullopt;
}

} // namespace partwright
