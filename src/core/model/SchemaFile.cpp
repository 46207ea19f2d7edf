/*
 * Keeps a schema file in two forms: its raw bytes, and a pugixml document with a list of (group
 * id, alias) entries read from root/SCHEMAS/s. Load always stores the bytes first and only then
 * parses, so an unparsable file still survives a save. SetMark and Remove change the entries and
 * the matching document elements together and set dirty_. Text returns the stored bytes until
 * something changed, and only then serialises the document. A copy replays the source's current
 * text through Load and then restores its raw bytes and dirty flag.
 */
#include "SchemaFile.h"

#include <pugixml.hpp>
#include <sstream>

#include "../text/Str.h"

namespace mv {

struct SchemaFile::Doc {
  pugi::xml_document xml;
};

SchemaFile::SchemaFile() : doc_(std::make_unique<Doc>()) {}
SchemaFile::~SchemaFile() = default;

SchemaFile::SchemaFile(const SchemaFile& o) : doc_(std::make_unique<Doc>()) { *this = o; }

SchemaFile& SchemaFile::operator=(const SchemaFile& o) {
  if (this == &o) return *this;
  // Load starts with Clear, which resets dirty_ on this object, so the source's flag is captured
  // here and put back below.
  const bool dirty = o.dirty_;
  if (o.present_)
    Load(o.Text());
  else
    Clear();
  // Load(o.Text()) would leave the serialised text in raw_; the source's original bytes are copied
  // instead, so Text() of an unedited copy gives exactly the source's file.
  raw_ = o.raw_;
  dirty_ = dirty;
  return *this;
}

void SchemaFile::Clear() {
  doc_ = std::make_unique<Doc>();
  raw_.clear();
  entries_.clear();
  present_ = parsed_ = dirty_ = false;
}

bool SchemaFile::Load(std::string text) {
  Clear();
  raw_ = std::move(text);
  present_ = true;
  // Text containing a NUL byte is kept as present but unparsed, so Text() hands back these bytes
  // and SetMark and Remove refuse.
  if (raw_.find('\0') != std::string::npos) return false;
  // Bytes are taken as they are: the file is Windows-1251 and is written back byte for byte.
  auto res = doc_->xml.load_buffer(raw_.data(), raw_.size(),
                                   pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single,
                                   pugi::encoding_utf8);
  // On a parse error parsed_ stays false and entries_ stays empty, so MarkOf finds nothing.
  if (!res) return false;
  parsed_ = true;
  for (auto s : doc_->xml.child("root").child("SCHEMAS").children("s")) {
    Entry e;
    e.groupId = IntOr(s.attribute("groupid").value());
    e.alias = s.child("alias").text().get();
    entries_.push_back(std::move(e));
  }
  return true;
}

std::string SchemaFile::Text() const {
  // Until a change is made, or when the text never parsed, the file is written back exactly as it
  // was read.
  if (!dirty_ || !parsed_) return raw_;
  std::ostringstream os;
  doc_->xml.save(os, " ", pugi::format_default, pugi::encoding_utf8);
  std::string s = os.str();
  // The files use CR LF line ends.
  return ReplaceAll(ReplaceAll(s, "\r\n", "\n"), "\n", "\r\n");
}

// The pointer points into entries_, so a later Remove, Load or Clear makes it invalid.
const std::string* SchemaFile::MarkOf(int32_t groupId) const {
  for (const auto& e : entries_)
    if (e.groupId == groupId) return &e.alias;
  return nullptr;
}

// Only the first entry with the id is compared; an unchanged alias returns true without marking
// the file dirty.
bool SchemaFile::SetMark(int32_t groupId, const std::string& alias) {
  if (!parsed_) return false;
  for (auto& e : entries_)
    if (e.groupId == groupId) {
      if (e.alias == alias) return true;
      e.alias = alias;
      for (auto s : doc_->xml.child("root").child("SCHEMAS").children("s"))
        if (IntOr(s.attribute("groupid").value()) == groupId) {
          auto a = s.child("alias");
          // An s element without an alias gets one as its first child; every s element of the
          // group is updated.
          if (!a) a = s.prepend_child("alias");
          a.text().set(alias.c_str());
        }
      dirty_ = true;
      return true;
    }
  return false;
}

bool SchemaFile::Remove(int32_t groupId) {
  if (!parsed_) return false;
  bool found = false;
  // Every entry with the id is erased, not just the first; the index only advances past entries
  // that are kept.
  for (size_t i = 0; i < entries_.size();)
    if (entries_[i].groupId == groupId) {
      entries_.erase(entries_.begin() + static_cast<long>(i));
      found = true;
    } else {
      ++i;
    }
  if (!found) return false;
  auto schemas = doc_->xml.child("root").child("SCHEMAS");
  for (auto s = schemas.child("s"); s;) {
    // The next sibling is taken before remove_child, because the removed node can no longer be
    // walked from.
    auto next = s.next_sibling("s");
    if (IntOr(s.attribute("groupid").value()) == groupId) schemas.remove_child(s);
    s = next;
  }
  dirty_ = true;
  return true;
}

}  // namespace mv
