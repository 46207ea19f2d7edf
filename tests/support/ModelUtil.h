#pragma once
// Building small projects and block texts in tests.
#include <string>

#include "model/BaseDevice.h"
#include "model/Project.h"

namespace mv::test {

// Adds a block of the type at the next free address with the given name.
TBaseDevice* Add(TProject& p, const std::string& type, const std::string& name = "b", const std::string& tag = "");
// The body lines a block writes (its text without the header line).
std::string Body(const TBaseDevice& d);
// Reads a block of the type at the address from a body text (no header, no ".").
TBaseDevice* ReadFromBody(TProject& p, const std::string& type, const std::string& body, unsigned addr = 0,
                          const std::string& nameLine = "b");
// A textual dump of everything a block keeps: header fields, components, body.
std::string Dump(const TBaseDevice& d);
std::string Dump(const TProject& p);
// A project file's text without its "%PROGID=" line, which every save makes anew.
std::string WithoutProgId(const std::string& zivText);

// The benchmarks' schema project: AND blocks B0..B(bricks-1) in group 1 ("All",
// "B*"); input 00 of block i reads block i - 1, input 01 of the last
// secondInputs blocks reads a block further back.
void MakeChainProject(TProject& p, int bricks, int secondInputs);

}  // namespace mv::test
