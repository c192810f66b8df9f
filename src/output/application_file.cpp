// SPDX-License-Identifier: GPL-2.0-or-later
#include "output/application_file.h"

#include <array>
#include <cerrno>
#include <string_view>
#include <vector>

#include "machine/cp437.h"
#include "platform/file_replace.h"

namespace {

constexpr std::string_view Indent = "              ";  // 14 spaces before every banner line
constexpr std::string_view BannerTop =
    "\xDA \xC4  \xFA\xFA\xFA \xFA\xFA  \xFA\xC4\xC4 \xC4 \xC4\xFA\xC4\xFA \xFA\xC4\xC4\xFA\xFA "
    "\xC4\xC4 \xC4\xFA\xFA \xC4\xC4 \xC4 \xC4\xFA\xFA\xC4 \xC4\xBF";
constexpr std::string_view BannerTitle = "\xB3  kELVITAR aPPLiFiCATiON gENERAT0R`s dATAfILE  \xB3";
constexpr std::string_view BannerMiddle =
    "\xC3\xC4\xC4\xFA\xFA \xFA\xC4 \xC4\xC4\xFA \xFA\xFA\xFA \xC4 \xC4\xFA\xC4  \xFA\xC4\xFA "
    "\xFA\xC4 \xFA\xFA\xC4\xFA \xFA\xC4\xC4\xFA \xC4\xC4\xC4\xFA\xC4\xFA\xC4\xB4";
static_assert(BannerTop.size() == 49 && BannerTitle.size() == 49 && BannerMiddle.size() == 49);

constexpr std::array<std::string_view, 5> Prompts = {
    " nOW tELL uS:",
    " 1. wHY yOU wANNA jOIN kVT",
    " 2. wHAT cAN yOU gIVE tO uS",
    " 3. wHAT yOU tHINK kVT cAN gIVE tO yOU",
    " 4. rEFERENCES iF aNY",
};

// Every line is one ShortText, so it is cut at 255 characters.
void AddLine(std::string& file, std::string_view a, std::string_view b = {}) {
  file += JoinShortText(a, b);
  file += "\r\n";
}

}  // namespace

ShortText ApplicationBaseName(const ApplicationData& application) {
  return JoinShortText(JoinShortText(application.abbreviation, "-"), application.typeCode);
}

std::string ComposeApplicationFile(const ApplicationData& application) {
  std::string file;
  AddLine(file, "");
  AddLine(file, Indent, BannerTop);
  AddLine(file, Indent, BannerTitle);
  AddLine(file, Indent, BannerMiddle);
  AddLine(file, Indent, JoinShortText(JoinShortText("\xB3", application.title), "\xB3"));
  std::string bottom(BannerTop);
  bottom.front() = '\xC0';
  bottom.back() = '\xD9';
  AddLine(file, Indent, bottom);
  for (int i = 0; i < 3; ++i) AddLine(file, "");
  for (const FileBlock& block : application.blocks) {
    AddLine(file, " Q: ", block.question);
    AddLine(file, " A: ", block.answer);
    AddLine(file, "");
  }
  AddLine(file, "");
  AddLine(file, "");
  for (std::string_view prompt : Prompts) AddLine(file, prompt);
  AddLine(file, "");
  for (const ShortText& line : application.freeText) AddLine(file, "  ", line);
  return file;
}

ShortText ApplicationFileName(const ApplicationData& application) {
  return ApplicationBaseName(application) + ".APP";
}

std::string DiskFileName(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out += Cp437Utf8(c);
    }
  }
  return out;
}

int SaveApplicationFile(const ApplicationData& application, int* unsyncedDirectory) {
  // The name comes from what the applicant typed: it must name a file here, nothing else.
  if (ApplicationBaseName(application).find('/') != ShortText::npos) return EINVAL;
  return ReplaceFile(DiskFileName(ApplicationFileName(application)),
                     ComposeApplicationFile(application), {}, unsyncedDirectory);
}
