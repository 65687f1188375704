#pragma once

#include "hashing/ChecksumVerifier.h"

#include <partwright/SetInspection.h>

#include <cstdint>
#include <string>
#include <utility>

namespace partwright {

// Passes what an inspection finds on to report, each segment that can be
// read compared first with the set's checksum list; the verifier hashes the
// segments ahead on its workers, so that several are read at once.
class VerifyingReport : public SetReport {
public:
    VerifyingReport(SetReport& report, ChecksumVerifier& verifier, std::string listPath)
        : m_report(report), m_verifier(verifier), m_listPath(std::move(listPath)) {}

    void MainFile(const MainFileContents& contents) override { m_report.MainFile(contents); }
    void ChecksumList(const std::string& listPath,
                      const std::optional<ChecksumListDamage>& damage) override {
        m_report.ChecksumList(listPath, damage);
    }
    void Segment(const SegmentFound& segment) override;
    void Missing(std::int32_t first, std::int32_t last) override { m_report.Missing(first, last); }
    // Whether the list was found changed while the segments were compared.
    bool ListChanged() const { return m_listChanged; }

private:
    SetReport& m_report;
    ChecksumVerifier& m_verifier;
    std::string m_listPath;
    std::int64_t m_verified = 0; // the verifier's outcomes taken so far
    bool m_listChanged = false;
};

} // namespace partwright
