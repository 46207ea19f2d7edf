// The schema canvas on a schema of 2,000 bricks and 3,000 lines (6144 ×
// 6144): showing it (Build of the shown schema and the first paint of a
// 1600 × 1000 view), a full repaint, a pan step, the whole schema in view,
// and dragging 200 selected bricks (a mouse step with its repaint, and a
// whole drag from press to the undo step on release).
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <filesystem>

#include "Document.h"
#include "ModelUtil.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "schema/Geometry.h"
#include "schema/SchemaBuild.h"
#include "schema/SchemaCanvas.h"
#include "schema/SchemaEdit.h"
#include "text/Str.h"

namespace {

constexpr int kBricks = 2000;
constexpr int kSecondInputs = 1001;  // with one first input each from block 1 on: 3,000 references

// The chain project with its group's schema built on a 6144 × 6144 canvas.
void MakeProject(mv::TProject& p) {
  mv::test::MakeChainProject(p, kBricks, kSecondInputs);
  mv::TslSchema& s = *mv::CreateSchema(p, 1);
  mv::SetCanvasSize(s, 6144, 6144);
  mv::Build(p, s);
}

struct Fixture {
  std::string home = (std::filesystem::temp_directory_path() / "mvbenchschema").string();
  std::unique_ptr<mv::Document> doc;
  std::unique_ptr<mv::SchemaCanvas> canvas;
  QImage image{1600, 1000, QImage::Format_RGB32};
  Fixture() {
    mv::MakeDirs(home + "/cfg");
    doc = std::make_unique<mv::Document>(mv::ProgramFolder(home), nullptr);
    MakeProject(doc->Project());
    canvas = NewCanvas();
  }
  ~Fixture() {
    canvas.reset();
    doc.reset();
    std::filesystem::remove_all(home);
  }
  std::unique_ptr<mv::SchemaCanvas> NewCanvas() {
    auto c = std::make_unique<mv::SchemaCanvas>(*doc);
    c->setFrameShape(QFrame::NoFrame);
    c->resize(1600 + c->verticalScrollBar()->sizeHint().width(), 1000 + c->horizontalScrollBar()->sizeHint().height());
    c->show();
    QApplication::processEvents();
    c->SetGroup(1);
    return c;
  }
  mv::TslSchema& Schema() { return *doc->Project().Schemas.ByGroup(1); }
  void Paint() { canvas->viewport()->render(&image); }
  // The view over the middle of the schema, where it is busiest.
  void Middle() {
    canvas->SetZoom(1.0);
    canvas->horizontalScrollBar()->setValue(2400);
    canvas->verticalScrollBar()->setValue(2400);
  }
};

// Made in main, inside the application object's lifetime: no widget outlives it.
Fixture* gFixture = nullptr;
Fixture& F() { return *gFixture; }

// The schema every benchmark works on: 2,000 bricks and 3,000 lines.
bool FullSchema(benchmark::State& state) {
  const mv::TslSchema* s = F().doc->Project().Schemas.ByGroup(1);
  const size_t bricks = s ? s->Bricks.size() : 0, lines = s ? s->Lines.size() : 0;
  return mv::bench::FixtureIs(state, bricks == kBricks && lines == 3000,
                              "the schema has " + std::to_string(bricks) + " bricks and " + std::to_string(lines) +
                                  " lines, not 2000 and 3000");
}

void CountShown(benchmark::State& state) {
  state.counters["bricks"] = static_cast<double>(F().Schema().Bricks.size());
  state.counters["lines"] = static_cast<double>(F().Schema().Lines.size());
}

void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void BM_ShowAndFirstPaint(benchmark::State& state) {
  if (!FullSchema(state)) return;
  Fixture& f = F();
  for (auto _ : state) {
    auto c = f.NewCanvas();
    mv::Build(f.doc->Project(), f.Schema());
    c->Refresh();
    c->viewport()->render(&f.image);
  }
  CountShown(state);
}
BENCHMARK(BM_ShowAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_Repaint(benchmark::State& state) {
  if (!FullSchema(state)) return;
  Fixture& f = F();
  f.Middle();
  for (auto _ : state) f.Paint();
  CountShown(state);
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond);

void BM_PanStep(benchmark::State& state) {
  if (!FullSchema(state)) return;
  Fixture& f = F();
  f.Middle();
  int step = 16;
  for (auto _ : state) {
    QScrollBar* h = f.canvas->horizontalScrollBar();
    h->setValue(h->value() + step);
    step = -step;
    f.Paint();
  }
}
BENCHMARK(BM_PanStep)->Unit(benchmark::kMillisecond);

void BM_RepaintWholeSchemaInView(benchmark::State& state) {
  if (!FullSchema(state)) return;
  Fixture& f = F();
  f.canvas->ZoomToFit();
  for (auto _ : state) f.Paint();
  state.counters["zoom_pct"] = f.canvas->Zoom() * 100;
  f.canvas->SetZoom(1.0);
}
BENCHMARK(BM_RepaintWholeSchemaInView)->Unit(benchmark::kMillisecond);

// 200 bricks in the view's middle selected; the pointer on one of them.
QPoint Select200(Fixture& f) {
  f.Middle();
  mv::TslSchema& s = f.Schema();
  mv::DeselectAllBricks(s);
  const QPointF mid = f.canvas->ToCanvas(QPoint(800, 500));
  std::vector<std::pair<double, size_t>> near;
  for (size_t i = 0; i < s.Bricks.size(); ++i) {
    const double dx = s.Bricks[i].Left - mid.x(), dy = s.Bricks[i].Top - mid.y();
    near.push_back({dx * dx + dy * dy, i});
  }
  std::sort(near.begin(), near.end());
  for (size_t k = 0; k < 200; ++k) s.Bricks[near[k].second].Selected = true;
  const mv::TslBrick& b = s.Bricks[near[0].second];
  s.CurrentBrick = static_cast<int32_t>(near[0].second);
  return f.canvas->ToView(QPointF(b.Left + b.Width / 2.0, b.Top + 8));
}

void BM_DragStep200(benchmark::State& state) {
  if (!FullSchema(state)) return;
  Fixture& f = F();
  const QPoint at = Select200(f);
  QWidget* v = f.canvas->viewport();
  Send(v, QEvent::MouseButtonPress, at, Qt::LeftButton);
  int dx = 4;
  for (auto _ : state) {
    Send(v, QEvent::MouseMove, at + QPoint(dx, 0), Qt::LeftButton);
    dx = dx == 4 ? 0 : 4;
    f.Paint();
  }
  Send(v, QEvent::MouseButtonRelease, at, Qt::NoButton);
  f.doc->Undo().Clear();
}
BENCHMARK(BM_DragStep200)->Unit(benchmark::kMillisecond);

// Press, ten steps of 4 pixels with their repaints, release (the undo step).
void BM_WholeDrag200(benchmark::State& state) {
  if (!FullSchema(state)) return;
  Fixture& f = F();
  const QPoint at = Select200(f);
  QWidget* v = f.canvas->viewport();
  int dir = 1;
  QPoint pos = at;
  for (auto _ : state) {
    Send(v, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    for (int k = 1; k <= 10; ++k) {
      Send(v, QEvent::MouseMove, pos + QPoint(dir * 4 * k, 0), Qt::LeftButton);
      f.Paint();
    }
    pos += QPoint(dir * 40, 0);
    Send(v, QEvent::MouseButtonRelease, pos, Qt::NoButton);
    dir = -dir;
  }
  state.counters["undo_steps"] = static_cast<double>(f.doc->Undo().Count());
  f.doc->Undo().Clear();
}
BENCHMARK(BM_WholeDrag200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Fixture fixture;
  gFixture = &fixture;
  return mv::bench::Run(argc, argv);
}
