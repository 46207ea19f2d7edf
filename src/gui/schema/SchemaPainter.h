#pragma once
// Drawing a schema on any paint device: the canvas, the printer, the PDF,
// SVG and PNG exports. Geometry comes from the core (brick rectangles, pin
// positions, mark sizes measured with the schema font's table), so what is
// drawn matches what the command line reports.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <functional>

class QPainter;
class QPaintDevice;

namespace mv {

class TProject;
struct TslSchema;
struct TslBrick;

struct SchemaPaintOptions {
  bool showOrder = false;  // the title shows the processing order instead of the type
  bool editing = true;     // selection, highlight, chosen pins and the rubber band are drawn
  // Small scales leave out texts no one can read (a whole large schema in view).
  double scale = 1.0;
  // The part of the canvas to draw (canvas pixels); empty: all of it.
  QRectF clip;
  // A rubber band being drawn (canvas pixels); empty: none.
  QRectF band;
  // Online values beside output pins: the text of a block's component,
  // empty when there is none.
  std::function<QString(uint16_t addr, size_t comp)> liveValue;
};

// What a schema draws on: its bricks with their marks, its lines and its
// comments, with a margin (the whole canvas when it is empty).
QRectF DrawnExtent(const TProject& p, const TslSchema& s);

// Colours of the schema, 0x00BBGGRR values as the schema keeps them.
QColor ColorOf(int32_t bgr);
int32_t BgrOf(const QColor& c);

class SchemaPainter {
 public:
  // The fonts are sized for the device so that one canvas pixel is one
  // pixel of a 96 dpi screen.
  SchemaPainter(const TProject& p, const TslSchema& s, QPaintDevice* device);

  // The whole schema (or the clip of it) in canvas coordinates.
  void Paint(QPainter& g, const SchemaPaintOptions& o) const;

  void PaintLines(QPainter& g, const SchemaPaintOptions& o) const;
  void PaintComments(QPainter& g, const SchemaPaintOptions& o) const;
  void PaintBrick(QPainter& g, const TslBrick& b, const SchemaPaintOptions& o) const;
  void PaintMarks(QPainter& g, const TslBrick& b, const SchemaPaintOptions& o) const;
  void PaintLiveValues(QPainter& g, const TslBrick& b, const SchemaPaintOptions& o) const;

 private:
  QFont Font(double pixels, bool bold = false, const char* family = "DejaVu Sans") const;
  const TProject& p_;
  const TslSchema& s_;
  double dpi_;
  QFont pin_, title_, footer_, mark_, value_;
};

}  // namespace mv
