/*
 * Checks the text of the progress line as a plain function of figures and a width, with no
 * terminal and no running operation. The tests fix which figures give way as the width shrinks,
 * that the rest keep their columns during a run, and how sizes and times are rounded. Since a line
 * must stay shorter than the width, the exact texts often measure one character less than the
 * columns given.
 */
#include "ProgressLine.h"

#include "Figures.h"

#include <gtest/gtest.h>

namespace partwright::cli {
namespace {

bool HasBar(const std::string& line) {
    return line.starts_with("[");
}

TEST(ProgressLine, FitsEveryWidthAndDropsTheBarWhenNarrow) {
    // The start of a run, with neither rate nor time left known; the other set has both, so the
    // widths are tried with blank and with filled room.
    const ProgressFigures early{.percent = 3, .done = 0, .total = 5'000'000'000};
    const ProgressFigures running{.percent = 45,
                                  .done = 2'254'857'830,
                                  .total = 5'000'000'000,
                                  .bytesPerSecond = 123'456'789,
                                  .secondsLeft = 22.2};
    for (const ProgressFigures& figures : {early, running}) {
        // The values around 40 test both sides of the limit for the bar. At 1 column the line has
        // to be empty to be shorter than the width.
        for (const int columns : {1, 10, 30, 39, 40, 41, 60, 80, 200}) {
            SCOPED_TRACE(std::to_string(columns) + " columns, " + std::to_string(figures.percent) +
                         "%");
            const std::string line = ProgressLine(figures, columns);
            EXPECT_LT(line.size(), static_cast<std::size_t>(columns)) << line;
            // Returns and line ends are left to the code that draws the line.
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
            EXPECT_EQ(HasBar(line), columns >= kNarrowestWithBar) << line;
            // Narrower lines may lose the percentage, so it is asked for only from 30 columns.
            if (columns >= 30) {
                EXPECT_NE(line.find(std::to_string(figures.percent) + "%"), std::string::npos)
                    << line;
            }
        }
    }
}

TEST(ProgressLine, WithoutATotalShowsTheBytesAndTheRateAlone) {
    const ProgressFigures figures{.done = 45 * 1024 * 1024,
                                  .total = 0,
                                  .totalKnown = false,
                                  .bytesPerSecond = 10 * 1024 * 1024};
    // With the rate the line has 29 characters, so 30 columns just hold it. At 20 the rate goes
    // and 15 characters remain; at 10 the text itself is cut to 9.
    struct Case {
        int columns;
        const char* line;
    } const cases[] = {
        {200, "  45.0 MiB done    10.0 MiB/s"},
        {30, "  45.0 MiB done    10.0 MiB/s"},
        {20, "  45.0 MiB done"},
        {10, "  45.0 Mi"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(ProgressLine(figures, each.columns), each.line) << each.columns << " columns";
    // Before the rate is known, its room stays blank.
    EXPECT_EQ(ProgressLine(ProgressFigures{.done = 100, .totalKnown = false}, 80),
              "     100 B done");
}

TEST(ProgressLine, ShowsEveryFigureWhereThereIsRoom) {
    const ProgressFigures figures{.percent = 45,
                                  .done = 45 * 1024 * 1024,
                                  .total = 100 * 1024 * 1024,
                                  .bytesPerSecond = 10 * 1024 * 1024,
                                  .secondsLeft = 5.5};
    // The bar stops growing at 30 places, and 45% of 30 is 13.5, rounded down to 13 marks. The 5.5
    // seconds are rounded up to 0:06.
    EXPECT_EQ(ProgressLine(figures, 200), "[#############.................]  45%    45.0 MiB of "
                                          "100.0 MiB   0:06 left    10.0 MiB/s");
    // The throughput goes first, then the time left; the bar narrows.
    EXPECT_EQ(ProgressLine(figures, 60),
              "[######.........]  45%    45.0 MiB of 100.0 MiB   0:06 left");
    // The line takes 39 characters, 7 of them places of the bar: 45% of 7 is 3.15, so 3 marks.
    EXPECT_EQ(ProgressLine(figures, 40), "[###....]  45%    45.0 MiB of 100.0 MiB");
    EXPECT_EQ(ProgressLine(figures, 30), " 45%    45.0 MiB of 100.0 MiB");
    // Percentage and sizes together need 29 characters, so at 20 columns the sizes go as a whole
    // instead of being cut.
    EXPECT_EQ(ProgressLine(figures, 20), " 45%");
}

// From the first drawing, before the time left and the rate are known, to
// the last, the bar keeps its width and each figure its place.
TEST(ProgressLine, TheBarAndTheFiguresKeepTheirPlacesThroughARun) {
    const std::uint64_t total = 3'000'000'000;
    // The sizes done differ in length, from "0 B" to "38.1 MiB", and the rate and the time left
    // come and go. Without padding, each step would shift what follows.
    const ProgressFigures run[] = {
        {.percent = 0, .done = 0, .total = total},
        {.percent = 0, .done = 900, .total = total, .bytesPerSecond = 18'000},
        {.percent = 1,
         .done = 40'000'000,
         .total = total,
         .bytesPerSecond = 400'000,
         .secondsLeft = 7400},
        {.percent = 50,
         .done = 1'500'000'000,
         .total = total,
         .bytesPerSecond = 1'000'000'000,
         .secondsLeft = 1.5},
        {.percent = 100, .done = total, .total = total, .bytesPerSecond = 900'000'000},
    };
    for (const int columns : {40, 52, 60, 80, 120, 200}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        const std::string first = ProgressLine(run[0], columns);
        const auto barEnd = first.find("] ");
        ASSERT_NE(barEnd, std::string::npos) << first;
        // This stands right behind the size done, so a fixed place for it proves that the size is
        // padded.
        const auto of = first.find(" of ");
        for (const ProgressFigures& figures : run) {
            const std::string line = ProgressLine(figures, columns);
            EXPECT_LT(line.size(), static_cast<std::size_t>(columns)) << line;
            EXPECT_EQ(line.find("] "), barEnd) << line;
            EXPECT_EQ(line.find(" of "), of) << line;
        }
    }
}

TEST(ProgressLine, ACheckCountsSegments) {
    // Only the progress is counted in segments; the rate is still in bytes. The 3 is padded to the
    // two digits of 10.
    const ProgressFigures figures{.percent = 30,
                                  .done = 3,
                                  .total = 10,
                                  .counted = Counted::Segments,
                                  .bytesPerSecond = 512 * 1024 * 1024,
                                  .secondsLeft = 7};
    EXPECT_EQ(ProgressLine(figures, 80),
              "[########...................]  30%   3 of 10 segments   0:07 left   512.0 MiB/s");
}

TEST(Figures, BytesAndDurations) {
    EXPECT_EQ(FormatBytes(0), "0 B");
    EXPECT_EQ(FormatBytes(1023), "1023 B");
    EXPECT_EQ(FormatBytes(1024), "1.0 KiB");
    EXPECT_EQ(FormatBytes(2254857830), "2.1 GiB");
    EXPECT_EQ(FormatDuration(0), "0:00");
    // Durations round up, so a run with time left never shows 0:00, and 59.5 carries over into a
    // full minute.
    EXPECT_EQ(FormatDuration(0.2), "0:01");
    EXPECT_EQ(FormatDuration(59.5), "1:00");
    EXPECT_EQ(FormatDuration(3599), "59:59");
    EXPECT_EQ(FormatDuration(3600), "1:00:00");
    // Hours stop at 9999, which keeps an absurd estimate from outgrowing its room.
    EXPECT_EQ(FormatDuration(1e12), "9999:00:00");
}

} // namespace
} // namespace partwright::cli
