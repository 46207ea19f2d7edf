/*
 * Fills projects for the round-trip tests and the benchmarks. BuildRichProject creates one block
 * per factory type, then edits them in passes: variable parts, references, values and tags, and
 * header fields. Later passes pick blocks by their index in that list. GenerateProject fills a
 * table of the requested size from a seeded std::mt19937, so a given seed always yields the same
 * project for the same factory.
 */
#include "RichProject.h"

#include <random>

#include "blocks/DevAddedInputs.h"
#include "blocks/DevAnd.h"
#include "blocks/DevByte.h"
#include "blocks/DevImported.h"
#include "blocks/DevMdta.h"
#include "blocks/DevPtbl.h"
#include "blocks/DevRefa.h"
#include "blocks/DevSeq.h"
#include "project/Factory.h"
#include "model/Groups.h"
#include "model/Project.h"
#include "text/Str.h"

namespace mv::test {
namespace {

// Names the three EnableTag arguments as access, save level and extended type.
void Tag(TBaseDevice& d, size_t comp, uint8_t access, uint8_t save, uint8_t ext) {
  d.EnableTag(comp, access, save, ext);
}

}  // namespace

void BuildRichProject(TProject& p) {
  auto& S = p.Settings;
  S.ProjectName = "Цех №2 / линия \"А\"";
  S.ModuleName = "Модуль_1";
  S.PlatformId = 0;
  S.Cycle = "500";
  S.IpAddr = "10.1.2.3";
  S.IpPort = 10200;
  S.IpMask = "255.255.0.0";
  S.Com1General = false;
  S.UseCrc8 = true;
  // The COM lists have different lengths on purpose of the test data: four bauds, three parities,
  // two stop values.
  S.ComBaud = {"115200", "19200", "134", "57600"};
  S.ComParity = {1, 2, 0};
  S.ComStop = {2, 1};
  S.ThreadCycle = {"100", "0", "300"};
  S.ThreadTimeout = {"50", "0", "1A"};
  S.VxNetAddr = 7;

  int32_t gPumps = AddGroup(p, 0, "Насосы", "Насос*;Pump*", "");
  int32_t gFolder = AddGroup(p, 0, "Линия", "---", "");
  // The third group hangs under gFolder; the first two are at the top level.
  AddGroup(p, gFolder, "Линия 2", "Line2*", "Line2;Line3");
  (void)gPumps;

  for (const auto& type : TypeNames()) {
    // A type whose creation fails is simply absent, which shifts the indices used below.
    auto r = CreateBlockAsDialog(p, type, "Блок " + type, "", 0);
    (void)r;
  }
  std::vector<TBaseDevice*> all;
  // Blocks yields const pointers, so each one is fetched again through Edit to be changed. The
  // list follows table order, which is why all[13] and all[17] depend on the factory's type order.
  for (const TBaseDevice* d : p.Blocks())
    if (d) all.push_back(p.Edit(d->Addr));

  // Variable parts.
  for (TBaseDevice* d : all) {
    const std::string& t = d->DevType;
    if (auto* a = dynamic_cast<TDevAnd*>(d)) {
      a->AddInputFromList();
      a->CmdList = "ADDINP TRIG.*\r\nDELINP ~{GROUP=1}X*\r\n";
    } else if (auto* b = dynamic_cast<TDevByte*>(d)) {
      b->AddVariable();
      b->AddVariable();
      b->AddVariable();
      d->Comps[0].Name = "Уровень //мм";
      d->Comps[1].Value = "65535";
      d->Comps[2].Value = "70000";  // above 16 bits: kept by the extra data block
      d->Comps[2].Type = kLong;
    } else if (auto* imp = dynamic_cast<TImportedVarsDevice*>(d)) {
      imp->AddVariable();
      imp->AddVariable();
      d->Comps.back().Name = t == "MNET" ? "01:0020.03 насос" : "0012.03 level";
    } else if (auto* refa = dynamic_cast<TDevRefa*>(d)) {
      refa->LinkModuleName = "plant.unit1";
      refa->LinkInputCount = 1;
      refa->LinkOutputCount = 2;
      // REFA gets exactly three components: one input, a variable with an initial value, and a
      // variable with access 2.
      d->InitComponents(3);
      d->Comps[0].IsInp = 1;
      d->Comps[0].Name = "Старт";
      d->Comps[1].IsVar = 1;
      d->Comps[1].Num = 0;
      d->Comps[1].Initiated = 1;
      d->Comps[1].Value = "12";
      d->Comps[1].Name = "Speed";
      d->Comps[2].IsVar = 1;
      d->Comps[2].Num = 4;
      d->Comps[2].Access = 2;
      d->Comps[2].Name = "Level";
    } else if (auto* seq = dynamic_cast<TDevSeq*>(d)) {
      seq->Steps = {{5, 10, 0}, {0, 0, 7}, {65535, 1, 2}};
    } else if (auto* seqd = dynamic_cast<TDevSeqD*>(d)) {
      seqd->Steps = {{3, 4, 0}};
    } else if (auto* pt = dynamic_cast<TDevpTbl*>(d)) {
      pt->AddTextInput();
      pt->AddTextInput();
      pt->SetTextOfInput(7, "1.5");
      pt->SetTextOfInput(8, "РО");
    } else if (t == "MDTA") {
      d->Comps[TDevMdta::kTransform].Name = "*10 /4 +3";
    } else if (t == "LCD") {
      d->Comps[2].Name = "Давление, бар";
    } else if (t == "TAGA") {
      d->Comps[3].Name = "plc1:level";
    } else if (t == "MDBR") {
      d->Comps[0].Name = "Регистр 1";
    } else if (t == "SCN" || t == "MASKA" || t == "MCTL" || t == "ZDVT" || t == "MACH" || t == "ZDVC" ||
               t == "TRAD" || t == "DTRG" || t == "MCZSN") {
      // Used without a null check, so every type named here must derive from TAddedInputsDevice.
      auto* v = dynamic_cast<TAddedInputsDevice*>(d);
      v->AppendGroup();
      v->AppendGroup();
      if (t == "SCN") d->Comps.back().Name = "Уровень высокий";
    } else if (t == "MCHA" || t == "MCHB") {
      // One TrigRes, one Suspend and inputs in groups A and C.
      TDevComp in;
      // One input component is reused: only its name changes before each copy is pushed.
      in.IsInp = 1;
      in.Name = "TrigRes";
      d->Comps.push_back(in);
      in.Name = "Suspend";
      d->Comps.push_back(in);
      in.Name = "InputA";
      d->Comps.push_back(in);
      in.Name = "InputC";
      d->Comps.push_back(in);
      d->Comps[0].Value = "1";
      d->Comps[1].Value = "1";
      d->Comps[2].Value = "2";
      d->Comps[3].Value = "2";
    }
  }

  // References: to outputs of other blocks, constants, inverted, empty.
  size_t n = all.size();
  size_t k = 0;
  // k counts inputs across all blocks and cycles through four cases: a reference to an output, a
  // constant, an inverted reference, and no reference. k is incremented before its value is used.
  // For the first input of block 0, k becomes 1 and the source is all[1 % n].
  for (size_t i = 0; i < n; ++i) {
    TBaseDevice* d = all[i];
    for (auto& c : d->Comps) {
      if (!c.IsInp) continue;
      switch (k++ % 4) {
        case 0: {
          TBaseDevice* src = all[(i * 7 + k) % n];
          int o = -1;
          // Case 0 takes the first variable of the source block; a source without variables leaves
          // the input unreferenced.
          for (size_t j = 0; j < src->Comps.size() && o < 0; ++j)
            if (src->Comps[j].IsVar) o = static_cast<int>(j);
          if (o >= 0) {
            c.RefAddr = src->Addr;
            c.RefNum = src->Comps[o].Num;
          }
          break;
        }
        case 1:
          c.RefAddr = kRefConst;
          // The constant's number is k truncated to 8 bits.
          c.RefNum = static_cast<uint8_t>(k);
          break;
        case 2: {
          TBaseDevice* src = all[(i + 3) % n];
          int o = -1;
          // Case 2 searches from the last component backwards, so it takes the source's last
          // variable.
          for (size_t j = src->Comps.size(); j-- > 0 && o < 0;)
            if (src->Comps[j].IsVar) o = static_cast<int>(j);
          if (o >= 0) {
            c.RefAddr = src->Addr;
            c.RefNum = src->Comps[o].Num;
            c.Invertor = 1;
          }
          break;
        }
        default: break;  // empty
      }
    }
  }

  // Parameter values, types of every kind, tags of every kind.
  TTagArchive fast{1, "FAST", 500, 1000, "Быстрый архив"};
  TTagArchive slow{3, "SLOW", 60000, 100, ""};
  p.Archives.items = {fast, slow};
  TMessage alarm{5, "Авария насоса", 1, 255, 0, 65280, 0, 16777215, 0, 0, 1};
  TMessage info{7, "Info", 6, 0, 1, 2, 3, 4, 5, 7, 0};
  p.Messages.items = {alarm, info};
  size_t tags = 0;
  for (size_t i = 0; i < n; ++i) {
    TBaseDevice* d = all[i];
    for (size_t j = 0; j < d->Comps.size(); ++j) {
      auto& c = d->Comps[j];
      if (!c.IsVar) continue;
      // For example, block 2, component 3 gets (262 + 51) % 65536 = 313. TAGA keeps its values.
      if (c.Initiated && d->DevType != "TAGA") c.Value = DecStr(static_cast<int64_t>((i * 131 + j * 17) % 65536));
      // About one variable in eleven becomes a tag, and the tags counter spreads the kinds. Tag 0
      // gets access 0, save 0, ext 0, archive 1, message 5, text and place. Tag 35 gets access 2,
      // save 3, ext 2, archive 3, message 7, no text and no place.
      if ((i + j) % 11 == 0) {
        uint8_t access = (tags % 2) ? 2 : 0;
        Tag(*d, j, access, static_cast<uint8_t>(tags % 4), static_cast<uint8_t>(tags % 3));
        if (tags % 5 == 0) c.TagArcId = tags % 10 == 0 ? 1 : 3;
        if (tags % 7 == 0) {
          c.TagMesId = tags % 14 == 0 ? 5 : 7;
          c.TagMesUseText = tags % 3 == 0;
          if (c.TagMesUseText) c.SetTagMesText("Отказ " + d->Name);
          if (tags % 2 == 0) c.SetTagMesPlace("Зал 2");
        }
        ++tags;
      }
    }
  }
  // Value types beyond INT.
  auto* cnt = p.Edit(static_cast<unsigned>(all[17]->Addr));
  cnt->Comps[cnt->FindComp("Cnt")].Type = kLong;
  cnt->Comps[cnt->FindComp("Cnt")].Value = "100000";
  cnt->Comps[cnt->FindComp("CntLimit")].Type = kDouble;
  cnt->Comps[cnt->FindComp("CntLimit")].Value = "3.25";
  cnt->Comps[cnt->FindComp("Time")].Type = kString;
  cnt->Comps[cnt->FindComp("Time")].Value = "текст";
  all[13]->Comps[2].Type = kBool;  // TRIG Output
  all[13]->Comps[2].Value = "1";

  // IMPT's body does not carry its ErrorCounter parameter.
  for (TBaseDevice* d : all)
    if (d->DevType == "IMPT") d->Comps[4].Value = "0";

  // Header fields.
  all[0]->Descr = "Главная машина";
  all[1]->GroupStr = "Line2;Line3";
  all[2]->ComThread = 2;
  all[3]->ComThread = 1;
  all[4]->Descr = "описание /*";
  all[5]->CmdList = "строка 1\r\nADDINP x\r\n";

  // A free slot in the middle of the table.
  RemoveBlock(p, all[20]->Addr);
  for (const TBaseDevice* d : p.Blocks())
    if (d) p.Edit(d->Addr)->Order = d->Addr;
  p.Modified = true;
}

void GenerateProject(TProject& p, size_t blocks, uint32_t seed) {
  // Changing the number or order of rng() calls changes every generated project for a given seed.
  std::mt19937 rng(seed);
  // Every type in factory order, repeated until the table is full.
  const auto& types = TypeNames();
  p.Settings.ProjectName = "Benchmark";
  p.Settings.ModuleName = "bench";
  // The first ten groups sit at the top level; each later group g hangs under 1 + g % 10, so group
  // 23 goes under 4.
  for (int g = 0; g < 50; ++g) AddGroup(p, g < 10 ? 0 : 1 + g % 10, "Группа " + std::to_string(g), "Line" + std::to_string(g) + "*", "");
  for (size_t i = 0; i < blocks; ++i) {
    const std::string& type = types[i % types.size()];
    TBaseDevice* d = NewBlock(p, type, static_cast<unsigned>(i));
    d->Order = static_cast<uint16_t>(i);
    // The prefix Line<i % 50> lines up with group g's mask Line<g>*; block 123 is named "Line23
    // ...".
    d->Name = "Line" + std::to_string(i % 50) + " " + type + " " + std::to_string(i);
    d->TagName = "T" + std::to_string(i);
    if (auto* b = dynamic_cast<TDevByte*>(d))
      for (int v = 0; v < 8; ++v) b->AddVariable();
    if (auto* a = dynamic_cast<TDevAnd*>(d)) a->AddInputFromList();
  }
  for (size_t i = 0; i < blocks; ++i) {
    TBaseDevice* d = p.Edit(static_cast<unsigned>(i));
    for (size_t j = 0; j < d->Comps.size(); ++j) {
      auto& c = d->Comps[j];
      // About three inputs in four get a reference, always to a block at a lower address, because
      // rng() % i is below i. Block 0 never gets one.
      if (c.IsInp && i > 0 && rng() % 4 != 0) {
        TBaseDevice* src = p.Edit(static_cast<unsigned>(rng() % i));
        int o = -1;
        for (size_t k = 0; k < src->Comps.size() && o < 0; ++k)
          if (src->Comps[k].IsVar) o = static_cast<int>(k);
        if (o >= 0) {
          c.RefAddr = src->Addr;
          c.RefNum = src->Comps[o].Num;
          c.Invertor = rng() % 8 == 0;
        }
      }
      if (c.IsVar && c.Initiated) c.Value = std::to_string(rng() % 2000);
      // About one variable in sixteen becomes a tag named type_tagname_component.
      if (c.IsVar && rng() % 16 == 0) {
        c.IsTag = 1;
        c.TagAccess = rng() % 2 ? 2 : 0;
        c.TagExtType = static_cast<uint8_t>(rng() % 3);
        c.SetOpcTagName(d->DevType + "_" + d->TagName + "_" + c.Name);
      }
    }
  }
}

}  // namespace mv::test
