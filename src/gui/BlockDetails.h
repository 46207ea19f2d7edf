#pragma once
// The area right of the trees below the header: the lists of the selected
// block, a blank cover when no block is selected, the description of a type
// ("Описание логического блока") and the schema page, with the script panel
// (the block's command list) at its right edge.
#include <QWidget>
#include <string>

class QPlainTextEdit;
class QStackedWidget;
class QTextBrowser;
class QTimer;

namespace mv {

class ActionTable;
class Document;

class BlockDetails : public QWidget {
  Q_OBJECT
 public:
  BlockDetails(Document& doc, ActionTable& actions, QWidget* lists, QWidget* parent = nullptr);

  // The block whose command list the script panel edits (-1: none).
  void SetBlock(int addr);
  // The description page: "index", "Dev" + type.
  void ShowDescription(const std::string& name);
  bool DescriptionShown() const;
  void SetDescriptionShown(bool on);
  // A page that takes the place of the lists while shown (the schema).
  void SetSchemaPage(QWidget* page);
  void ShowSchema(bool on);
  // Chooses the page: description, schema, lists or the blank cover.
  void UpdatePage();
  QPlainTextEdit* Script() const { return script_; }
  QTextBrowser* Description() const { return description_; }
  // Takes the script editor's text into the block now (one undo step).
  void CommitScript();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  Document& doc_;
  ActionTable& actions_;
  int addr_ = -1;
  bool loading_ = false;
  bool schema_ = false;
  QStackedWidget* pages_;
  QWidget* lists_;
  QWidget* cover_;
  QWidget* schemaPage_;
  QTextBrowser* description_;
  QWidget* scriptPanel_;
  QPlainTextEdit* script_;
  QTimer* scriptTimer_;
};

}  // namespace mv
