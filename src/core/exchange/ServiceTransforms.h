#pragma once
// The service commands of the main window that report on or rewrite many
// blocks at once: the CSV export of sensor, machine and gate-valve
// parameters, MCHA -> MCHB, and the two corrections of the tags' update kind.
// They work in memory and change blocks only through the project, so the
// window records each as one undo step.
#include <cstddef>
#include <string>

namespace mv {

class TProject;
class OperationSink;

// "#" + module + "-" + channel (+ "A") of a channel parameter's value text.
std::string ChannelText(const std::string& value);

// The CSV text ("Экспорт блоков в CSV"): the MDTA, MCHB and ZDVA sections,
// every address visited. Windows-1251, CR LF.
std::string CsvExportText(const TProject& p);
// Writes it to the file; false when it could not be written.
bool ExportCsv(const TProject& p, const std::string& file);
// What the window shows afterwards: "Готово. Сохранено в " + the file name.
std::string CsvDoneMessage(const std::string& shownFile);

// What a transformation did and the text the window shows afterwards.
struct ServiceResult {
  bool asked = true;    // false: the question was answered No, nothing done
  size_t count = 0;     // blocks or tags changed
  std::string title;    // caption of the report window when it has one
  std::string report;   // message or report text (CR LF lines)
};

// Every MCHA block becomes an MCHB block at its address and order, after
// the question "Заменить все блоки типа MCHA на MCHB?".
ServiceResult ReplaceMchaByMchb(TProject& p, OperationSink& sink);

// Rarely changing parameters of MCHB, MDTA, ZDVA, SEQC and ZCTA become
// irregular tags ("Irregular tags transformation").
ServiceResult MarkIrregularTags(TProject& p);

// Every irregular tag becomes a tag read on request
// ("Все irregular теги в запрашиваемые").
ServiceResult IrregularToRequest(TProject& p);

}  // namespace mv
