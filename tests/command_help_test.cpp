// SPDX-License-Identifier: GPL-2.0-or-later
#include "flow/command_help.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

enum class Answer { Run, Help, Version };

struct RequestCase {
  std::vector<std::string> arguments;  // after the program name
  Answer answer;
};

// Each case is run through InfoRequestAnswer with the program name put in front. An empty optional
// means the program should carry on as usual, which is also the answer for no arguments at all.
TEST(CommandHelpTest, AnsweredOnlyWhenTheOnlyArgument) {
  const RequestCase cases[] = {
      {{}, Answer::Run},
      {{"--help"}, Answer::Help},
      {{"--version"}, Answer::Version},
      // Anywhere else they are the ignored first argument, or a (bad) sound option.
      {{"--help", "-s5"}, Answer::Run},
      {{"--version", "-s5"}, Answer::Run},
      {{"x", "--help"}, Answer::Run},
      // Only the exact spellings.
      {{"-h"}, Answer::Run},
      {{"--Help"}, Answer::Run},
      {{"--versio"}, Answer::Run},
      {{"--version="}, Answer::Run},
      {{""}, Answer::Run},
  };
  for (const RequestCase& c : cases) {
    std::vector<std::string> arguments{"appgen"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const std::optional<std::string> text = InfoRequestAnswer(arguments);
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    switch (c.answer) {
      case Answer::Run:
        EXPECT_FALSE(text.has_value());
        break;
      case Answer::Help:
        ASSERT_TRUE(text.has_value());
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(text->rfind("Usage: appgen ", 0), 0u) << *text;
        break;
      case Answer::Version:
        ASSERT_TRUE(text.has_value());
        // regex_match must cover the whole text, so nothing may follow the single line end.
        EXPECT_TRUE(std::regex_match(*text, std::regex("appgen [0-9]+\\.[0-9]+\\.[0-9]+\n")))
            << *text;
        break;
    }
  }
}

TEST(CommandHelpTest, HelpFitsAnEightyColumnTerminal) {
  const std::string help = *InfoRequestAnswer({"appgen", "--help"});
  std::size_t start = 0;
  // Walks from one line end to the next, with end - start as the length without the line end. When
  // no further one is found, start is just past the last.
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  }
  // Any text after the last line end would leave start short of the size, and the loop would not
  // have measured it.
  EXPECT_EQ(start, help.size()) << "the text ends with a line end";
}

}  // namespace
