/*
 * Implements the schema exchange on the schema storage: writing goes through a temporary storage
 * that holds one copy of the group's schema. Checking and loading both parse the text into a fresh
 * storage, so a text is accepted exactly when it parses and holds at least one schema.
 */
#include "StorageSchemaExchange.h"

#include <algorithm>

#include "../model/Project.h"
#include "../model/SchemaStorage.h"

namespace mv {

bool StorageSchemaExchange::SchemaText(const TProject& p, int32_t groupId, std::string& text) const {
  const TslSchema* s = p.Schemas.ByGroup(groupId);
  if (!s) return false;
  // A storage holding only this schema writes the file of one schema.
  TslSchemaStorage one;
  one.Items.push_back(*s);
  text = one.Text(p);
  return true;
}

bool StorageSchemaExchange::Loadable(std::string_view text) const {
  TslSchemaStorage probe;
  return probe.Parse(text) && probe.Count() > 0;
}

void StorageSchemaExchange::Load(TProject& p, int32_t groupId, std::string_view text,
                                 const std::map<uint16_t, uint16_t>& newAddr,
                                 const std::function<std::string(const std::string&)>& mark) const {
  TslSchemaStorage read;
  // Load repeats the check Loadable makes and also returns silently when the group already has a
  // schema, leaving the project unchanged.
  if (!read.Parse(text) || read.Count() == 0 || p.Schemas.ByGroup(groupId)) return;
  TslSchema s = read.Items.front();
  s.GroupId = groupId;
  s.Alias = mark ? mark(s.Alias) : s.Alias;
  // moved rewrites the address in place and tells whether it was mapped. With newAddr {5 -> 40}, a
  // brick at 5 moves to 40, while a line from 5 to 7 is dropped because 7 is unmapped.
  auto moved = [&](uint16_t addr, uint16_t& out) {
    auto it = newAddr.find(addr);
    if (it == newAddr.end()) return false;
    out = it->second;
    return true;
  };
  // Bricks and line ends of blocks outside the imported set would name
  // unrelated blocks of this project: they go.
  std::vector<TslBrick> bricks;
  for (TslBrick b : s.Bricks)
    if (moved(b.Addr, b.Addr)) bricks.push_back(std::move(b));
  s.Bricks = std::move(bricks);
  std::vector<TslLine> lines;
  for (TslLine l : s.Lines)
    if (moved(l.OutAddr, l.OutAddr) && moved(l.InAddr, l.InAddr)) {
      // Brick and pin indices are reset to -1 on kept lines; junctions and the current selections
      // are cleared as well.
      l.OutBrick = l.OutPin = l.InBrick = l.InPin = -1;
      lines.push_back(std::move(l));
    }
  s.Lines = std::move(lines);
  s.Junctions.clear();
  s.CurrentBrick = s.CurrentComment = -1;
  p.Schemas.Add() = std::move(s);
}

}  // namespace mv
