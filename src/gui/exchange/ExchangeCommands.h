#pragma once
// Group exchange and the service commands of the main window: export and
// import of a group through files or the clipboard (also in the group tree's
// popup; Ctrl+C and Ctrl+V while the group tree has the focus), the CSV
// export of block parameters, the mass transformations and the automatic
// processing order. Every import, transformation and ordering is one undo
// step; exports change nothing.
#include <QObject>
#include <QString>
#include <string>

class QWidget;

namespace mv {

class Document;
class MainWindow;

class ExchangeCommands : public QObject {
  Q_OBJECT
 public:
  explicit ExchangeCommands(MainWindow& w);

  // "Экспорт группы в файл" / "Копировать группу".
  void Export(bool toClipboard);
  // "Импорт группы из файла" / "Вставить группу".
  void Import(bool fromClipboard);
  // "Сервис"
  void ExportCsv();
  void MchaToMchb();
  void Irregular();
  void IrregularToRequest();
  void Legacy();
  void AutoSort();

 private:
  // A save or open dialog on file-system paths; empty when cancelled.
  std::string ChooseFile(bool save, const QString& title, const std::string& dir, const QString& name,
                         const QString& filter, const QString& suffix);
  // The folder the exchange file dialogs start in (created when missing).
  std::string StartDir() const;
  void ShowGroupAfterImport(int32_t groupId);

  MainWindow& w_;
  Document& doc_;
};

}  // namespace mv
