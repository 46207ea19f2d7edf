#pragma once
// The trend window: chosen outputs plotted against time at the refresh
// period of the online values, switches as step lines, the last N minutes
// on the time axis, a pause that freezes the picture while the samples go
// on, and the samples exported as CSV.
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QListWidget;
class QPushButton;
class QSpinBox;
class QValueAxis;

namespace mv {

class LiveValues;

class TTrendForm : public QWidget {
  Q_OBJECT
 public:
  // The value of a component as a number, nothing when it has none.
  using SampleFn = std::function<std::optional<double>(uint16_t addr, size_t comp)>;
  TTrendForm(LiveValues& live, SampleFn sample, QWidget* parent = nullptr);
  ~TTrendForm() override;

  // A component already plotted is not added twice.
  void AddSeries(uint16_t addr, size_t comp, const QString& name, bool step);
  void RemoveSeries(int index);
  // Every series and sample goes (another project).
  void Clear();
  int SeriesCount() const { return static_cast<int>(series_.size()); }
  QString SeriesName(int i) const;

  void SetMinutes(int minutes);
  int Minutes() const;
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }

  // One sample of every series at the time given (ms since the epoch); the
  // refresh of the online values takes one at the present time.
  void TakeSample(qint64 msecs);
  int SampleCount() const { return static_cast<int>(times_.size()); }
  // The points drawn for a series (x ms since the epoch).
  QList<QPointF> Points(int series) const;

  // Time and one column per series; values with a point, nothing where a
  // value was missing. Windows-1251 with CR LF, as the other files.
  QByteArray Csv() const;
  bool ExportCsv(const QString& file) const;

 signals:
  void visibilityChanged(bool visible);

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  struct Series {
    uint16_t addr = 0;
    size_t comp = 0;
    QString name;
    bool step = false;
    std::deque<std::optional<double>> values;  // one per time
    QLineSeries* line = nullptr;
  };
  // The chart anew from the samples of the time shown.
  void Redraw();
  void UpdateAxes(qint64 now, double lo, double hi);
  void ExportAsked();

  LiveValues& live_;
  SampleFn sample_;
  std::deque<qint64> times_;
  std::vector<Series> series_;
  bool paused_ = false;
  qint64 last_ = 0;
  QChart* chart_;
  QChartView* view_;
  QDateTimeAxis* timeAxis_;
  QValueAxis* valueAxis_;
  QListWidget* list_;
  QSpinBox* minutes_;
  QPushButton* pause_;
};

}  // namespace mv
