#pragma once
// Preparing the controller disk of an I-7188 load: the project copy in
// DiskPLC and its compact form, the block type list, the two generated
// sources of the runtime build, and the external batches.
#include <string>
#include <string_view>
#include <vector>
#include "../platform/ProgramFolder.h"

namespace mv {

class TProject;
class OperationSink;

// One line of Progs/devices/_devlist.dat. The fields are kept in the widths
// the runtime build works with and are cut silently.
struct DevListEntry {
  std::string type;    // at most 16 characters
  std::string cls;     // at most 32
  std::string source;  // at most 16
  bool used = false;
};

struct DevList {
  std::vector<DevListEntry> entries;  // in file order
  std::string tmpl1, tmpl2;           // "_DEVDEF1" and "_DEVDEF2" lines
};

DevList ParseDevList(std::string_view text);
// Marks the first entry of every block type the project holds.
void MarkUsedTypes(DevList& list, const TProject& p);
// "_devdef1.cpp": template 1 with "%3" replaced, once per source value, at
// the first used entry that names it (later equal sources are cleared).
std::string DevDef1Text(DevList& list);
// "_devdef2.cpp": two blanks and template 2 with "%1" and "%2" replaced, for
// every used entry with a type and a class.
std::string DevDef2Text(const DevList& list);

// The compact form of one project line as the controller reads it.
std::string CompactLine(std::string_view line);
// Rewrites a project copy in compact form in place; false on any I/O
// failure, with what was done so far left as it is.
bool CompactProjectCopy(const std::string& path);

// The copy of the loaded text kept beside the project: "_load" before the
// last four characters (C:/P/line1.ziv gives C:/P/line1_load.ziv).
std::string LoadCopyName(const std::string& projectFile);

// Writes the generated sources and runs Progs/<platformFolder>/go.bat in its
// folder, waiting for it. A missing type list or an unwritable source is
// reported as an error box through the sink, and the batch is not started.
void BuildDeviceDefs(const ProgramFolder& home, const TProject& p, const std::string& platformFolder,
                     OperationSink& sink);

// The controller platforms and what their preparation does besides the build.
enum class I7188Platform { RomDos, MiniOs7v1, MiniOs7v2, Ethernet };
const char* PlatformFolder(I7188Platform pl);  // "i7188", "i7188xa", "i7188xa2", "i7188ex"
bool PlatformFromFolder(std::string_view folder, I7188Platform& pl);

// The installed files the build of a platform needs besides the project:
// the type list, the shared runtime sources, the platform's batch (and the
// disk image batch of ROM-DOS), and the start-up files the loaders send.
// Empty when all are there; else the message that names what is missing
// and where it goes. The loads check it before they send anything.
std::string MissingBuildInputs(const ProgramFolder& home, I7188Platform pl);

// The first step of every program load: saves the project as DiskPLC/device.ziv,
// drops the files the controller does not use, keeps the load copy, compacts,
// builds, and for ROM-DOS makes the disk image. The open project keeps its
// file name and modified mark. True when DiskPLC/ziv.exe exists at the end.
bool PrepareLoadFiles(const ProgramFolder& home, TProject& p, I7188Platform pl, OperationSink& sink);

// A file of the program folder's DiskPLC, found without regard to letter case.
std::string DiskPlcFile(const ProgramFolder& home, std::string_view name);

}  // namespace mv
