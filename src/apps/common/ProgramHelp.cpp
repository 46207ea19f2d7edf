/*
 * Builds two renderings of one ProgramHelp description: plain text wrapped to 79 columns for
 * --help, and man(7) markup for the manual page. HelpText writes the usage lines, then the
 * description through Block, then each section through AddSection and AddItems, which place item
 * texts in a column and wrap them with Wrap. ManPage walks the same structure through ManItems,
 * RoffText and Roff, which escape the text. AnswerHelpOptions picks one of the two, or the version
 * line, from the arguments and prints it. The only shared state is the two layout constants.
 */
#include "ProgramHelp.h"

#include <cstdio>
#include <cstring>

#ifndef MV_VERSION
#error "MV_VERSION comes from the build (the project's version)"
#endif

namespace mv::apphelp {
namespace {

// Wrap breaks before any word that would pass this column, so a line holds at most 79 characters
// unless it is one word longer than that.
constexpr size_t kWidth = 79;
// Item texts start at indent + 22, so section items (indent 2) have their text at column 24.
constexpr size_t kTermColumn = 24;

// Characters on the screen: UTF-8 continuation bytes take no column.
size_t Columns(const std::string& s) {
  size_t n = 0;
  // Counts every byte that is not 10xxxxxx: "Сам" is 6 bytes and 3 columns. Each character counts
  // as one column, including wide ones.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::vector<std::string> Split(const std::string& s, const std::string& sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  // Keeps empty parts: "a\n\nb" gives "a", "", "b", a trailing separator gives a trailing "", and
  // an empty string gives one empty part, so callers can always read parts[0].
  for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + sep.size())
    parts.push_back(s.substr(from, at - from));
  parts.push_back(s.substr(from));
  return parts;
}

// One line of text wrapped at word boundaries; the first line starts at
// column `first` (already written), the others are indented by `indent`.
std::string Wrap(const std::string& line, size_t indent, size_t first) {
  std::string out;
  size_t col = first;
  bool lineStart = true;
  // Leading blanks are kept (examples, aligned lists).
  size_t lead = line.find_first_not_of(' ');
  // A line of blanks only gives empty text, so Block writes no trailing spaces for it.
  if (lead == std::string::npos) return out;
  out.append(lead, ' ');
  col += lead;
  // Runs of spaces give empty words, which are skipped, so blanks inside a line collapse to one.
  for (const std::string& word : Split(line.substr(lead), " ")) {
    if (word.empty()) continue;
    const size_t w = Columns(word);
    // Breaks only after a word is on the line, so a word wider than the room stays whole on its
    // own line. Example: col 70, word of 10 columns: 70 + 1 + 10 = 81 > 79, so the word starts the
    // next line at `indent`.
    if (!lineStart && col + 1 + w > kWidth) {
      out += "\n" + std::string(indent, ' ');
      col = indent;
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++col;
    }
    out += word;
    col += w;
    lineStart = false;
  }
  return out;
}

// Text with line breaks and paragraphs, every line indented.
std::string Block(const std::string& text, size_t indent) {
  std::string out;
  for (const std::string& line : Split(text, "\n")) {
    // An empty line gives a bare line break, which keeps paragraph gaps.
    if (!line.empty()) out += std::string(indent, ' ') + Wrap(line, indent, indent);
    out += "\n";
  }
  return out;
}

void AddItems(std::string& out, const std::vector<HelpItem>& items, size_t indent) {
  for (const HelpItem& it : items) {
    std::string head = std::string(indent, ' ') + it.term;
    // Example: indent 2 gives column 24, and nested items (indent 6) get column 28.
    const size_t textColumn = indent + kTermColumn - 2;
    std::vector<std::string> lines = Split(it.text, "\n");
    // The term goes on its own line when fewer than two blanks would separate it from the text.
    // Example: "  --port N" is 10 columns, 12 <= 24, so the text follows on the same line after 14
    // blanks.
    if (Columns(head) + 2 > textColumn || it.text.empty()) {
      out += head + "\n";
      if (!it.text.empty()) out += Block(it.text, textColumn);
    } else {
      out += head + std::string(textColumn - Columns(head), ' ') + Wrap(lines[0], textColumn, textColumn) + "\n";
      for (size_t i = 1; i < lines.size(); ++i) {
        if (!lines[i].empty()) out += std::string(textColumn, ' ') + Wrap(lines[i], textColumn, textColumn);
        out += "\n";
      }
    }
    // Nested items follow the item's text, 4 columns deeper; the footer then returns to this
    // item's text column.
    AddItems(out, it.items, indent + 4);
    if (!it.footer.empty()) out += Block(it.footer, textColumn);
  }
}

void AddSection(std::string& out, const HelpSection& s, size_t indent) {
  // A blank line precedes each title. Subsections recurse at the same indent as their parent.
  out += "\n" + std::string(indent, ' ') + s.title + ":\n";
  if (!s.text.empty()) out += Block(s.text, indent + 2);
  AddItems(out, s.items, indent + 2);
  for (const HelpSection& sub : s.subsections) AddSection(out, sub, indent);
}

// man(7) text: backslashes and minus signs escaped, a line that would start
// with a control character protected.
std::string Roff(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      // "\e" prints a backslash; "\-" is the minus sign that options need.
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (c >= 0xC0) {
      // Beyond ASCII as groff's own escape, so the page needs no input
      // encoding (\[u0421] for the Cyrillic Es).
      const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
      // The mask keeps the lead byte's payload bits. Example: D0 A1 gives (D0 & 0x1F) << 6 | (A1 &
      // 0x3F) = 0x400 | 0x21 = 0x421.
      unsigned cp = c & (0x3F >> more);
      // A sequence cut short by the end of the text stops with the bits read so far.
      for (int k = 0; k < more && i + 1 < text.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(text[++i]) & 0x3F);
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\[u%04X]", cp);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  // Checked after escaping, so the test sees each line's real first character; "\&" keeps a
  // leading '.' or '\'' from being read as a request.
  std::string safe;
  for (const std::string& line : Split(out, "\n")) {
    if (!safe.empty()) safe += "\n";
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) safe += "\\&";
    safe += line;
  }
  return safe;
}

// Paragraphs become .PP (or the given macro), line breaks .br.
std::string RoffText(const std::string& text, const char* paragraph = ".PP") {
  std::string out;
  bool firstParagraph = true;
  // Empty parts from leading or extra blank lines are skipped.
  for (const std::string& para : Split(text, "\n\n")) {
    if (para.empty()) continue;
    // The macro goes only between paragraphs, because the caller's .SH, .TP or .IP already opens
    // the first one.
    if (!firstParagraph) out += std::string(paragraph) + "\n";
    firstParagraph = false;
    std::vector<std::string> lines = Split(para, "\n");
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) out += ".br\n";
      // Lines indented in the help (examples) keep their shape.
      if (!lines[i].empty() && lines[i][0] == ' ')
        out += Roff(lines[i].substr(lines[i].find_first_not_of(' '))) + "\n";
      else
        out += Roff(lines[i]) + "\n";
    }
  }
  return out;
}

void ManItems(std::string& out, const std::vector<HelpItem>& items) {
  for (const HelpItem& it : items) {
    // The term is set bold on the .TP tag line. Its paragraphs are split with .IP so they stay
    // indented under the term.
    out += ".TP\n.B " + Roff(it.term) + "\n" + RoffText(it.text, ".IP");
    if (!it.items.empty()) {
      // .RS/.RE shift the nested items one step right.
      out += ".RS\n";
      ManItems(out, it.items);
      out += ".RE\n";
    }
    if (!it.footer.empty()) out += ".IP\n" + RoffText(it.footer, ".IP");
  }
}

// ASCII letters only; UTF-8 bytes pass unchanged.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

const char* Version() { return MV_VERSION; }

std::string VersionLine(const std::string& program) { return program + " " + Version(); }

std::string HelpText(const ProgramHelp& h) {
  std::string out;
  for (size_t i = 0; i < h.usage.size(); ++i) {
    // Seven blanks match the width of "Usage: ", so every synopsis line lines up. Example: "Usage:
    // morvantis-cli " is 21 columns, and wrapped parts continue at column 23.
    std::string head = (i == 0 ? "Usage: " : "       ") + h.name + " ";
    out += head + Wrap(h.usage[i], Columns(head) + 2, Columns(head)) + "\n";
  }
  if (!h.description.empty()) out += Block(h.description, 0);
  for (const HelpSection& s : h.sections) AddSection(out, s, 0);
  return out;
}

std::string ManPage(const ProgramHelp& h) {
  // Title in capitals, section 1, an empty date field, and the project name with its version as
  // the source.
  std::string out = ".TH " + Roff(Upper(h.name)) + " 1 \"\" \"Morvantis " + Version() + "\" \"User Commands\"\n";
  // "name \- summary" is the NAME line form that man page indexes read.
  out += ".SH NAME\n" + Roff(h.name) + " \\- " + Roff(h.summary) + "\n";
  out += ".SH SYNOPSIS\n";
  for (size_t i = 0; i < h.usage.size(); ++i) {
    if (i > 0) out += ".br\n";
    // The name is bold and the arguments follow in roman on the next line; .br keeps each usage
    // line separate.
    out += ".B " + Roff(h.name) + "\n" + Roff(h.usage[i]) + "\n";
  }
  if (!h.description.empty()) out += ".SH DESCRIPTION\n" + RoffText(h.description);
  for (const HelpSection& s : h.sections) {
    // Every section gets its heading, even when its text is empty.
    out += ".SH " + Roff(Upper(s.title)) + "\n" + RoffText(s.text);
    ManItems(out, s.items);
    for (const HelpSection& sub : s.subsections) {
      out += ".SS " + Roff(sub.title) + "\n" + RoffText(sub.text);
      ManItems(out, sub.items);
    }
  }
  return out;
}

int AnswerHelpOptions(int argc, char** argv, const ProgramHelp& h) {
  // The first recognized argument wins: "--version --help" prints only the version. Other
  // arguments are skipped, so this can run before the program's own parsing.
  for (int i = 1; i < argc; ++i) {
    std::string text;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
      text = HelpText(h);
    else if (std::strcmp(argv[i], "--version") == 0)
      text = VersionLine(h.name) + "\n";
    else if (std::strcmp(argv[i], "--manpage") == 0)
      text = ManPage(h);
    else
      continue;
    std::fputs(text.c_str(), stdout);
    // Gives 1 when the output could not be flushed, so the exit status shows the text was lost.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  return -1;
}

}  // namespace mv::apphelp
