#include "inspection/VerifyingReport.h"

namespace partwright {

void VerifyingReport::Segment(const SegmentFound& segment) {
    using State = ChecksumVerifier::Outcome::State;
    SegmentFound compared = segment;
    // The verifier gives an outcome for every number in turn: those of the
    // missing segments before this one are passed over.
    ChecksumVerifier::Outcome outcome;
    while (!m_listChanged && m_verified < segment.number) {
        outcome = m_verifier.Verify(++m_verified);
        if (outcome.state == State::ListDamaged) {
            m_listChanged = true;
            m_report.ChecksumList(m_listPath, outcome.listDamage);
        }
    }
    if (!m_listChanged && segment.state != SegmentState::Unreadable) {
        switch (outcome.state) {
        case State::Ok:
            compared.checksum = ChecksumState::Matches;
            break;
        case State::Damaged:
            compared.checksum = ChecksumState::Differs;
            break;
        case State::Missing:
            // Gone since it was looked at.
            compared.state = SegmentState::Unreadable;
            compared.cause = outcome.cause;
            break;
        case State::ListDamaged:
            break;
        }
    }
    m_report.Segment(compared);
}

} // namespace partwright
