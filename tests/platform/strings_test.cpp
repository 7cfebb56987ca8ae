// UTF-16 strings, their conversions to and from 8-bit text, and the two counting allocators.
#include <gtest/gtest.h>

#include <string>

#include "kavo/kavo.h"
#include "lunetta/lunetta.h"

namespace {

using Lunetta::UTF16String;

// Checks UTF-16 strings and their conversions against tables of expected text, and checks two
// allocators through their running counters. Units and AsU16 carry text between the standard
// string types and UTF16String by explicit length, so zero units inside a text survive. The
// allocator tests read the counters first and compare differences, because other code in the
// process may already have changed them. The string tests and the SmallBlockAllocator tests meet
// in the case that lets strings grow, copy and move, then expects their blocks back with matching
// sizes.
UTF16String Units(std::u16string_view units) { return UTF16String(units.data(), units.size()); }

std::u16string AsU16(const UTF16String& text) { return std::u16string(text.c_str(), text.size()); }

TEST(MakeStdString, EncodesUtf16AsUtf8AndReplacesUnpairedSurrogates) {
  struct Case {
    const char* what;
    std::u16string in;
    std::string out;
  };
  // A pair is decoded as 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00), so D834 DD1E becomes
  // U+1D11E and four bytes. An unpaired surrogate becomes EF BF BD by itself: in D800 D801 DC00
  // the first unit is replaced and the other two still form U+10400. Some literals are split so
  // that a following letter is not read as part of the hex escape.
  const Case cases[] = {
      {"empty", u"", ""},
      {"ASCII", u"TIFF image file", "TIFF image file"},
      {"two-byte form", u"\u00E4", "\xC3\xA4"},
      {"three-byte form", u"\u20AC", "\xE2\x82\xAC"},
      {"last BMP unit", u"\uFFFF", "\xEF\xBF\xBF"},
      {"surrogate pair", u"\xD834\xDD1E", "\xF0\x9D\x84\x9E"},
      {"highest pair", u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
      {"lone high surrogate",
       u"a\xD800"
       u"b",
       "a\xEF\xBF\xBD"
       "b"},
      {"high surrogate at the end", u"a\xD800", "a\xEF\xBF\xBD"},
      {"lone low surrogate", u"\xDC00", "\xEF\xBF\xBD"},
      {"pair in the wrong order", u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"two high surrogates, then a low one", u"\xD800\xD801\xDC00",
       "\xEF\xBF\xBD\xF0\x90\x90\x80"},
      {"a 0 unit inside is kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Kavo::MakeStdString(Units(c.in)), c.out) << c.what;
  }
}

TEST(AsciiToUTF16, WidensExactlyTheGivenLength) {
  // The length decides, not a terminator: the fifth letter is left out here, and a zero byte
  // inside the text is kept below. A null pointer gives an empty string even with a length of 5.
  EXPECT_EQ(AsU16(Lunetta::utility::AsciiToUTF16("TEXTX", 4)), u"TEXT");
  EXPECT_EQ(AsU16(Lunetta::utility::AsciiToUTF16("", 0)), u"");
  EXPECT_EQ(AsU16(Lunetta::utility::AsciiToUTF16(nullptr, 5)), u"");
  EXPECT_EQ(AsU16(Lunetta::utility::AsciiToUTF16("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(AsciiToUTF16, ReadsHighBytesAsUtf8AndReplacesMalformedSequences) {
  struct Case {
    const char* what;
    std::string in;
    std::u16string out;
  };
  // A malformed sequence yields one U+FFFD, not one per byte: C0 AF and the four bytes F4 90 80 80
  // each become a single unit. When ASCII interrupts a sequence, the ASCII character is kept, so
  // E2 82 41 gives U+FFFD followed by A.
  const Case cases[] = {
      {"two-byte form", "\xC3\xA4", u"\u00E4"},
      {"four-byte form", "\xF0\x9D\x84\x9E", u"\xD834\xDD1E"},
      {"stray continuation byte",
       "a\x80"
       "b",
       u"a\uFFFD"
       "b"},
      {"sequence cut by the end", "a\xE2\x82", u"a\uFFFD"},
      {"sequence cut by ASCII",
       "\xE2\x82"
       "A",
       u"\uFFFD"
       "A"},
      {"overlong form", "\xC0\xAF", u"\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
      {"invalid lead byte",
       "\xFF"
       "x",
       u"\uFFFD"
       "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AsU16(Lunetta::utility::AsciiToUTF16(c.in.data(), c.in.size())), c.out) << c.what;
  }
}

TEST(AsciiToUTF16, RoundTripsWithMakeStdString) {
  // These texts are valid UTF-8, which the round trip requires; malformed bytes would come back as
  // EF BF BD. The last one needs a surrogate pair in between.
  const std::string texts[] = {"", "TIFF", "Fichier d'image TIFF \xC3\xA9",
                               "\xE2\x82\xAC\xF0\x9F\x98\x80"};
  for (const std::string& text : texts) {
    EXPECT_EQ(Kavo::MakeStdString(Lunetta::utility::AsciiToUTF16(text.data(), text.size())), text);
  }
}

TEST(UTF16String, CopiesMovesAndAppendsWithATerminatingZero) {
  UTF16String empty;
  // An empty string still hands out a readable pointer to a zero unit, so callers need no null
  // test.
  ASSERT_NE(empty.c_str(), nullptr);
  EXPECT_EQ(empty.c_str()[0], 0);
  EXPECT_TRUE(empty.empty());

  UTF16String text(u"abc");
  UTF16String copy(text);
  EXPECT_EQ(copy, text);
  EXPECT_NE(copy.c_str(), text.c_str()) << "a copy has storage of its own";
  UTF16String moved(std::move(copy));
  EXPECT_EQ(AsU16(moved), u"abc");

  // Growing past the first block keeps the contents and the terminating 0.
  std::u16string expected;
  // Ends at 3 + 200 = 203 units, reached in small steps so that the storage has to grow along the
  // way.
  for (int i = 0; i < 100; ++i) {
    moved.append(u"xy", 2);
    expected += u"xy";
  }
  EXPECT_EQ(AsU16(moved), u"abc" + expected);
  EXPECT_EQ(moved.c_str()[moved.size()], 0);

  // Pieces of a string assigned or appended to itself.
  moved.assign(moved.c_str() + 1, 2);
  // The source lies inside the string's own storage and overlaps the target, so the assignment
  // must not overwrite or free it before it is read.
  EXPECT_EQ(AsU16(moved), u"bc");
  // Here the source is the whole string itself. If appending moves to a larger block, the old one
  // has to stay readable until its units are copied.
  moved.append(moved.c_str(), moved.size());
  EXPECT_EQ(AsU16(moved), u"bcbc");
  // Assigning through a reference makes source and target the same object. Copying and moving to
  // itself must both leave the text intact instead of releasing it first.
  UTF16String& self = moved;
  moved = self;
  EXPECT_EQ(AsU16(moved), u"bcbc");
  moved = std::move(self);
  EXPECT_EQ(AsU16(moved), u"bcbc");
}

TEST(SmallBlockAllocator, StringsReturnEveryBlockWithItsOwnSize) {
  using Lunetta::utility::SmallBlockAllocator;
  const std::int64_t liveBefore = SmallBlockAllocator::LiveBlocks();
  const std::int64_t mismatchedBefore = SmallBlockAllocator::MismatchedDisposals();
  {
    UTF16String a(u"some text");
    UTF16String b = a;
    // Grows b to 9 + 200 = 209 units while a still holds the short text, so the assignment that
    // follows must replace a's content with a much longer one.
    for (int i = 0; i < 50; ++i) b.append(u"more", 4);
    a = b;
    UTF16String c(std::move(b));
    EXPECT_GT(SmallBlockAllocator::LiveBlocks(), liveBefore);
  }
  // The strings were destroyed at the end of the inner scope, including b, whose content had been
  // moved to c.
  EXPECT_EQ(SmallBlockAllocator::LiveBlocks(), liveBefore);
  EXPECT_EQ(SmallBlockAllocator::MismatchedDisposals(), mismatchedBefore);
}

TEST(SmallBlockAllocator, CountsBlocksAndDisposalsOfTheWrongSize) {
  using Lunetta::utility::SmallBlockAllocator;
  const std::int64_t liveBefore = SmallBlockAllocator::LiveBlocks();
  const std::int64_t mismatchedBefore = SmallBlockAllocator::MismatchedDisposals();
  void* a = SmallBlockAllocator::Allocate(10);
  // A request for zero bytes still gives a block that counts as live and must be disposed.
  void* b = SmallBlockAllocator::Allocate(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SmallBlockAllocator::LiveBlocks(), liveBefore + 2);
  SmallBlockAllocator::Dispose(a, 10);
  // The wrong size raises the mismatch counter, but the block still leaves the live count.
  // Disposing null changes neither counter, hence exactly one mismatch below.
  SmallBlockAllocator::Dispose(b, 4);
  SmallBlockAllocator::Dispose(nullptr, 4);
  EXPECT_EQ(SmallBlockAllocator::LiveBlocks(), liveBefore);
  EXPECT_EQ(SmallBlockAllocator::MismatchedDisposals(), mismatchedBefore + 1);
}

TEST(KavoAllocator, CountsBlocksAndDisposalsOfTheWrongSize) {
  const std::int64_t liveBefore = Kavo::Allocator::LiveBlocks();
  const std::int64_t mismatchedBefore = Kavo::Allocator::MismatchedDisposals();
  auto* cell = static_cast<std::int32_t*>(Kavo::Allocator::Allocate(4));
  ASSERT_NE(cell, nullptr);
  *cell = 1;  // the block is usable and aligned for a count cell
  void* other = Kavo::Allocator::Allocate(4);
  EXPECT_EQ(Kavo::Allocator::LiveBlocks(), liveBefore + 2);
  Kavo::Allocator::Dispose(cell, 4);
  // Allocated with 4 bytes and returned as 8: one mismatch, with the live count still back at its
  // baseline.
  Kavo::Allocator::Dispose(other, 8);
  Kavo::Allocator::Dispose(nullptr, 4);
  EXPECT_EQ(Kavo::Allocator::LiveBlocks(), liveBefore);
  EXPECT_EQ(Kavo::Allocator::MismatchedDisposals(), mismatchedBefore + 1);
  // A request that cannot be met returns null and must not be counted as a live block.
  EXPECT_EQ(Kavo::Allocator::Allocate(SIZE_MAX), nullptr) << "an impossible size";
  EXPECT_EQ(Kavo::Allocator::LiveBlocks(), liveBefore);
}

}  // namespace
