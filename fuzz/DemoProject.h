#pragma once
// The demo project, read once per fuzzing run: targets whose input refers to
// blocks and tags start each run from a fresh copy of it.
#include <string>

#include "model/Project.h"
#include "project/ProjectFile.h"
#include "platform/Fs.h"

inline void ReadDemoProject(mv::TProject& p) {
  static const std::string text = [] {
    std::string t;
    mv::ReadWholeFile(std::string(MV_SHARE_DIR) + "/Projects/demo.ziv", t);
    return t;
  }();
  mv::ReadZivText(p, text, "demo.ziv");
}
