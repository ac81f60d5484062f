// Columns of UTF-8 text, as the rendered pages lay them out.
#include "page/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace flipwise {
namespace {

struct WidthCase {
  char32_t character;
  int columns;
};

void PrintTo(const WidthCase& c, std::ostream* os) {
  *os << "U+" << std::hex << static_cast<unsigned>(c.character);
}

class CharacterColumns : public ::testing::TestWithParam<WidthCase> {};

TEST_P(CharacterColumns, AreUnicodes) {
  EXPECT_EQ(GetParam().columns, character_columns(GetParam().character));
}

INSTANTIATE_TEST_SUITE_P(Characters, CharacterColumns,
                         ::testing::Values(
                             // Emoji and other wide symbols: two columns.
                             WidthCase{0x1F680, 2}, WidthCase{0x1F6EB, 2}, WidthCase{0x1FA70, 2},
                             WidthCase{0x1FA90, 2}, WidthCase{0x231A, 2}, WidthCase{0x2705, 2},
                             WidthCase{0x2B50, 2}, WidthCase{0x1F004, 2}, WidthCase{0x1F201, 2},
                             WidthCase{0x4E2D, 2}, WidthCase{0xFF21, 2},
                             // Marks and zero-width characters: none.
                             WidthCase{0xFE0F, 0}, WidthCase{0x200D, 0}, WidthCase{0x200B, 0},
                             WidthCase{0x0301, 0}, WidthCase{0x05B8, 0}, WidthCase{0x064B, 0},
                             WidthCase{0x0E31, 0}, WidthCase{0x0483, 0},
                             // The rest: one.
                             WidthCase{'a', 1}, WidthCase{0x00E9, 1}, WidthCase{0x0416, 1},
                             WidthCase{0x2500, 1}, WidthCase{0xFFFD, 1}));

TEST(TextColumns, CountsEachCharacterAndEachStrayByte) {
  EXPECT_EQ(5u, text_columns("caf\xc3\xa9!"));
  // A family of three joined by ZWJ: each person two columns, the joiners none.
  EXPECT_EQ(
      6u, text_columns("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"));
  EXPECT_EQ(3u, text_columns("\xe2\x9c\x85\xef\xb8\x8f"
                             "a"));      // ✅ and VS16, then a
  EXPECT_EQ(2u, text_columns("a\xff"));  // a byte that is no UTF-8
}

}  // namespace
}  // namespace flipwise
