// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "form/state.h"
#include "machine/cp437.h"
#include "platform/terminal/input_decoder.h"
#include "recorded_keys.h"

// For failure messages: what the answer says, not its bytes.
void PrintTo(const TerminalAnswer& answer, std::ostream* os) {
  *os << "{kind " << static_cast<int>(answer.kind) << ",";
  for (int value : answer.values) *os << " " << value;
  *os << " \"" << answer.text << "\"}";
}

namespace {

using Keys = std::vector<uint8_t>;
using Mouse = std::vector<MouseReport>;
using Answers = std::vector<TerminalAnswer>;

// Not a read: nothing comes for a while, so the caller flushes the decoder.
const std::string Pause;

struct DecoderCase {
  const char* name;
  std::vector<std::string> reads;  // bytes as they arrive, one read each, or Pause
  Keys keys;
  Mouse mouse = {};
  Answers answers = {};
  InputContext context = {};
};

constexpr InputContext PositionDue = {.answerDue = true, .cursorPositionDue = true};

// GoogleTest prints every case it runs; left to itself it dumps the raw bytes, padding too.
void PrintTo(const DecoderCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr MouseReport Press(int column, int row) {
  return {MouseAction::Press, column, row};
}
constexpr MouseReport Release(int column, int row) {
  return {MouseAction::Release, column, row};
}
constexpr MouseReport Move(int column, int row) {
  return {MouseAction::Move, column, row};
}

TerminalAnswer Position(int row, int column) {
  return {TerminalAnswer::Kind::CursorPosition, {row, column}, {}};
}
TerminalAnswer Attributes(std::vector<int> values) {
  return {TerminalAnswer::Kind::DeviceAttributes, std::move(values), {}};
}
TerminalAnswer Mode(int mode, int value) {
  return {TerminalAnswer::Kind::ModeReport, {mode, value}, {}};
}
TerminalAnswer String(std::string text) {
  return {TerminalAnswer::Kind::ControlString, {}, std::move(text)};
}

const DecoderCase DecoderCases[] = {
    // Ordinary keys.
    {"Text", {"aZ 9~"}, {'a', 'Z', ' ', '9', '~'}},
    {"Nordic letters and pound", {"äåöÄÅÖ£"}, {132, 134, 148, 142, 143, 153, 156}},
    {"No code page form is dropped", {"€x✓y"}, {'x', 'y'}},
    {"Backspace, Ctrl-H, Tab, Enter, Ctrl-J", {"\x7f\x08\x09\x0d\x0a"}, {8, 8, 9, 13, 10}},
    {"Control bytes are Ctrl keys, zero is Ctrl-Space",
     {std::string("\x03\x00\x1a", 3)},
     {3, 32, 26}},
    {"Ctrl with the signs", {"\x1c\x1d\x1e\x1f"}, {28, 29, 30, 31}},
    {"Invalid UTF-8 is dropped",
     {"\xff\x80"
      "a\xc3(b"},
     {'a', '(', 'b'}},
    // Extended keys, xterm and tmux spellings.
    {"Arrows", {"\x1b[A\x1b[B\x1b[D\x1b[C"}, {0, 72, 0, 80, 0, 75, 0, 77}},
    {"Arrows in application mode", {"\x1bOA\x1bOB\x1bOD\x1bOC"}, {0, 72, 0, 80, 0, 75, 0, 77}},
    {"Home End, xterm", {"\x1b[H\x1b[F\x1bOH\x1bOF"}, {0, 71, 0, 79, 0, 71, 0, 79}},
    {"Home End, tmux and rxvt", {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}, {0, 71, 0, 79, 0, 71, 0, 79}},
    {"Page keys and Delete", {"\x1b[5~\x1b[6~\x1b[3~"}, {0, 73, 0, 81, 0, 83}},
    {"Shift-Tab", {"\x1b[Z"}, {0, 15}},
    {"Alt-S either case", {"\x1bs\x1bS"}, {0, 31, 0, 31}},
    {"Alt-S sent with the high bit set is the letter ó", {"óÓ"}, {0xA2}},
    // Alt with anything but S means nothing here, and the key after it still counts.
    {"Alt with other letters and digits",
     {"\x1bx\x1b"
      "1k"},
     {'k'}},
    {"Alt with a code page letter", {"\x1bäk"}, {'k'}},
    {"Alt-Enter and Alt-Tab are not Escape", {"\x1b\r\x1b\tk"}, {'k'}},
    {"Alt-Enter split from its Escape", {"\x1b", "\r"}, {}},
    // xterm's modified keys: Shift with a grey key is the key, Ctrl has codes of its own.
    {"Shift with the grey keys",
     {"\x1b[1;2H\x1b[1;2F\x1b[1;2D\x1b[5;2~\x1b[3;2~"},
     {0, 71, 0, 79, 0, 75, 0, 73, 0, 83}},
    {"Ctrl with the grey keys",
     {"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~\x1bO5D"},
     {0, 115, 0, 116, 0, 119, 0, 117, 0, 132, 0, 118, 0, 115}},
    {"Ctrl-Shift is Ctrl", {"\x1b[1;6D"}, {0, 115}},
    {"No classic code: Ctrl with Up, Down, Delete", {"\x1b[1;5Ax\x1b[1;5B\x1b[3;5~y"}, {'x', 'y'}},
    {"Alt and Meta with keys are nothing", {"\x1b[1;3Ax\x1b[1;9D\x1b[5;7~\x1b[1;4Hy"}, {'x', 'y'}},
    {"Unknown modifier bits", {"\x1b[1;17Ax\x1b[1;0Ay"}, {'x', 'y'}},
    {"Function keys",
     {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
     {0, 59, 0, 60, 0, 61, 0, 62, 0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
    {"Function keys, VT220", {"\x1b[11~\x1b[14~"}, {0, 59, 0, 62}},
    {"Function keys with Shift and Ctrl", {"\x1b[1;2P\x1b[15;5~\x1b[21;2~"}, {0, 84, 0, 98, 0, 93}},
    {"Insert", {"\x1b[2~"}, {0, 82}},
    {"Alt-Space is a space, as Ctrl-Space", {std::string("\x1b \x00", 3)}, {32, 32}},
    // Other terminals' spellings of the same keys.
    {"st's editing keys",
     {"\x1b[P\x1b[4h\x1b[2K\x1b[K\x1b[2J\x1b[J\x1b[Lx"},
     {0, 83, 0, 82, 0, 83, 0, 79, 0, 71, 0, 117, 'x'}},
    {"rxvt's Shift and Ctrl arrows",
     {"\x1b[a\x1b[b\x1b[c\x1b[d\x1bOc\x1bOd\x1bOax"},
     {0, 72, 0, 80, 0, 77, 0, 75, 0, 116, 0, 115, 'x'}},
    {"rxvt's modified keys by their final byte",
     {"\x1b[7$\x1b[8^\x1b[3$\x1b[5^\x1b[2@\x1b[8$x"},
     {0, 71, 0, 117, 0, 83, 0, 132, 0, 79, 'x'}},
    {"rxvt's Shift-Home split before its final", {"\x1b[7", "$"}, {0, 71}},
    {"8-bit CSI and SS3",
     {"\x9b"
      "B\x8f"
      "D\x9b"
      "5~"},
     {0, 80, 0, 75, 0, 73}},
    {"Shift-F3 unless a position is asked for", {"\x1b[1;2R\x1b[1;5R"}, {0, 86, 0, 96}},
    // Sequences we do not know are swallowed whole, whatever follows.
    {"F11, F12 and unknown keys",
     {"\x1b[23~a\x1b[24;2~b\x1b[99~c\x1b[1;2;3Ad"},
     {'a', 'b', 'c', 'd'}},
    {"Linux console function keys",
     {"\x1b[[Aa\x1b[[", "Eb\x1b[[Zc"},
     {0, 59, 'a', 0, 63, 'b', 'c'}},
    {"Private replies", {"\x1b[?1;2cq\x1b[>0;10;1cr"}, {'q', 'r'}, {}, {Attributes({1, 2})}},
    {"Alt with a sign", {"\x1b;k"}, {'k'}},
    {"Alt-Backspace is not Escape", {"\x1b\x7f\x1b\x08k"}, {'k'}},
    {"Alt with Ctrl keys is nothing", {std::string("\x1b\x13\x1b\x0d\x1b\x00k", 7)}, {'k'}},
    // Strings the terminal sends about itself are never typed.
    {"OSC ended by BEL",
     {"\x1b]0;title\x07"
      "a"},
     {'a'},
     {},
     {String("]0;title")}},
    {"OSC ended by ST",
     {"\x1b]11;rgb:0000/0000/0000\x1b\\b"},
     {'b'},
     {},
     {String("]11;rgb:0000/0000/0000")}},
    {"DCS", {"\x1bP1$r2 q\x1b\\c"}, {'c'}, {}, {String("P1$r2 q")}},
    {"APC, PM and SOS",
     {"\x1b_Gi=1;OK\x1b\\\x1b^note\x1b\\\x1bXsos\x1b\\d"},
     {'d'},
     {},
     {String("_Gi=1;OK"), String("^note"), String("Xsos")}},
    {"8-bit introducers and ST",
     {"\x9d"
      "0;t\x07\x90"
      "1$r\x9c"
      "e"},
     {'e'},
     {},
     {String("]0;t"), String("P1$r")}},
    {"String split across reads", {"\x1b]0;ti", "tle\x1b", "\\x"}, {'x'}, {}, {String("]0;title")}},
    // The same introducers alone are Alt keys, and a string not closed was one too: what
    // came after it was typed.
    {"Introducers alone are Alt keys",
     {"\x1b]", Pause, "a\x1bP", Pause, "b\x1b_", Pause, "c\x1b^", Pause, "d\x1bX", Pause},
     {'a', 'b', 'c', 'd'}},
    {"String not closed before a pause", {"\x1b]ab", Pause}, {'a', 'b'}},
    {"String cut by a key", {"\x1b]a\x1b[A"}, {'a', 0, 72}},
    {"Long string in one burst",
     {"\x1b]" + std::string(300, 'x') + "\x07"},
     {},
     {},
     {String("]" + std::string(300, 'x'))}},
    {"Long string in pieces",
     {"\x1bP" + std::string(150, 'q'), std::string(150, 'q') + "\x1b\\"},
     {},
     {},
     {String("P" + std::string(300, 'q'))}},
    {"Long string cut by a pause", {"\x1b]" + std::string(300, 'x'), Pause}, Keys(300, 'x')},
    // Past anything typed: swallowed to its end however long, only its start kept.
    {"String past all typing",
     {"\x1b]" + std::string(70000, 'x') + "\x07k"},
     {'k'},
     {},
     {String("]" + std::string(4096, 'x'))}},
    {"String past all typing, in pieces, ST split",
     {"\x1bP" + std::string(40000, 'q'), std::string(40000, 'q') + "\x1b", "\\k"},
     {'k'},
     {},
     {String("P" + std::string(4096, 'q'))}},
    {"String past all typing, never ended", {"\x1b]" + std::string(70000, 'x'), Pause, "k"}, {'k'}},
    // rxvt ends its answers with a bare Escape when asked with ST.
    {"Strings ended by a bare Escape",
     {"\x1b]4;0;rgb:0000/0000/0000\x1b\x1b]4;1;rgb:cdcd/0000/0000\x1b", Pause},
     {},
     {},
     {String("]4;0;rgb:0000/0000/0000"), String("]4;1;rgb:cdcd/0000/0000")}},
    {"String ended by a bare Escape, then a report",
     {"\x1b]4;0;rgb:0000/0000/0000\x1b", "\x1b[1;2R"},
     {},
     {},
     {String("]4;0;rgb:0000/0000/0000"), Position(1, 2)},
     PositionDue},
    // Answers to our questions, taken out of the keys.
    {"Cursor position report", {"\x1b[12;40R"}, {}, {}, {Position(12, 40)}},
    {"Cursor position report, not Shift-F3",
     {"a\x1b[1;2Rb"},
     {'a', 'b'},
     {},
     {Position(1, 2)},
     PositionDue},
    {"Answers split after their Escape",
     {"\x1b", "[?62;22c", "\x9b", "?1;2c"},
     {},
     {},
     {Attributes({62, 22}), Attributes({1, 2})}},
    {"Mode report", {"\x1b[?2026;2$y"}, {}, {}, {Mode(2026, 2)}},
    {"Answers split across reads",
     {"\x1b[?20", "26;1$", "y\x1b[5;", "7R\x1b[?6", "4;1c"},
     {},
     {},
     {Mode(2026, 1), Position(5, 7), Attributes({64, 1})}},
    // Escape on its own.
    {"Lone Escape waits for what follows", {"\x1b"}, {}},
    {"Lone Escape once input is idle", {"\x1b", Pause}, {27}},
    {"Escape twice", {"\x1b\x1b", Pause}, {27, 27}},
    // rxvt and mlterm send Alt with a key as an Escape before its sequence.
    {"Escape before a key's sequence is Alt", {"\x1b\x1b[A\x1b\x1b[1;3Dx\x1b\x1b[11~"}, {'x'}},
    {"Escape, a pause, then an arrow", {"\x1b", Pause, "\x1b[A"}, {27, 0, 72}},
    {"Escape before an answer is the key",
     {"\x1b\x1b[?62;22c\x1b\x1b[<0;3;4M"},
     {27, 27},
     {Press(3, 4)},
     {Attributes({62, 22})}},
    {"Escape, a pause, then Enter", {"\x1b", Pause, "\r"}, {27, 13}},
    // Reads split anywhere.
    {"Sequence split after ESC", {"\x1b", "[B"}, {0, 80}},
    {"Sequence split in the parameters", {"\x1b[", "6", "~"}, {0, 81}},
    {"Letter split from its UTF-8 tail", {"\xc3", "\xa4"}, {132}},
    {"Broken off, then a new sequence", {"\x1b[1;", "\x1b[B"}, {0, 80}},
    {"Overlong sequence, whole", {"\x1b[" + std::string(70, '0') + "Ax"}, {'x'}},
    {"Overlong sequence, in pieces",
     {"\x1b[" + std::string(40, '0'), std::string(30, '0'), "Ax"},
     {'x'}},
    {"Overlong sequence after Alt's Escape, in pieces",
     {"\x1b\x1b[" + std::string(40, '0'), std::string(30, '0'), "Ax"},
     {'x'}},
    {"Unfinished and idle is dropped", {"\x1b[1;5", Pause}, {}},
    {"Unfinished UTF-8 and idle is dropped", {"a\xe2\x82", Pause}, {'a'}},
    // Mouse reports: left button only.
    {"Click in one read", {"\x1b[<0;35;20M\x1b[<0;35;20m"}, {}, {Press(35, 20), Release(35, 20)}},
    {"Drag",
     {"\x1b[<0;2;3M\x1b[<32;10;5M\x1b[<0;11;5m"},
     {},
     {Press(2, 3), Move(10, 5), Release(11, 5)}},
    {"Other buttons and the wheel",
     {"\x1b[<2;1;1M\x1b[<2;1;1m\x1b[<1;4;4M\x1b[<64;1;1M\x1b[<65;3;3M"},
     {},
     {}},
    {"Modifier keys with the left button", {"\x1b[<16;7;8M"}, {}, {Press(7, 8)}},
    {"Mouse split across reads", {"\x1b[<0;3", "5;20M"}, {}, {Press(35, 20)}},
    {"Old-style report", {"\x1b[M !!\x1b[M#\"!"}, {}, {Press(1, 1), Release(2, 1)}},
    {"Keys and mouse mixed", {"a\x1b[Bb\x1b[<0;80;25Mc"}, {'a', 0, 80, 'b', 'c'}, {Press(80, 25)}},
};

class KeyDecoderTest : public ::testing::TestWithParam<DecoderCase> {};

TEST_P(KeyDecoderTest, Decodes) {
  const DecoderCase& c = GetParam();
  KeyDecoder decoder;
  decoder.context = c.context;
  DecodedInput out;
  for (const std::string& read : c.reads) {
    if (read.empty()) {
      FlushInput(decoder, out);
      EXPECT_TRUE(decoder.pending.empty());
    } else {
      FeedInput(decoder, read, out);
    }
  }
  EXPECT_EQ(out.keys, c.keys);
  EXPECT_EQ(out.mouse, c.mouse);
  EXPECT_EQ(out.answers, c.answers);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyDecoderTest, ::testing::ValuesIn(DecoderCases),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name)) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

// Whatever bytes arrive, the decoder must neither stall on them forever nor let the
// bytes of a sequence leak out as typed text.
TEST(KeyDecoderGarbage, NeverKeepsMoreThanOneUnfinishedSequence) {
  KeyDecoder decoder;
  DecodedInput out;
  FeedInput(decoder, "\x1b[" + std::string(200, '1'), out);
  EXPECT_LT(decoder.pending.size(), 70u);
  FeedInput(decoder, "~", out);
  FlushInput(decoder, out);
  for (uint8_t key : out.keys) EXPECT_NE(key, '1');
}

// The caller waits this long after the last bytes before it flushes: a lone Escape is told
// quickly unless an answer is due (then it waits as long as the link may take), the start
// of a sequence waits for its rest, an open terminal string is given time to close.
TEST(KeyDecoderFlush, WaitsLongerInsideATerminalStringOrWhileAnAnswerIsDue) {
  using std::chrono::milliseconds;
  constexpr milliseconds Slow(1500);  // a link's round trip, as measured
  const struct {
    const char* bytes;
    bool due;
    milliseconds answerWait;
    milliseconds wait;
  } cases[] = {
      {"", false, KeyDecoder::SplitWait, KeyDecoder::EscapeWait},
      {"\x1b", false, Slow, KeyDecoder::EscapeWait},
      {"\x1b", true, KeyDecoder::SplitWait, KeyDecoder::SplitWait},
      {"\x1b", true, Slow, Slow},
      {"\x1b[", false, Slow, KeyDecoder::EscapeWait},  // still maybe Alt-[
      {"\x1b[1;", false, KeyDecoder::SplitWait, KeyDecoder::SplitWait},
      {"\x1b[<0;3", false, Slow, Slow},
      {"\xc3", false, KeyDecoder::SplitWait, KeyDecoder::SplitWait},
      {"\x1b]", false, KeyDecoder::SplitWait, KeyDecoder::EscapeWait},  // still maybe Alt-]
      {"\x1b]0;t", false, KeyDecoder::SplitWait, KeyDecoder::StringWait},
      {"\x1b]0;t", true, Slow, Slow},
      {"\x9d"
       "0",
       false, KeyDecoder::SplitWait, KeyDecoder::StringWait},
      {"\x1b]0;t\x07", false, KeyDecoder::SplitWait, KeyDecoder::EscapeWait},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    decoder.context.answerDue = c.due;
    decoder.answerWait = c.answerWait;
    DecodedInput out;
    FeedInput(decoder, c.bytes, out);
    EXPECT_EQ(FlushAfter(decoder), c.wait) << c.bytes << (c.due ? " (due)" : "");
  }
}

// A terminal with 8-bit meta sends Alt-S as the letters ó and Ó: typed, they must go into
// no field.
TEST(KeyDecoderMeta, AltSLettersAreTypedIntoNoField) {
  for (char32_t letter : {U'\u00F3', U'\u00D3'}) {
    const int code = Cp437FromUnicode(letter);
    if (code < 0) continue;
    for (std::string_view allowed : {TextChars, PhoneChars, DigitChars})
      EXPECT_EQ(allowed.find(static_cast<char>(code)), std::string_view::npos);
  }
}

}  // namespace

namespace {

// Every key as Debian's terminals send it gives what the PC's BIOS gave for it; where a
// terminal sends nothing of a modifier, the key without it.
TEST(KeyDecoderTerminals, EveryTerminalsKeysGiveTheirBiosCodes) {
  for (const RecordedKey& recorded : RecordedKeys) {
    KeyDecoder decoder;
    decoder.context.rxvtFunctionKeys = std::string_view(recorded.terminal) == "rxvt-unicode";
    DecodedInput out;
    FeedInput(decoder, recorded.bytes, out);
    FlushInput(decoder, out);
    Keys expected;
    PutBiosCode(BiosKeyCode(recorded.sent.key, recorded.sent.modifiers), expected);
    EXPECT_EQ(out.keys, expected) << recorded.terminal << ": " << recorded.pressed;
  }
}

}  // namespace
