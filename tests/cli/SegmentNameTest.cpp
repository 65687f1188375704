/*
 * Checks MainFileOfSegment against a table of names: a base, a dot, a number from 1 to 2147483647
 * without sign or leading zero, and ".fss" give the base with ".fsm"; the other names listed give
 * nullopt.
 */
#include "SegmentName.h"

#include <gtest/gtest.h>

namespace partwright::cli {
namespace {

struct NameCase {
    const char* named;
    std::optional<std::string> mainFile;
};

TEST(MainFileOfSegment, OnlyForTheNamesASplitWrites) {
    // Only the last number is cut off, so "dir.3.fss/x.12.fss" keeps its folder, and "dir/.3.fss"
    // is refused because no base is left after the slash.
    const NameCase cases[] = {
        {"backup.tar.3.fss", "backup.tar.fsm"},
        {"backup.tar.1.fss", "backup.tar.fsm"},
        {"/data/x.2147483647.fss", "/data/x.fsm"},
        {"dir.3.fss/x.12.fss", "dir.3.fss/x.fsm"},
        {" x .4.fss", " x .fsm"},
        {"backup.tar.fsm", std::nullopt},
        {"backup.tar.03.fss", std::nullopt},
        {"backup.tar.0.fss", std::nullopt},
        {"backup.tar.-1.fss", std::nullopt},
        {"backup.tar.+1.fss", std::nullopt},
        {"backup.tar.$3.fss", std::nullopt},
        {"backup.tar.2147483648.fss", std::nullopt},
        {"backup.tar..fss", std::nullopt},
        {"backup.fss", std::nullopt},
        {"3.fss", std::nullopt},
        {".3.fss", std::nullopt},
        {"dir/.3.fss", std::nullopt},
        {"backup.tar.3.FSS", std::nullopt},
    };
    for (const NameCase& row : cases)
        EXPECT_EQ(MainFileOfSegment(row.named), row.mainFile) << row.named;
}

} // namespace
} // namespace partwright::cli
