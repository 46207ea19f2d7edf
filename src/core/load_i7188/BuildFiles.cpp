/*
 * Prepares the files the I-7188 controller loader needs and builds its runtime. PrepareLoadFiles
 * saves a copy of the project into DiskPLC as device.ziv, removes stale files there, keeps a copy
 * of the full save next to the user's project and compacts device.ziv line by line with
 * CompactLine. BuildDeviceDefs then writes _devdef1.cpp and _devdef2.cpp from the device list,
 * using only the block types the project uses, and runs the platform's go.bat; ROM-DOS also runs
 * romdisk.bat. Success is judged by whether DiskPLC holds ziv.exe afterwards.
 */
#include "BuildFiles.h"

#include <unistd.h>

#include <cstdio>

#include "../model/Project.h"
#include "../project/ProjectFile.h"
#include "../platform/Fs.h"
#include "../platform/InstalledFiles.h"
#include "../platform/OperationSink.h"
#include "../platform/Process.h"
#include "../text/Str.h"

namespace mv {
namespace {

// Characters from..to of a line, counted from 1, clipped to the line.
std::string_view Chars(std::string_view line, size_t from1, size_t to1) {
  // Example: Chars("abcdef", 2, 4) is "bcd". An end past the line is clipped, while a start past
  // the line, or an end before the start, gives an empty view.
  if (from1 < 1 || from1 > line.size() || to1 < from1) return {};
  return line.substr(from1 - 1, std::min(to1, line.size()) - from1 + 1);
}
std::string_view CharsFrom(std::string_view line, size_t from1) {
  return from1 >= 1 && from1 <= line.size() ? line.substr(from1 - 1) : std::string_view();
}

// Tokens of an ordinary line joined by single blanks. Lower-case letters and
// punctuation separate tokens; a line that ends in two or more separators
// keeps one trailing blank, as the runtime's reader has always been given.
std::string JoinTokens(std::string_view s) {
  // Trace for "  ab  cd  " (n = 10): the tokens give "ab cd", and the last scan stops at pos 10
  // with an empty token, which adds the one trailing blank. For "ab cd ", the scan ends at pos 6
  // >= n with no blank added. An empty line gives an empty text.
  const size_t n = s.size();
  std::string out;
  size_t pos = 1;  // 1-based
  auto at = [&](size_t p) { return s[p - 1]; };
  while (true) {
    while (pos < n && !IsTokenChar(at(pos))) ++pos;  // never past the last character
    size_t start = pos;
    while (pos <= n && IsTokenChar(at(pos))) ++pos;
    out += ' ';
    if (pos > start) out.append(s.substr(start - 1, pos - start));
    if (pos >= n) break;
  }
  // Each token was preceded by a blank, so the first character is dropped.
  return out.substr(1);
}

std::string CutTo(std::string_view s, size_t width) { return std::string(s.substr(0, width)); }

bool WriteText(const std::string& path, const std::string& text) { return WriteFileAtomic(path, text); }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace

DevList ParseDevList(std::string_view text) {
  DevList list;
  for (std::string_view raw : SplitLines(text)) {
    std::string line = Trim(raw);
    std::string key = UpperAscii(line.substr(0, 8));
    // The key test ignores case, and a later _DEVDEF line replaces an earlier one. After the key,
    // the first remaining character is skipped and the rest, trimmed, is the template.
    if (key == "_DEVDEF1" || key == "_DEVDEF2") {
      std::string rest = Trim(line.substr(8));
      std::string value = rest.empty() ? std::string() : Trim(rest.substr(1));
      (key == "_DEVDEF1" ? list.tmpl1 : list.tmpl2) = value;
      continue;
    }
    // Comment lines, other underscore lines and blank lines add no entry.
    if (line.empty() || line[0] == ';' || line[0] == '_') continue;
    DevListEntry e;
    // Type and class are split off at single blanks, and the source is the rest of the line; they
    // are cut to 16, 32 and 16 characters. A one-word line has an empty class and source.
    size_t b = line.find(' ');
    e.type = CutTo(line.substr(0, b), 16);
    if (b != std::string::npos) {
      std::string rest = Trim(line.substr(b + 1));
      size_t c = rest.find(' ');
      e.cls = CutTo(rest.substr(0, c), 32);
      if (c != std::string::npos) e.source = CutTo(Trim(rest.substr(c + 1)), 16);
    }
    list.entries.push_back(std::move(e));
  }
  return list;
}

void MarkUsedTypes(DevList& list, const TProject& p) {
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d) continue;
    // Each block marks the first entry of its type, compared exactly; a later entry repeating that
    // type stays unused.
    for (auto& e : list.entries)
      if (e.type == d->DevType) {
        e.used = true;
        break;
      }
  }
}

std::string DevDef1Text(DevList& list) {
  std::string out;
  if (list.tmpl1.empty()) return out;
  auto& es = list.entries;
  // Each used entry with a source gives one line of tmpl1 with %3 replaced. Later entries with the
  // same source, compared without case, have their source cleared, so each source is written once;
  // this edits the list. An empty template gives an empty text, and the file is still written.
  for (size_t i = 0; i < es.size(); ++i) {
    if (!es[i].used || es[i].source.empty()) continue;
    out += ReplaceAll(list.tmpl1, "%3", es[i].source) + kCrLf;
    for (size_t j = i + 1; j < es.size(); ++j)
      if (EqualNoCase(es[j].source, es[i].source)) es[j].source.clear();
  }
  return out;
}

std::string DevDef2Text(const DevList& list) {
  std::string out;
  if (list.tmpl2.empty()) return out;
  // Each used entry with both a type and a class gives one indented template line, with %1
  // replaced first and %2 after it.
  for (const auto& e : list.entries) {
    if (!e.used || e.type.empty() || e.cls.empty()) continue;
    out += "  " + ReplaceAll(ReplaceAll(list.tmpl2, "%1", e.type), "%2", e.cls) + kCrLf;
  }
  return out;
}

std::string CompactLine(std::string_view line) {
  if (line.empty()) return {};
  // The first character picks the rewrite. An empty line stays empty, and any other unlisted line
  // loses its // comment and its extra blanks.
  switch (line[0]) {
    case '%': return std::string(line);
    case '|':
      // Example: "|ABCD 0F" keeps characters 2-5, "ABCD", and passes characters 7-8 through
      // HexToWord and HexTrim.
      return "|" + std::string(Chars(line, 2, 5)) + "=" + HexTrim(HexToWord(Chars(line, 7, 8)));
    case '@':
      return "@" + std::string(Chars(line, 2, 5)) + ":" + std::string(Chars(line, 7, 10)) + "." +
             HexTrim(HexToWord(Chars(line, 12, 13)));
    case '$':
      return "$" + std::string(Chars(line, 2, 5)) + ":" + HexTrim(HexToWord(Chars(line, 7, 10))) + "." +
             std::string(Chars(line, 12, 13)) + std::string(CharsFrom(line, 14));
    case '~': {
      // The header keeps address, order and type: the name line stays on the PC.
      size_t pos = 11;  // 0-based character 12
      while (pos < line.size() && !IsTokenChar(line[pos])) ++pos;
      while (pos < line.size() && IsTokenChar(line[pos])) ++pos;
      // The cut keeps the token that starts after character 12, plus one character after it when
      // there is one.
      return std::string(line.substr(0, std::min(pos + 1, line.size())));
    }
    default: {
      size_t cut = line.find("//");
      return JoinTokens(line.substr(0, cut));
    }
  }
}

bool CompactProjectCopy(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return false;
  std::string out;
  out.reserve(text.size());
  for (std::string_view line : SplitLines(text)) out += CompactLine(line) + kCrLf;
  // The base drops the last four characters, that is, the extension with its dot: /d/device.ziv
  // gives /d/device.tmp and the companions /d/device.ams, .atg and .flt.
  std::string base = path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string();
  std::string tmp = base + ".tmp";
  if (!WriteText(tmp, out)) return false;
  // The companions of the save are of no use to the controller. A missing
  // one ends the step here; the loaders then find no device.ziv to send.
  if (!RemoveFile(path)) return false;
  for (const char* ext : {".ams", ".atg", ".flt"})
    if (!RemoveFile(base + ext)) return false;
  // The compacted text replaces the original only after every removal has succeeded.
  return ::rename(tmp.c_str(), path.c_str()) == 0;
}

std::string LoadCopyName(const std::string& projectFile) {
  // Example: "proj.ziv" gives "proj_load.ziv"; a name shorter than four characters just gets
  // "_load" appended.
  if (projectFile.size() < 4) return projectFile + "_load";
  return projectFile.substr(0, projectFile.size() - 4) + "_load" + projectFile.substr(projectFile.size() - 4);
}

void BuildDeviceDefs(const ProgramFolder& home, const TProject& p, const std::string& platformFolder,
                     OperationSink& sink) {
  std::string listPath = home.Find("Progs/devices/_devlist.dat");
  std::string text;
  if (!ReadWholeFile(listPath, text)) {
    sink.Error("Не могу открыть файл: " + listPath);
    return;
  }
  DevList list = ParseDevList(text);
  // Project access goes through the sink, as it does in PrepareLoadFiles.
  sink.UseProject([&] { MarkUsedTypes(list, p); });
  std::string def1 = home.Find("Progs/icpcon7k/_devdef1.cpp");
  // A write failure reports the file and returns before go.bat runs.
  if (!WriteText(def1, DevDef1Text(list))) {
    sink.Error("Не могу создать файл: " + def1);
    return;
  }
  std::string def2 = home.Find("Progs/icpcon7k/_devdef2.cpp");
  if (!WriteText(def2, DevDef2Text(list))) {
    sink.Error("Не могу создать файл: " + def2);
    return;
  }
  // go.bat runs in its platform folder; its exit code is not looked at, the
  // ziv.exe it leaves behind is.
  std::string bat = home.Find("Progs/" + platformFolder + "/go.bat");
  std::vector<std::string> cmd = ToolCommand(home, BaseName(bat));
  // A one-element command runs go.bat directly, by its full path.
  if (cmd.size() == 1) cmd[0] = bat;
  ProcessOptions opt;
  opt.workDir = DirName(bat);
  opt.wait = true;
  // "Прервать" ends the batch and whatever it started.
  opt.cancelled = [&sink] { return sink.Cancelled(); };
  RunProcess(cmd, opt);
}

const char* PlatformFolder(I7188Platform pl) {
  switch (pl) {
    case I7188Platform::RomDos: return "i7188";
    case I7188Platform::MiniOs7v1: return "i7188xa";
    case I7188Platform::MiniOs7v2: return "i7188xa2";
    case I7188Platform::Ethernet: return "i7188ex";
  }
  // Values outside the enumeration fall back to the ROM-DOS folder.
  return "i7188";
}

bool PlatformFromFolder(std::string_view folder, I7188Platform& pl) {
  // The folder name must match one of the four names exactly, case included; pl is left unchanged
  // when none matches.
  for (auto c : {I7188Platform::RomDos, I7188Platform::MiniOs7v1, I7188Platform::MiniOs7v2, I7188Platform::Ethernet})
    if (folder == PlatformFolder(c)) {
      pl = c;
      return true;
    }
  return false;
}

std::string MissingBuildInputs(const ProgramFolder& home, I7188Platform pl) {
  using Kind = InstalledFile::Kind;
  const std::string folder = PlatformFolder(pl);
  std::vector<InstalledFile> files = {
      {"Progs/devices/_devlist.dat", "список типов блоков среды исполнения"},
      {"Progs/icpcon7k", "исходные тексты среды исполнения ziv.exe", Kind::Sources, {"_devdef1.cpp", "_devdef2.cpp"}},
      {"Progs/" + folder + "/go.bat", "пакет сборки среды исполнения для платформы " + folder, Kind::Tool},
  };
  // The list grows with the platform: romdisk.bat is added for ROM-DOS and ldr.exe for Ethernet.
  if (pl == I7188Platform::RomDos)
    files.push_back({"Utils/Loader7188/romdisk.bat", "пакет образа диска ROM-DISK.IMG", Kind::Tool});
  files.push_back({"DiskPLC/autoexec.bat", "файл запуска контроллера"});
  if (pl == I7188Platform::Ethernet) files.push_back({"DiskPLC/ldr.exe", "загрузчик контроллера"});
  const std::vector<std::string> missing = MissingInstalledFiles(home, files);
  // The result is empty when every listed file is present.
  return missing.empty() ? std::string() : MissingInstalledMessage("программа ПЛК I-7188, платформа " + folder, home, missing);
}

std::string DiskPlcFile(const ProgramFolder& home, std::string_view name) {
  return home.Find("DiskPLC/" + std::string(name));
}

bool PrepareLoadFiles(const ProgramFolder& home, TProject& p, I7188Platform pl, OperationSink& sink) {
  std::string disk = home.Find("DiskPLC");
  MakeDirs(disk);
  std::string ziv = PathJoin(disk, "device.ziv");

  std::string fileName;
  FileResult saved;
  // The name and the modified mark are read before the save and put back after it, whatever the
  // save did to them.
  sink.UseProject([&] {
    fileName = p.FileName;
    const bool modified = p.Modified;
    saved = SaveProject(p, ziv);
    // The copy in DiskPLC is no save of the user's project: it keeps its
    // name and its modified mark.
    p.FileName = fileName;
    p.Modified = modified;
  });
  if (!saved.ok) {
    // Building on a copy that was not written would load the previous program.
    sink.Error(saved.message);
    return false;
  }
  // Results are not checked, so a file that is already absent is no error.
  RemoveFile(DiskPlcFile(home, "device.sch"));
  if (pl == I7188Platform::RomDos) RemoveFile(DiskPlcFile(home, "device.mvp"));
  RemoveFile(DiskPlcFile(home, "MvArchive.ttg"));

  if (!fileName.empty()) {
    std::string copy;
    // The copy for the user is read before compaction, so it holds the full save. Example:
    // /p/line.ziv gets /p/line_load.ziv and, on the MiniOS7 platforms, /p/line_load.mvp.
    if (ReadWholeFile(ziv, copy)) WriteFileAtomic(LoadCopyName(fileName), copy);
    if (pl == I7188Platform::MiniOs7v1 || pl == I7188Platform::MiniOs7v2) {
      std::string mvp = ChangeExt(ziv, ".mvp");
      if (ReadWholeFile(mvp, copy)) WriteFileAtomic(ChangeExt(LoadCopyName(fileName), ".mvp"), copy);
    }
  }
  // The compaction's result is not checked.
  CompactProjectCopy(ziv);

  BuildDeviceDefs(home, p, PlatformFolder(pl), sink);

  if (pl == I7188Platform::RomDos) {
    std::string bat = home.Find("Utils/Loader7188/romdisk.bat");
    std::vector<std::string> cmd = ToolCommand(home, bat);
    if (cmd.size() == 1) {
      cmd[0] = bat;
    } else {
      // A Windows command interpreter gets the path relative to the program folder.
      std::string rel = bat.substr(std::min(bat.size(), home.Path().size() + 1));
      cmd.back() = ReplaceAll(rel, "/", "\\");
    }
    ProcessOptions opt;
    opt.workDir = home.Path();
    opt.wait = true;
    opt.cancelled = [&sink] { return sink.Cancelled(); };
    RunProcess(cmd, opt);
  }
  // Success means only that DiskPLC holds ziv.exe; the exit codes of go.bat and romdisk.bat are
  // not looked at.
  return FileExists(DiskPlcFile(home, "ziv.exe"));
}

}  // namespace mv
