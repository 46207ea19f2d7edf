#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mv {

// The project's schema file as far as the project model needs it: which
// group has a schema and the schema's mark (its alias). The file's bytes are
// kept and written back unchanged unless a schema was renamed or removed.
class SchemaFile {
 public:
  SchemaFile();
  ~SchemaFile();
  // Copies (an undo step keeps one) carry the document as it stands.
  SchemaFile(const SchemaFile& o);
  SchemaFile& operator=(const SchemaFile& o);
  bool operator==(const SchemaFile& o) const { return present_ == o.present_ && Text() == o.Text(); }

  struct Entry {
    int32_t groupId = 0;
    std::string alias;
  };

  void Clear();
  // Parses the file's text. On a parse error the bytes are still kept, so
  // saving never destroys a schema file this program could not read.
  bool Load(std::string text);
  bool Present() const { return present_; }
  bool Dirty() const { return dirty_; }
  // The text to write: the bytes read, or the document with its changes.
  std::string Text() const;

  const std::vector<Entry>& Entries() const { return entries_; }
  const std::string* MarkOf(int32_t groupId) const;
  bool SetMark(int32_t groupId, const std::string& alias);
  bool Remove(int32_t groupId);
  void MarkSaved() { dirty_ = false; }
  // Puts back the unsaved state after a save under another name (a copy).
  void SetDirty(bool on) { dirty_ = on; }

 private:
  struct Doc;
  std::unique_ptr<Doc> doc_;
  std::string raw_;
  std::vector<Entry> entries_;
  bool present_ = false;
  bool parsed_ = false;
  bool dirty_ = false;
};

}  // namespace mv
