#pragma once
// Printing and exporting: a schema scaled to a page, the schema shown as a
// PDF, SVG or PNG file, and the project printed as its printable schemas
// followed by the list of its blocks by address with their inputs (source
// or constant) and outputs (tag, initial value). The window's commands and
// the offscreen forms of the program (--export-schema, --print-project)
// use the same functions.
#include <QString>
#include <QStringList>

class QPageLayout;
class QPagedPaintDevice;
class QPainter;
class QRectF;

namespace mv {

class TProject;
struct SchemaEnv;
struct TslSchema;

// The schema fitted into a rectangle of the painter (keeping its aspect),
// with its name above it.
void PaintSchemaPage(QPainter& g, const QRectF& page, const TProject& p, const TslSchema& s);

// Writes the schema to a file whose suffix names the format: ".pdf" (one
// page), ".svg" or ".png" (the canvas size in pixels). Empty on success,
// else the reason.
QString ExportSchema(const TProject& p, const TslSchema& s, const QString& path);

// The page the project is printed on: A4 landscape, 10 mm margins. The
// print preview's printer and the PDF of --print-project both start from it,
// so that both break the pages alike.
QPageLayout ProjectPageLayout();

// The project on a paged device (a printer or a PDF writer): a page per
// printable schema (each brought in step with its group first), then the
// list of blocks. Returns the number of pages.
int PrintProject(QPagedPaintDevice& device, const TProject& p, const SchemaEnv& env);

// The program's offscreen forms; args are the arguments after the option.
// Exit codes as the command line's: 0 done, 1 failed, 2 bad usage or
// unreadable input. Messages go to standard error.
int RunExportSchema(const QString& home, const QStringList& args);
int RunPrintProject(const QString& home, const QStringList& args);
// The program's entry for those forms: -1 when the command line names
// neither, else the exit code (the forms run without a window).
int RunOffscreenForm(int argc, char** argv);

}  // namespace mv
