/*
 * A row of labels showing one block's address, order, type, name, communication thread and group
 * count. The constructor builds caption and value labels in a horizontal layout, Show fills the
 * values from a TBaseDevice or clears them, and an event filter on the thread and groups labels
 * turns mouse releases into signals.
 */
#include "HeaderStrip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "QtText.h"
#include "model/Groups.h"
#include "model/Project.h"
#include "text/Str.h"

namespace mv {

HeaderStrip::HeaderStrip(QWidget* parent) : QWidget(parent) {
  auto* hl = new QHBoxLayout(this);
  hl->setContentsMargins(4, 2, 4, 2);
  auto caption = [&](const QString& text) {
    auto* l = new QLabel(text, this);
    QFont f = l->font();
    // Captions are two points smaller but never below 6, so 9 becomes 7 and 7 becomes 6.
    f.setPointSize(std::max(6, f.pointSize() - 2));
    l->setFont(f);
    l->setStyleSheet("color: #555;");
    hl->addWidget(l);
  };
  auto value = [&](int minWidth) {
    auto* l = new QLabel(this);
    l->setMinimumWidth(minWidth);
    l->setFrameShape(QFrame::StyledPanel);
    hl->addWidget(l);
    return l;
  };
  caption(QStringLiteral("Адрес"));
  addr_ = value(40);
  caption(QStringLiteral("Порядок"));
  order_ = value(40);
  type_ = value(70);
  type_->setAlignment(Qt::AlignCenter);
  QFont bold = type_->font();
  bold.setBold(true);
  type_->setFont(bold);
  name_ = value(120);
  // The name label takes the spare width.
  hl->setStretchFactor(name_, 1);
  caption(QStringLiteral("Поток"));
  thread_ = value(50);
  thread_->setCursor(Qt::PointingHandCursor);
  caption(QStringLiteral("Группы"));
  groups_ = value(30);
  groups_->setCursor(Qt::PointingHandCursor);
  thread_->installEventFilter(this);
  groups_->installEventFilter(this);
}

void HeaderStrip::Show(const TProject& p, const TBaseDevice* d) {
  if (!d) {
    // Tooltips are cleared too, so the previous block's group names do not remain.
    for (QLabel* l : {addr_, order_, type_, name_, thread_, groups_}) {
      l->clear();
      l->setToolTip(QString());
    }
    return;
  }
  addr_->setText(Q(Hex4(d->Addr)));
  order_->setText(Q(Hex4(d->Order)));
  type_->setText(Q(d->DevType));
  name_->setText(Q(d->Name));
  // Thread 0 shows as "основной" in a small proportional font; any other thread shows its number
  // in bold monospace.
  if (d->ComThread) {
    thread_->setText(QString::number(d->ComThread));
    thread_->setFont(QFont("DejaVu Sans Mono", 8, QFont::Bold));
  } else {
    thread_->setText(QStringLiteral("основной"));
    thread_->setFont(QFont("DejaVu Sans", 7));
  }
  auto groups = GroupsContaining(p, *d);
  groups_->setText(QString::number(groups.size()));
  QStringList names;
  for (int32_t g : groups)
    if (const TFilterRec* r = p.Groups.Find(g)) names << Q(r->Name);
  groups_->setToolTip(names.join('\n'));
}

QString HeaderStrip::Text() const {
  return addr_->text() + "|" + order_->text() + "|" + type_->text() + "|" + name_->text() + "|" + thread_->text() + "|" +
         groups_->text();
}

bool HeaderStrip::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease) {
    if (o == thread_) emit threadClicked();
    if (o == groups_) emit groupsClicked();
  }
  // The base filter's result is returned, so the release is not consumed here and the label still
  // receives it.
  return QWidget::eventFilter(o, e);
}

}  // namespace mv
