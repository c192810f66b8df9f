// SPDX-License-Identifier: GPL-2.0-or-later
// What the pages rely on in the built-in screen images: fixed texts where the program
// writes next to or over them, the field brackets and placeholders, the menu, the
// invariants of every image and the colours each may use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "form/state.h"
#include "input/console.h"
#include "platform/memory_console.h"
#include "presentation/screen.h"

namespace {

// Checks the built-in 80x25 images cell by cell against the texts, brackets, frames and colours
// expected at fixed places. At turns a screen position into a character and attribute pair, and
// the Text and Expect helpers build on it. The tables of images and forms let one test body cover
// several pages. Form tests set the global SelectedType before asking LayoutOf where a field lies,
// so the images are held against the program's own field layout. The last test draws the final
// page on the in-memory console and writes names over it.
struct Cell {
  uint8_t ch;
  uint8_t attr;
};

// Column and row count from 1, and a cell takes two bytes, character first: (80, 25) is at bytes
// 3998 and 3999. The position is not range-checked here.
Cell At(const ScreenImage& image, int column, int row) {
  const int at = ((row - 1) * 80 + (column - 1)) * 2;
  return {image[at], image[at + 1]};
}

// Returns the raw character codes of columns from..to, both included, leaving attributes out; when
// to is less than from the result is empty.
std::string Text(const ScreenImage& image, int row, int from = 1, int to = 80) {
  std::string text;
  for (int c = from; c <= to; ++c) text += static_cast<char>(At(image, c, row).ch);
  return text;
}

// Expects `text` at (column, row), every cell of it in colour `fg` on background 0
// (or just the text when fg is negative: its colouring is free artwork).
void ExpectText(const ScreenImage& image, int column, int row, std::string_view text, int fg = -1) {
  const int to = column + static_cast<int>(text.size()) - 1;
  EXPECT_EQ(Text(image, row, column, to), text) << "row " << row << " from column " << column;
  // The whole attribute byte is compared with fg, which is how background 0 is enforced along with
  // the colour.
  if (fg < 0) return;
  for (int c = column; c <= to; ++c)
    EXPECT_EQ(At(image, c, row).attr, fg) << "column " << c << " row " << row;
}

// Expects real spaces, not code 0, on background 0 with bit 7 clear. The default attr of 0xFF
// means that any foreground will do; another value must match exactly.
void ExpectBlank(const ScreenImage& image, int row, int from, int to, uint8_t attr = 0xFF) {
  for (int c = from; c <= to; ++c) {
    EXPECT_EQ(At(image, c, row).ch, ' ') << "column " << c << " row " << row;
    EXPECT_EQ(At(image, c, row).attr >> 4, 0) << "column " << c << " row " << row;
    if (attr != 0xFF) {
      EXPECT_EQ(At(image, c, row).attr, attr) << "column " << c << " row " << row;
    }
  }
}

// The attribute values an image may use. Blank cells are checked as well, so a space in an
// unlisted foreground colour fails even though nobody would see it.
struct ImageCase {
  const char* name;
  const ScreenImage* image;
  std::set<int> textColours;
  std::set<int> backgrounds;
};

const ImageCase Images[] = {
    {"title", &TitleScreen, {1, 7, 8, 9, 15}, {0, 1, 7}},
    {"artist", &ArtistScreen, {7, 8, 13, 15}, {0}},
    {"coder", &CoderScreen, {7, 8, 13, 15}, {0}},
    {"composer", &ComposerScreen, {7, 8, 13, 15}, {0}},
    {"courier", &CourierScreen, {7, 8, 13, 15}, {0}},
    {"free text", &FreeTextScreen, {7, 8, 15}, {0}},
    {"final", &FinalScreen, {2, 7, 8, 10, 15}, {0, 2}},
};

TEST(ScreenImages, HoldOnlyGlyphsAndTheirOwnColours) {
  for (const ImageCase& test : Images) {
    SCOPED_TRACE(test.name);
    int visible = 0;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const Cell cell = At(*test.image, column, row);
        // The console would act on these instead of showing them.
        EXPECT_TRUE(cell.ch != 7 && cell.ch != 8 && cell.ch != 10 && cell.ch != 13)
            << "code " << int(cell.ch) << " at column " << column << " row " << row;
        // Bit 7 makes a text cell blink or brightens its background, depending on the video mode,
        // so its look would not be fixed.
        EXPECT_EQ(cell.attr & 0x80, 0) << "column " << column << " row " << row;
        EXPECT_TRUE(test.textColours.count(cell.attr & 15))
            << "colour " << (cell.attr & 15) << " at column " << column << " row " << row;
        EXPECT_TRUE(test.backgrounds.count(cell.attr >> 4 & 7))
            << "background " << (cell.attr >> 4 & 7) << " at column " << column << " row " << row;
        // Code 0 looks as blank as a space, so neither counts as artwork.
        if (cell.ch != ' ' && cell.ch != 0) ++visible;
      }
    }
    // 400 of 2000 cells, a fifth of the screen.
    EXPECT_GT(visible, 400) << "an image this bare is not finished artwork";
  }
}

// --- Title and menu ---

bool IsCorner(uint8_t ch) {
  // Corners of any style and direction are accepted, so the tests check that a frame has a corner
  // at a place, not which one.
  static const std::set<uint8_t> corners = {0xDA, 0xBF, 0xC0, 0xD9, 0xC9, 0xBB, 0xC8, 0xBC,
                                            0xD5, 0xB8, 0xD4, 0xBE, 0xD6, 0xB7, 0xD3, 0xBD};
  return corners.count(ch) > 0;
}

// The frame has its corners at columns 17 and 63 of rows 18 and 23, with straight sides on rows 19
// to 22, where the four items stand. If the plain look here and the one ShowTypeMenu writes drift
// apart, an item would change its appearance once the highlight has passed over it.
TEST(ScreenImages, TitleCarriesTheMenuFrameAndItemsInTheirPlainLook) {
  const ScreenImage& title = TitleScreen;
  for (int column : {17, 63})
    for (int row : {18, 23})
      EXPECT_TRUE(IsCorner(At(title, column, row).ch)) << column << "," << row;
  for (int row = 19; row <= 22; ++row)
    for (int column : {17, 63})
      EXPECT_TRUE(At(title, column, row).ch == 0xB3 || At(title, column, row).ch == 0xBA)
          << column << "," << row;

  // Exactly what ShowTypeMenu writes for an item that is not highlighted.
  const char* words[] = {"     aRTIST   aPPLICATION     ", "     cODER    aPPLICATION     ",
                         "     cOMPOSER aPPLICATION     ", "     cOURIER  aPPLICATION     "};
  for (int i = 0; i < 4; ++i) {
    const int row = 19 + i;
    SCOPED_TRACE(words[i]);
    ExpectText(title, 26, row, words[i]);
    for (int column = 26; column <= 55; ++column) {
      // The words are padded so that their initials fall in the same columns for all items: five
      // spaces put the first at 26 + 5 = 31, and the second is 14 characters in, at 40.
      const bool initial = column == 31 || column == 40;
      // The leading padding and both initials are colour 7; everything else is 15, including the
      // gap between the words and the trailing padding.
      const uint8_t expected = column <= 30 ? 7 : (initial ? 7 : 15);
      EXPECT_EQ(At(title, column, row).attr, expected) << "column " << column;
    }
  }
  for (int row : {1, 16, 25}) EXPECT_NE(Text(title, row), std::string(80, ' ')) << "row " << row;
}

// --- Form pages ---

struct FormCase {
  AppType type;
  const ScreenImage* image;
  const char* heading;
  // Row of the frame's lower corners; the first instruction line is two rows below it in every
  // form listed.
  int bottomRow;
  int firstInstructionRow;
  // The second instruction line is on the row after the first, and its column differs for one of
  // the forms.
  int secondInstructionColumn;
};

// Headings are matched letter for letter, so these spellings and their mixed case must stay equal
// to the artwork.
const FormCase Forms[] = {
    {Artist, &ArtistScreen, "aRTIST aPPLIFICATION", 21, 23, 21},
    {Coder, &CoderScreen, "cODER aPPLIFICATION", 19, 21, 21},
    {Composer, &ComposerScreen, "cOMPOSER aPPLIFICATION", 20, 22, 21},
    {Courier, &CourierScreen, "cOURIER aPPLIFICATION", 19, 21, 22},
};

TEST(ScreenImages, FormsBracketEveryFieldOfTheirTypeWithItsPlaceholder) {
  for (const FormCase& form : Forms) {
    SCOPED_TRACE(form.heading);
    // LayoutOf is given no type, so the form has to be selected before any field is looked up.
    SelectedType = form.type;
    // Covers the shared fields 1 to 17 and then the type's own, which start at 18.
    for (int field = 1; field <= Sections[form.type].lastSectionField; ++field) {
      SCOPED_TRACE("field " + std::to_string(field));
      const FieldLayout f = LayoutOf(field);
      ASSERT_GT(f.width, 0);
      // The brackets sit just outside the field: a field of width 13 at column 20 has them at
      // columns 19 and 33.
      EXPECT_EQ(At(*form.image, f.column - 1, f.row).ch, '[');
      EXPECT_EQ(At(*form.image, f.column - 1, f.row).attr, 7);
      EXPECT_EQ(At(*form.image, f.column + f.width, f.row).ch, ']');
      EXPECT_EQ(At(*form.image, f.column + f.width, f.row).attr, 7);
      // These fields hold phone numbers, whose placeholder shows the punctuation; it is 13
      // characters long, so their width must be 13.
      const bool phone = field == 4 || field == 5 || field == 16;
      const std::string placeholder = phone ? "(...)...-...." : std::string(f.width, '.');
      // Must stop the test on a mismatch, because the loop below indexes the placeholder by field
      // position.
      ASSERT_EQ(placeholder.size(), f.width);
      ExpectText(*form.image, f.column, f.row, placeholder);
      // Dots are dim, colour 8, while the fixed brackets and dash of a phone number are 15.
      for (int i = 0; i < f.width; ++i)
        EXPECT_EQ(At(*form.image, f.column + i, f.row).attr, placeholder[i] == '.' ? 8 : 15)
            << "position " << i;
    }
  }
}

struct LabelCase {
  int field;  // its bracket ends the label's search to the left
  // May differ from the field's own row, for a label that stands on another line than its input.
  int row;
  const char* label;
};

// Every label stands on its row left of its bracket, with no other field in between.
void ExpectLabels(const ScreenImage& image, std::initializer_list<LabelCase> labels) {
  for (const LabelCase& l : labels) {
    SCOPED_TRACE(l.label);
    const FieldLayout f = LayoutOf(l.field);
    // On the field's row the search ends before the opening bracket at column - 1; on another row
    // the whole line is searched.
    const int limit = l.row == f.row ? f.column - 2 : 80;
    const std::string left = Text(image, l.row, 1, limit);
    // Takes the last match, the one nearest the bracket, in case the same words also occur further
    // left.
    const std::size_t at = left.rfind(l.label);
    ASSERT_NE(at, std::string::npos) << "row " << l.row << ": " << left;
    if (l.row == f.row) {
      // A closing bracket after the label would mean that the label belongs to an earlier field.
      EXPECT_EQ(left.find(']', at), std::string::npos) << "another field sits between";
    }
  }
}

TEST(ScreenImages, FormsLabelTheCommonFieldsAlike) {
  for (const FormCase& form : Forms) {
    SCOPED_TRACE(form.heading);
    SelectedType = form.type;
    ExpectLabels(*form.image, {{1, 3, "hANDLE"},
                               {2, 3, "aBBREVAT."},
                               {3, 3, "rEAL nAME"},
                               {4, 4, "vOICE pHONE #:"},
                               {5, 4, "dATA pHONE #:"},
                               {6, 5, "cITY, (sTATE)"},
                               {7, 5, "cOUNTRY"},
                               {8, 6, "aGE"},
                               {9, 6, "yEARS oF bBSing"},
                               {10, 7, "cOMPUTER tYPE"},
                               {11, 7, "mODEM tYPE"},
                               {12, 8, "yOUR e-mAIL aND/oR bBS wHERE yOU cAN bE cONTACTED"},
                               {13, 10, "oTHER cOOL gROUPS yOU hAVE bEEN/aRE iN"},
                               {14, 11, "dO yOU rUN bBS  (Y/N)"},
                               {15, 11, "bBS nAME"},
                               {16, 12, "bBS nUMBER:"},
                               {17, 12, "oTHER bBS iNfO"}});
    // Rows 2 to 13 must read the same in all forms, so the shared part looks unchanged whichever
    // type is chosen. Characters are compared, not colours.
    for (int row = 2; row <= 13; ++row)
      EXPECT_EQ(Text(*form.image, row), Text(ArtistScreen, row)) << "row " << row;
  }
}

TEST(ScreenImages, FormsLabelTheirOwnSection) {
  // Numbers from 18 up mean different fields in different types, so the type is switched before
  // each group: field 20 is labelled on row 16 for Artist but on row 17 for Courier.
  SelectedType = Artist;
  ExpectLabels(ArtistScreen, {{18, 14, "hOW lONG hAVE yOU bEEN aRTIST"},
                              {19, 15, "tYPE oF aRT yOU dRAW (eg.aNS/aSC/vGA)"},
                              {20, 16, "hOW lONG dO yOU sPEND oN oNE wORK"},
                              {21, 17, "lARGEST pIC yOU hAVE mADE"},
                              {22, 19, "dO yOU pROGRAM (Y/N)"},
                              {23, 20, "wHICH lANGUAGES yOU cAN dEAL wITH"}});
  SelectedType = Coder;
  ExpectLabels(CoderScreen, {{18, 14, "dO yOU cODE wITH pPLC"},
                             {19, 15, "aLL lANGUAGES yOU cAN cODE wITH"},
                             {20, 16, "tYPES oF eFFECTS yOU cAN cODE (eg.music, scroll, etc.)"}});
  SelectedType = Composer;
  ExpectLabels(ComposerScreen, {{18, 14, "hOW lONG hAVE yOU bEEN cOMPOSING"},
                                {19, 15, "tYPE oF mUSIC yOU cOMPOSE (eg.techno)"},
                                {20, 16, "hOW lONG dO yOU sPEND oN oNE sONG"},
                                {21, 18, "dO yOU pROGRAM (Y/N)"},
                                {22, 19, "wHICH lANGUAGES yOU cAN dEAL wITH"}});
  SelectedType = Courier;
  ExpectLabels(CourierScreen, {{18, 14, "cAN yOU dEAL wITH lONG dISTANCE cALLS"},
                               {19, 15, "hOW oFTEN yOU cAN mAKE cALLS"},
                               {20, 17, "dO yOU pROGRAM (Y/N)"},
                               {21, 18, "wHICH lANGUAGES yOU cAN dEAL wITH"}});
}

TEST(ScreenImages, FormsAreFramedWithTitleAndInstructions) {
  for (const FormCase& form : Forms) {
    SCOPED_TRACE(form.heading);
    const std::string top = Text(*form.image, 1);
    const std::size_t at = top.find(form.heading);
    ASSERT_NE(at, std::string::npos) << top;
    EXPECT_NE(top.find("kVT"), std::string::npos);
    // Compares the heading's middle with column 40. The 20 characters of the Artist heading may
    // start at offsets 21 to 39, as offset + 10 must stay within 9 of 40.
    EXPECT_LT(std::abs(static_cast<int>(at + std::string_view(form.heading).size() / 2) - 40), 10)
        << "the title belongs in the middle";
    for (int column : {1, 80}) {
      EXPECT_TRUE(IsCorner(At(*form.image, column, 1).ch));
      EXPECT_TRUE(IsCorner(At(*form.image, column, form.bottomRow).ch));
    }
    ExpectText(*form.image, 18, form.firstInstructionRow,
               "uZE tAB / sHIFt-tAB / m0UZe tO cHANGe fIELdS");
    ExpectText(*form.image, form.secondInstructionColumn, form.firstInstructionRow + 1,
               "pRE$$ pGDN tO nEXTpAGE oR eSC tO aBORT");
  }
}

// --- Free-text page ---

TEST(ScreenImages, FreeTextPageLeavesAnOpenWritingArea) {
  const ScreenImage& page = FreeTextScreen;
  ExpectText(page, 3, 2, "nOW tELL uS:");
  ExpectText(page, 3, 3, "1. wHY yOU wANNA jOIN kVT (rEMEMBA' tO fLATTER ;)");
  ExpectText(page, 3, 4, "2. wHAT cAN yOU gIVE tO uS");
  ExpectText(page, 3, 5, "3. wHAT yOU tHINK kVT cAN gIVE tO yOU");
  ExpectText(page, 3, 6, "4. rEFERENCES iF aNY");
  ExpectText(page, 15, 24, "pRESS aLT-$ tO sAVE aND pGUP tO rETURN tO aPPLY");
  // The writing area is 15 rows of 78 columns, and its blanks must already carry colour 15.
  for (int row = 8; row <= 22; ++row) ExpectBlank(page, row, 2, 79, 15);
  for (int row = 8; row <= 22; ++row) {
    // The frame's sides are drawn beside the top three and bottom three rows of the area; on rows
    // 11 to 19 the edge columns must be spaces.
    const bool side = row <= 10 || row >= 20;
    for (int column : {1, 80})
      EXPECT_EQ(At(page, column, row).ch == ' ', !side) << "column " << column << " row " << row;
  }
  for (int column : {1, 80})
    for (int row : {1, 7, 23}) EXPECT_NE(At(page, column, row).ch, ' ') << column << "," << row;
}

// --- Final page ---

TEST(ScreenImages, FinalPageLeavesRoomForTheNamesItIsGiven) {
  const ScreenImage& page = FinalScreen;
  ExpectText(page, 30, 12, "f0R fILLING oUR aPPLY");
  ExpectText(page, 4, 17, "nOW pACK");
  ExpectText(page, 25, 17, "wITH aT lEAST 3 mASTER pIECES oF yARS (n0T c0URIER$)");
  ExpectText(page, 15, 18, "nAME zIP/aRJ aS");
  ExpectText(page, 48, 18, "aND sEND e-mAIL tO");
  ExpectText(page, 8, 20, "aND pUT yAR zIP/aRJ aS aTTACH aND wE wILL cONTACT yOU aND tELL yOU");
  ExpectText(page, 29, 21, "wHAT wE tHINK bOUT' yOU");
  // The gap between the fixed texts: "nOW pACK" ends at column 11 and the next words start at 25,
  // which leaves 13 columns for a name.
  ExpectBlank(page, 17, 12, 24);
  // The texts around this gap end at column 29 and resume at 48, leaving 18 columns.
  ExpectBlank(page, 18, 30, 47);
  EXPECT_NE(Text(page, 19).find('@'), std::string::npos) << "the contact addresses";
  for (int column : {1, 80})
    for (int row : {16, 22})
      EXPECT_TRUE(IsCorner(At(page, column, row).ch)) << column << "," << row;
  EXPECT_EQ(At(page, 80, 1).attr >> 4, 0);
}

TEST(ScreenImages, NamesWrittenOnTheFinalPageShowOnBlack) {
  InstallMemoryConsole();
  // The image has to be drawn first, as the names are written over its blanks.
  ShowScreen(FinalScreen);
  SetTextColor(15);
  // The longest names a two-letter abbreviation gives.
  MoveCursor(13, 17);
  // Eleven characters from column 13 end at 23, so a space remains on either side within the gap.
  WriteText("XY-COUR.app");
  MoveCursor(31, 18);
  // Fifteen characters from column 31 end at 45, which leaves the two spaces expected before "aND"
  // below.
  WriteText("XY-COUR.zip/arj");
  EXPECT_EQ(RowText(17, 4, 30), "nOW pACK XY-COUR.app wITH a");
  EXPECT_EQ(RowText(18, 15, 50), "nAME zIP/aRJ aS XY-COUR.zip/arj  aND");
  // No background is set in this test, so 0x0F also checks that showing the image leaves later
  // text on background 0.
  for (int column = 13; column <= 23; ++column) EXPECT_EQ(AttrAt(column, 17), 0x0F);
  for (int column = 31; column <= 45; ++column) EXPECT_EQ(AttrAt(column, 18), 0x0F);
}

}  // namespace
