#pragma once
// A program image as a TI-TXT file holds it: blocks of bytes, each with its
// start address, ended by "q".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

struct TTexasBlock {
  uint16_t Address = 0;
  std::vector<uint8_t> Data;
  size_t Size() const { return Data.size(); }
};

class TTexasProject {
 public:
  std::string Name, Version, Info;
  std::string FileName;
  // Only an image that ended with "q" counts as loaded.
  bool Loaded = false;

  void Clear();
  // Reads the file; false (and not loaded) when it cannot be read or the
  // text is not a complete image.
  bool Load(const std::string& file);
  bool LoadText(std::string_view text);

  size_t BlockCount() const { return blocks_.size(); }
  const TTexasBlock& Block(size_t i) const { return blocks_.at(i); }
  const std::vector<TTexasBlock>& Blocks() const { return blocks_; }
  size_t TotalBytes() const;

  // The description lines the loader window shows before a load.
  std::vector<std::string> Describe() const;

 private:
  std::vector<TTexasBlock> blocks_;
};

}  // namespace mv
