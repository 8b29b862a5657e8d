// The progress line at the terminal's width: never past its last column but
// one, the bar giving way before the status does.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace coupilo::cli {
namespace {

int Characters(const std::string& text) {
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TEST(ProgressLine, UnknownWidthKeepsTheFullBar) {
    EXPECT_EQ(ProgressLine("Découpe", 1'500'000, 3'000'000, 0),
              "Découpe [###############...............]  50 %  1.5 / 3.0 Mo");
    EXPECT_EQ(ProgressLine("Jonction", 0, 0, 0), "Jonction [##############################] 100 %  0.0 / 0.0 Mo");
    EXPECT_EQ(StatusLine("Lecture de « été.mp3 »", 0), "Lecture de « été.mp3 »");
}

TEST(ProgressLine, FitsEveryWidthInCharactersNotBytes) {
    const std::string status = "Écriture de « Été indien.mp3 »";
    for (int columns = 1; columns <= 120; ++columns) {
        const std::string line = ProgressLine(status, 750'000, 1'000'000, columns);
        EXPECT_LE(Characters(line), columns - 1) << columns << ": " << line;
        EXPECT_LE(Characters(StatusLine(status, columns)), columns - 1) << columns;
        // A cut never splits a character.
        EXPECT_EQ(line.find("\xC3 "), std::string::npos) << line;
    }
    // Wide enough: the whole line, as without a width.
    EXPECT_EQ(ProgressLine(status, 750'000, 1'000'000, 120), ProgressLine(status, 750'000, 1'000'000, 0));
}

TEST(ProgressLine, TheBarShrinksThenGoesThenTheStatusIsCut) {
    const std::string status = "Découpe";
    // 80 columns, 79 characters: room for the whole bar.
    EXPECT_NE(ProgressLine(status, 1, 2, 80).find("[###############...............]"), std::string::npos);
    // 7 status + 2 + cells + 2 + 19 figures = 39 characters: 9 cells.
    EXPECT_EQ(ProgressLine(status, 1'000'000, 2'000'000, 40), "Découpe [####.....]  50 %  1.0 / 2.0 Mo");
    EXPECT_EQ(ProgressLine(status, 1'000'000, 2'000'000, 36), "Découpe [##...]  50 %  1.0 / 2.0 Mo");
    // Fewer than five cells: no bar, the status and the figures.
    EXPECT_EQ(ProgressLine(status, 1'000'000, 2'000'000, 35), "Découpe  50 %  1.0 / 2.0 Mo");
    // Then the status is cut: 3 + 1 + 19 = 23.
    EXPECT_EQ(ProgressLine(status, 1'000'000, 2'000'000, 24), "Déc  50 %  1.0 / 2.0 Mo");
}

}  // namespace
}  // namespace coupilo::cli
