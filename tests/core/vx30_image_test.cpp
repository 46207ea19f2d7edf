// TI-TXT images and the frames of the bootstrap loader.
#include <gtest/gtest.h>

#include <random>

#include "Vx30Support.h"
#include "platform/Fs.h"
#include "RecordingSink.h"
#include "platform/OperationSink.h"
#include "platform/Process.h"
#include "vx30/TexasBsl.h"
#include "vx30/TexasProject.h"

namespace mv {
namespace {

std::string Bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// srec_cat (package srecord) writes the images: several blocks, odd sizes
// and odd addresses, a block reaching the top of the address space.
TEST(Vx30Image, ReadsImagesWrittenBySrecCat) {
  test::TempDir dir;
  struct Part {
    unsigned addr;
    size_t size;
  };
  const Part parts[] = {{0x0200, 1}, {0x1101, 3}, {0x2000, 500}, {0xFFE0, 32}};
  std::vector<std::string> argv = {"srec_cat"};
  unsigned seed = 1;
  for (const auto& part : parts) {
    std::string file = dir / ("p" + std::to_string(seed) + ".bin");
    WriteFileAtomic(file, Bytes(part.size, seed++));
    argv.insert(argv.end(), {file, "-binary", "-offset", std::to_string(part.addr)});
  }
  argv.insert(argv.end(), {"-o", dir / "out.txt", "-TI_TXT"});
  ProcessOptions po;
  po.capture = true;
  ProcessResult r = RunProcess(argv, po);
  if (!r.started) GTEST_SKIP() << "srec_cat is not installed";
  ASSERT_EQ(r.exitCode, 0) << r.output;

  TTexasProject img;
  ASSERT_TRUE(img.Load(dir / "out.txt"));
  EXPECT_TRUE(img.Loaded);
  EXPECT_EQ(img.FileName, dir / "out.txt");
  ASSERT_EQ(img.BlockCount(), std::size(parts));
  seed = 1;
  for (size_t i = 0; i < std::size(parts); ++i) {
    EXPECT_EQ(img.Block(i).Address, parts[i].addr) << i;
    std::string want = Bytes(parts[i].size, seed++);
    EXPECT_EQ(std::string(img.Block(i).Data.begin(), img.Block(i).Data.end()), want) << i;
  }
  const std::vector<std::string> described = {"Название: ", "Версия: ", "Информация: ", "",
                                              "Адрес: $0200 Размер: $0001", "Адрес: $1101 Размер: $0003",
                                              "Адрес: $2000 Размер: $01F4", "Адрес: $FFE0 Размер: $0020"};
  EXPECT_EQ(img.Describe(), described);
}

TEST(Vx30Image, TextsAndLineEnds) {
  TTexasProject img;
  ASSERT_TRUE(img.LoadText("Name: Линия 1\r\nVer: 2.1\r\nInfo: первая\r\nInfo: вторая\r\n@f000\r\nab cd\r\nq\r\n"));
  EXPECT_EQ(img.Name, "Линия 1");
  EXPECT_EQ(img.Version, "2.1");
  EXPECT_EQ(img.Describe()[2], "Информация: первая\r\nвторая");
  ASSERT_EQ(img.BlockCount(), 1u);
  EXPECT_EQ(img.Block(0).Address, 0xF000);
  EXPECT_EQ(img.Block(0).Data, (std::vector<uint8_t>{0xAB, 0xCD}));
}

// Whatever the text, reading ends without a crash; only a complete image loads.
TEST(Vx30Image, IncompleteOrMalformedImagesAreNotLoaded) {
  const char* texts[] = {
      "@1100\n01 02\n",              // no "q"
      "",                            //
      "01 02\nq\n",                  // data before any block
      "@1100\n01 2\nq\n",            // a byte of one digit
      "@1100\n01 0G\nq\n",           // not a hex digit
      "@1100\n\nq\n",                // an empty line
      "@11000\n01\nq\n",             // an address beyond 16 bits
      "@\n01\nq\n",                  //
      "@1x00\n01\nq\n",              //
      "@FFFF\n01 02\nq\n",           // a block running past the top of memory
      "@1100\n0102\nq\n",            //
      "Name:\n@1100\n01\nq\n",       // a text key without its blank
      "@1100\n01 02\nQ\n",           //
      "\xff\xfe\x00\x01@\n",         //
  };
  for (const char* t : texts) {
    TTexasProject img;
    EXPECT_FALSE(img.LoadText(t)) << t;
    EXPECT_FALSE(img.Loaded) << t;
  }
  TTexasProject missing;
  EXPECT_FALSE(missing.Load("/nonexistent/auto.txt"));
}

TEST(Vx30Image, LoaderRefusesAnImageNotLoaded) {
  TTexasProject img;
  img.LoadText("@1100\n01 02\n");
  RecordingSink sink;
  TTexasBSLLoader loader;
  loader.SetPort(ProgramFolder(), "/nonexistent/tty");
  EXPECT_EQ(loader.LoadImage(img, sink), -1);
  EXPECT_EQ(sink.lines, "Нет активного проекта.\n");
}

// Checksums: the inverted XOR of even and of odd bytes, so the XOR of all
// even bytes including CKL, and of all odd ones including CKH, is 0xFF.
void ExpectChecksum(const std::vector<uint8_t>& f) {
  uint8_t even = 0, odd = 0;
  for (size_t i = 0; i < f.size(); ++i) (i % 2 ? odd : even) ^= f[i];
  EXPECT_EQ(even, 0xFF);
  EXPECT_EQ(odd, 0xFF);
}

TEST(Vx30Image, BslFramesAndAlignment) {
  struct Case {
    const char* name;
    uint8_t cmd;
    uint16_t addr, len;
    std::vector<uint8_t> data;
    std::vector<uint8_t> head;  // the frame without its checksum
  };
  const Case cases[] = {
      {"mass erase: the key in the length field", kBslMassErase, kBslEraseAddr, kBslEraseKey, {},
       {0x80, 0x18, 0x04, 0x04, 0xFE, 0xFF, 0x06, 0xA5}},
      {"read the version", kBslTxData, 0x0FFA, 2, {}, {0x80, 0x14, 0x04, 0x04, 0xFA, 0x0F, 0x02, 0x00}},
      {"load PC", kBslLoadPc, 0x0220, 0, {}, {0x80, 0x1A, 0x04, 0x04, 0x20, 0x02, 0x00, 0x00}},
      {"3 bytes at an odd address: 0xFF in front", kBslRxData, 0x1101, 3, {1, 2, 3},
       {0x80, 0x12, 0x08, 0x08, 0x00, 0x11, 0x04, 0x00, 0xFF, 1, 2, 3}},
      {"odd length: 0xFF at the end", kBslRxData, 0x1100, 3, {1, 2, 3},
       {0x80, 0x12, 0x08, 0x08, 0x00, 0x11, 0x04, 0x00, 1, 2, 3, 0xFF}},
      {"2 bytes at an odd address", kBslRxData, 0x2001, 2, {7, 8},
       {0x80, 0x12, 0x08, 0x08, 0x00, 0x20, 0x04, 0x00, 0xFF, 7, 8, 0xFF}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> f = BslFrame(c.cmd, c.addr, c.len, c.data);
    ASSERT_EQ(f.size(), c.head.size() + 2) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.end() - 2), c.head) << c.name;
    ExpectChecksum(f);
  }
  std::vector<uint8_t> big(kBslChunk, 0x55);
  std::vector<uint8_t> f = BslFrame(kBslRxData, 0x3001, kBslChunk, big);
  EXPECT_EQ(f.size(), 8u + 242u + 2u);
  EXPECT_EQ(f[2], 4 + 242);
  ExpectChecksum(f);
}

}  // namespace
}  // namespace mv
