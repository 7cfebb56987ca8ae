// The localizer: defaults, translations from a loaded table, "^n" line breaks, reloading.
#include <gtest/gtest.h>

#include <string>

#include "kavo/kavo.h"
#include "lunetta/lunetta.h"
#include "test_files.h"

namespace {

using Lunetta::config::Localizer;

// Checks how a key becomes text. A key is a path, then '=', then a default; the localizer looks
// the path up in the loaded table, falls back to the default, and turns "^n" into a line break.
// The table and its locale belong to one object for the whole process, so the fixture clears them
// around each test, and tests load a table before they ask for translations.
constexpr const char* kNameKey = "$$$/Sundrel/Importers/Corvelle/Name=TIFF image file";
constexpr const char* kShortKey = "$$$/Sundrel/Importers/Corvelle/ShortName=TIFF";

// The localizer is one per process: every test starts and ends without a table.
class LocalizerTest : public ::testing::Test {
 protected:
  void SetUp() override { Localizer::Get()->ClearTable(); }
  void TearDown() override { Localizer::Get()->ClearTable(); }

  static std::string Text(const char* key) {
    // Starts with text so that a Localize which appends, or leaves the string alone, is noticed.
    Lunetta::UTF16String out(u"left over");
    Localizer::Get()->Localize(out, key);
    return Kavo::MakeStdString(out);
  }

  bool Load(const char* locale, const std::string& contents) {
    // The counter gives each table its own file, so a second load in the same test does not
    // overwrite the first file.
    const auto path = dir_.Write("table-" + std::to_string(tables_++) + ".txt", contents);
    return Localizer::Get()->LoadTable(locale, platform_test::Utf8Path(path).c_str());
  }

  platform_test::TempDir dir_;
  int tables_ = 0;
};

TEST_F(LocalizerTest, IsOneObjectForTheProcess) {
  ASSERT_NE(Localizer::Get(), nullptr);
  EXPECT_EQ(Localizer::Get(), Localizer::Get());
  EXPECT_STREQ(Localizer::Get()->Locale(), "");
}

TEST_F(LocalizerTest, YieldsTheDefaultWithoutATranslation) {
  struct Case {
    const char* key;
    const char* text;
  };
  // In "^^nn" the first '^' is not followed by 'n' and stays, the second forms a break with the
  // next 'n', and the last 'n' is plain text. A key without '=' has no default and yields itself.
  const Case cases[] = {
      {kNameKey, "TIFF image file"},
      {kShortKey, "TIFF"},
      {"$$$/A/B=", ""},
      {"$$$/A/B=x=y", "x=y"},  // the text runs from the first '='
      {"$$$/A/B=one^ntwo", "one\ntwo"},
      {"$$$/A/B=^n^n", "\n\n"},
      {"$$$/A/B=a^b^", "a^b^"},  // a lone '^' is kept
      {"$$$/A/B=^^nn", "^\nn"},
      {"$$$/A/B=\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"$$$/A/NoDefault", "$$$/A/NoDefault"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.key), c.text) << c.key;
  EXPECT_EQ(Text(nullptr), "") << "a null key yields nothing";
}

TEST_F(LocalizerTest, TranslatesByPathFromTheLoadedTable) {
  // Comments, blank lines and lines without a path or an equals sign are skipped and do not fail
  // the load. The carriage return before a line end is not part of the text.
  ASSERT_TRUE(Load("fr_FR",
                   "\xEF\xBB\xBF"  // byte-order mark
                   "# comment line\r\n"
                   "\n"
                   "$$$/Sundrel/Importers/Corvelle/Name=Fichier d'image TIFF\r\n"
                   "a line without an equals sign\n"
                   "=no path\n"
                   "$$$/A/Lines=Compression :^nOrdre = Intel\n"
                   "$$$/A/Twice=first\n"
                   "$$$/A/Twice=second\n"
                   "$$$/A/NoDefault=translated\n"
                   "$$$/A/Empty=\n"
                   "$$$/A/Last=no line end"));
  EXPECT_STREQ(Localizer::Get()->Locale(), "fr_FR");
  struct Case {
    const char* key;
    const char* text;
  };
  // A later line for the same path wins, and an empty translation still counts, so the default is
  // not used for it. The text runs from the first '=', which keeps the second one in "Ordre =
  // Intel".
  const Case cases[] = {
      {kNameKey, "Fichier d'image TIFF"},
      {kShortKey, "TIFF"},  // not in the table: the default
      {"$$$/A/Lines=x", "Compression :\nOrdre = Intel"},
      {"$$$/A/Twice=x", "second"},
      {"$$$/A/NoDefault", "translated"},
      {"$$$/A/Empty=default", ""},
      {"$$$/A/Last=x", "no line end"},
      {"$$$/a/last=x", "x"},  // paths are compared exactly
      {"$$$/Sundrel/Importers/Corvelle/Name", "Fichier d'image TIFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.key), c.text) << c.key;
}

TEST_F(LocalizerTest, LoadsATableWithANonAsciiPath) {
  // The name is split into two literals because 'b' and 'e' are hex digits and would otherwise be
  // read as part of the escape before them.
  const auto path = dir_.Write(
      "\xC3\xBC"
      "bersetzung-\xE2\x82\xAC.txt",
      "$$$/Sundrel/Importers/Corvelle/ShortName=TIFF-Bild\n");
  ASSERT_TRUE(Localizer::Get()->LoadTable("de_DE", platform_test::Utf8Path(path).c_str()));
  EXPECT_EQ(Text(kShortKey), "TIFF-Bild");
}

TEST_F(LocalizerTest, ALoadReplacesTheTableAndAFailedOneKeepsIt) {
  ASSERT_TRUE(Load("de_DE", "$$$/Sundrel/Importers/Corvelle/Name=TIFF-Bilddatei\n$$$/A/Only=a\n"));
  ASSERT_TRUE(Load("fr_FR", "$$$/Sundrel/Importers/Corvelle/Name=Fichier d'image TIFF\n"));
  EXPECT_EQ(Text(kNameKey), "Fichier d'image TIFF");
  // Loading replaces the whole table and does not merge: a path known only to the first table
  // falls back to its default.
  EXPECT_EQ(Text("$$$/A/Only=gone"), "gone") << "nothing of the first table is left";

  const std::string missing = platform_test::Utf8Path(dir_.path() / "missing.txt");
  // A failed load must change neither the table nor the locale, which is why both are checked
  // after the three attempts.
  EXPECT_FALSE(Localizer::Get()->LoadTable("it_IT", missing.c_str()));
  EXPECT_FALSE(Localizer::Get()->LoadTable("it_IT", nullptr));
  EXPECT_FALSE(Localizer::Get()->LoadTable("it_IT", platform_test::Utf8Path(dir_.path()).c_str()))
      << "a folder is no table";
  EXPECT_STREQ(Localizer::Get()->Locale(), "fr_FR");
  EXPECT_EQ(Text(kNameKey), "Fichier d'image TIFF");

  Localizer::Get()->ClearTable();
  EXPECT_STREQ(Localizer::Get()->Locale(), "");
  EXPECT_EQ(Text(kNameKey), "TIFF image file");
}

}  // namespace
