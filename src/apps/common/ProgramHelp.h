#pragma once
// Help, version and manual page of the programs, made from one description
// per program: --help prints it, the build writes the manual page from it,
// so the two never drift apart. Texts are UTF-8.
#include <string>
#include <vector>

namespace mv::apphelp {

// A term and its text ("--port N", "FILE", a command); the text may hold line
// breaks ("\n") and paragraphs ("\n\n"). Items may have items of their own
// (a command's options), one level deep.
struct HelpItem {
  std::string term;
  std::string text;
  std::vector<HelpItem> items;
  std::string footer;  // text after the items
};

// A titled part of the help: text paragraphs, then items. Subsections (the
// commands of one theme) are one level deep.
struct HelpSection {
  std::string title;
  std::string text;
  std::vector<HelpItem> items;
  std::vector<HelpSection> subsections;
};

struct ProgramHelp {
  std::string name;                 // "morvantis-cli", or "morvantis-cli load" for a command
  std::string summary;              // one line: the manual page's NAME line
  std::vector<std::string> usage;   // synopsis lines, without the name
  std::string description;          // paragraphs
  std::vector<HelpSection> sections;
};

// The version of the programs: the project's version, set in one place (the
// build).
const char* Version();
// "morvantis-cli 1.0.0"
std::string VersionLine(const std::string& program);

// The --help text, wrapped for a terminal of 80 columns.
std::string HelpText(const ProgramHelp& h);
// The manual page, section 1, in man(7) markup.
std::string ManPage(const ProgramHelp& h);

// Answers --help, --version and --manpage (the build's, not shown in the
// help) found among the arguments: prints to standard output and gives 0; -1
// when none of them is there. Window programs call it before anything opens a
// display.
int AnswerHelpOptions(int argc, char** argv, const ProgramHelp& h);

}  // namespace mv::apphelp
