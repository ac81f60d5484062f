// UTF-8 text for a printer of a single-byte code page, through the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_fixture.h"

namespace flipwise {
namespace {

using testing::Program;
using testing::same_bytes;

// Latin-1 text as UTF-8: each byte from 0x80 up becomes two.
std::string utf8_of_latin1(const std::string& latin1) {
  std::string utf8;
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

struct SameText {
  const char* name;
  std::string latin1;  // the text, in Latin-1 bytes
  std::vector<std::string> options;
};

void PrintTo(const SameText& c, std::ostream* os) { *os << c.name; }

class Latin1 : public Program, public ::testing::WithParamInterface<SameText> {};

// The same text, stored as UTF-8 and printed with -xlatin1, or stored in
// Latin-1 and printed as it is, must give the same bytes: tab stops, the
// 255-character pieces and every count go by characters.
TEST_P(Latin1, FromUtf8PrintsAsTheLatin1Text) {
  dir.write("utf8.txt", utf8_of_latin1(GetParam().latin1));
  dir.write("latin1.txt", GetParam().latin1);
  // The options are typed at a UTF-8 terminal for the one, in Latin-1 for the other.
  std::vector<std::string> plain = {"-c", "-ss"}, converted = plain;
  for (const std::string& option : GetParam().options) {
    plain.push_back(option);
    converted.push_back(utf8_of_latin1(option));
  }
  plain.push_back("latin1.txt");
  converted.insert(converted.end(), {"-xlatin1", "utf8.txt"});
  const testing::Ran reference = flipwise(plain, "k"), ran = flipwise(converted, "k");
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_FALSE(reference.out.empty());
  EXPECT_TRUE(same_bytes(reference.out, ran.out));
}

std::string lines_of_ascii(std::size_t bytes) {
  std::string text;
  while (text.size() + 100 <= bytes) text += std::string(99, 'a') + "\n";
  return text + std::string(bytes - text.size(), 'b');
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Latin1,
    ::testing::Values(SameText{"TabAfterAnAccent", "caf\xe9\tx\n\xe9\xe9\t\ty\n", {}},
                      SameText{"LineOf255Accents",
                               std::string(255, '\xe9') + "\n" + std::string(300, '\xfc') + "\n",
                               {}},
                      // The first reads end at 64 KiB, in the middle of the é's two bytes.
                      SameText{
                          "CharacterCutByTheReadBlock", lines_of_ascii(65535) + "\xe9t\xe9\n", {}},
                      SameText{"InfoLineText", "a\n\fb\n", {"-it", "-di", "-in\xe9"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Program, InfoLineTextIsConvertedOnThePagesAndShownAsTyped) {
  dir.write("doc.txt", "a\n");
  testing::Ran ran = flipwise({"-c", "-ss", "-xlatin1", "-it", "-di", "-in\xc3\xa9", "doc.txt"});
  EXPECT_NE(std::string::npos, ran.out.find(" n\xe9\r\n"));
  EXPECT_NE(std::string::npos, ran.err.find("top Idline-> n\xc3\xa9\n"));
}

TEST_F(Program, WidthWarningCountsCharacters) {
  dir.write("doc.txt", utf8_of_latin1(std::string(75, '\xe9') + "\n"));
  // 75 characters and a margin of 5 fit 80 columns; 150 bytes would not.
  testing::Ran converted = flipwise({"-c", "-ss", "-xlatin1", "doc.txt"}, "k");
  EXPECT_NE(std::string::npos, converted.err.find(" max line len            =  75\n"));
  EXPECT_EQ(std::string::npos, converted.err.find("trouble with line length"));
  testing::Ran raw = flipwise({"-c", "-ss", "doc.txt"}, "k");
  EXPECT_NE(std::string::npos, raw.err.find("trouble with line length"));
}

TEST_F(Program, CharactersWithoutAFormAreCountedInTheReport) {
  dir.write("doc.txt", "\xe2\x82\xac 5 \xff\n");  // a euro, and a byte that is not UTF-8
  testing::Ran ran = flipwise({"-c", "-ss", "-xlatin1", "doc.txt"}, "k");
  EXPECT_EQ(0, ran.status);
  EXPECT_NE(std::string::npos, ran.out.find("? 5 ?\r\n"));
  EXPECT_NE(std::string::npos,
            ran.err.find(" number of ff in doc     =   0 \n"
                         "***** 2 characters have no form in latin1 and print as ?\n"))
      << ran.err;
}

// The count is of the file's characters: the -i text and the file name
// are converted for the pages too, but counted apart from it.
TEST_F(Program, CountOfCharactersWithoutAFormIsTheFilesAlone) {
  dir.write("\xe2\x82\xac.txt", "plain\n\xe2\x82\xac\n");
  testing::Ran ran = flipwise({"-c", "-ss", "-xcp850", "-it", "-dif",
                               "-i\xe2\x82\xac"
                               "5",
                               "\xe2\x82\xac.txt"},
                              "k");
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_NE(std::string::npos, ran.out.find(" ?5 ?.txt\r\n")) << ran.out;
  EXPECT_NE(std::string::npos,
            ran.err.find("***** 1 characters have no form in cp850 and print as ?\n"))
      << ran.err;
}

TEST_F(Program, Utf8TextWithoutACodePageGetsAHint) {
  const std::string hint =
      "***** this file is UTF-8 text: -x<code page> converts it for the printer, e.g. -xcp437\n";
  dir.write("utf8.txt", "caf\xc3\xa9\n");
  testing::Ran ran = flipwise({"-c", "-ss", "utf8.txt"}, "k");
  EXPECT_NE(std::string::npos, ran.err.find(" number of ff in doc     =   0 \n" + hint)) << ran.err;
  EXPECT_EQ("     caf\xc3\xa9\r\n     \r\f", ran.out);  // the bytes as they are
  for (const std::string& other :
       {std::string("plain\n"), std::string("caf\xe9\n"), std::string("\xc3\xa9\xff\n")}) {
    dir.write("other.txt", other);
    EXPECT_EQ(std::string::npos, flipwise({"-c", "-ss", "other.txt"}, "k").err.find("UTF-8"))
        << other;
  }
  EXPECT_EQ(std::string::npos,
            flipwise({"-c", "-ss", "-xcp437", "utf8.txt"}, "k").err.find("UTF-8 text"));
}

TEST_F(Program, UnknownCodePagePrintsNothing) {
  testing::Ran ran = flipwise({"-c", "-xebcdic", "-sfout.prn", "a.txt", "-ss", "b.txt"});
  EXPECT_EQ(2, ran.status);
  EXPECT_TRUE(ran.err.starts_with(
      "***** unknown code page ebcdic (known: cp437 cp850 cp852 cp858 cp1252 latin1 "
      "latin9 ascii)\n"
      "***** a.txt is not printed: unknown code page ebcdic\n"
      "***** nothing of a.txt was printed\n"
      "***** b.txt is not printed: unknown code page ebcdic\n"
      "***** nothing of b.txt was printed\n"))
      << ran.err;
  EXPECT_EQ("", ran.out);
  EXPECT_NE(0, access(dir.file("out.prn").c_str(), F_OK));  // not even opened
}

TEST_F(Program, PlainAsciiIsTheSameWithOrWithoutACodePage) {
  for (const char* code_page : {"-xcp437", "-xlatin9", "-xascii"})
    EXPECT_TRUE(
        same_bytes(testing::three_pages, flipwise({"-c", "-ss", code_page, "three.txt"}, "k").out))
        << code_page;
}

}  // namespace
}  // namespace flipwise
