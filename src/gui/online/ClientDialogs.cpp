/*
 * Helpers and property dialogs for two kinds of data client. TestConnection checks that a client
 * can connect. CopyOfClient clones a client through a round trip of its settings.
 * EditClientSettings picks the dialog by the client's dynamic type. The tag-bus dialog applies its
 * fields on "Ок" and tests with a separate client on a BackgroundJob. The mvsvr dialog validates
 * all its numbers first and keeps the dialog open with a message on the first bad one.
 */
#include "ClientDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "OnlineWidgets.h"
#include "Prompts.h"
#include "QtText.h"
#include "Widgets.h"
#include "online/DataClientJtbustcp.h"
#include "online/DataClients.h"
#include "online/MvTcpClient.h"
#include "platform/Ini.h"
#include "text/Str.h"

namespace mv {

namespace {

// A decimal number within the bounds, or nothing.
std::optional<int> Number(const QLineEdit* e, int lo, int hi) {
  // The text is trimmed, parsed, then checked against inclusive bounds. For example, " 502 " with
  // 0..65535 gives 502, while "70000" or "abc" gives nothing.
  auto v = ParseInt(Trim(S(e->text())));
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return *v;
}

void Paint(QLabel* l, const QString& text, const char* back, const char* fore) {
  l->setText(text);
  // Background and text colour come from a style sheet, with 2 px of padding.
  l->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; padding: 2px; }").arg(back, fore));
}

}  // namespace

// ---------------------------------------------------------------- the test

ConnectionTest TestConnection(TDataClient& client) {
  if (auto* mv = dynamic_cast<TDataClientMvsvrtcp*>(&client)) {
    TTcpPortHolder& h = mv->Client().Holder();
    // An emulating holder "opens" without a connection: nothing would be tested.
    if (h.EmmulateMode || mv->Client().Module().Emmu) return ConnectionTest::NotTested;
    // The test result is whether the exclusive open succeeded; the port is closed again either
    // way.
    bool ok = h.OpenExclusive();
    h.CloseExclusive();
    return ok ? ConnectionTest::Connected : ConnectionTest::Failed;
  }
  // Other clients are started, checked for being online, and then stopped, so the client is
  // stopped after the test.
  client.Start();
  bool ok = !client.Offline();
  client.Stop();
  return ok ? ConnectionTest::Connected : ConnectionTest::Failed;
}

std::unique_ptr<TDataClient> CopyOfClient(const TDataClient& client) {
  IniFile ini;
  // A fresh IniFile with the section "copy" carries the settings. The copy is a new client of the
  // same protocol that holds only what SaveSettings writes.
  client.SaveSettings(ini, "copy");
  auto copy = NewDataClient(client.ProtocolId());
  copy->LoadSettings(ini, "copy");
  return copy;
}

bool EditClientSettings(TDataClient& client, QWidget* parent) {
  if (auto* jt = dynamic_cast<TDataClientJtbustcp*>(&client)) {
    TJtbustcpClientPropForm f(jt->Client(), parent);
    // True only when the dialog is accepted. A client of any other type gets no dialog and false.
    return f.exec() == QDialog::Accepted;
  }
  if (auto* mv = dynamic_cast<TDataClientMvsvrtcp*>(&client)) {
    TmvTcpClientPropForm f(mv->Client(), parent);
    return f.exec() == QDialog::Accepted;
  }
  return false;
}

// ---------------------------------------------------------------- tag bus

TJtbustcpClientPropForm::TJtbustcpClientPropForm(TJtbustcpClient& client, QWidget* parent)
    : QDialog(parent), client_(client) {
  setWindowTitle(QStringLiteral("Параметры JtBusTcp клиента"));
  auto* form = new QFormLayout;
  // Each field starts from the client's current value; nothing changes until accept calls Apply.
  host_ = AddField(form, QStringLiteral("Сервер"), "host", Q(client.host));
  port_ = AddField(form, QStringLiteral("Порт"), "port", QString::number(client.port));
  timeout_ = AddField(form, QStringLiteral("Тайм-аут (мс)"), "timeout", QString::number(client.timeout));
  filter_ = AddField(form, QStringLiteral("Фильтр тегов (regex)"), "filter", Q(client.filter));
  descr_ = AddField(form, QStringLiteral("Имя клиента"), "descr", Q(client.clientDescr));
  period_ = AddField(form, QStringLiteral("Период обновления (ms)"), "period", QString::number(client.period.load()));
  filter_->setMinimumWidth(260);
  total_ = new QLabel;
  total_->setObjectName("total");
  total_->setAlignment(Qt::AlignCenter);
  total_->setMinimumWidth(120);
  total_->setFrameShape(QFrame::Panel);
  total_->setFrameShadow(QFrame::Sunken);
  // Shows the number of tags the last test found, or "Ошибка".
  form->addRow(QStringLiteral("Total tags"), total_);

  auto* buttons = OkCancelButtons(this);
  testButton_ = buttons->addButton(QStringLiteral("Тест"), QDialogButtonBox::ActionRole);
  testButton_->setObjectName("test");
  connect(testButton_, &QPushButton::clicked, this, &TJtbustcpClientPropForm::Test);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addWidget(buttons);
}

void TJtbustcpClientPropForm::Apply() {
  client_.host = S(host_->text().trimmed());
  client_.filter = S(filter_->text());
  client_.clientDescr = S(descr_->text());
  // Text fields are copied unconditionally. A number that fails to parse or lies outside its
  // bounds leaves the old value without any message; for example, port "abc" keeps client_.port.
  if (auto v = Number(port_, 0, 65535)) client_.port = static_cast<uint16_t>(*v);
  if (auto v = Number(timeout_, 0, 3600000)) client_.timeout = *v;
  if (auto v = Number(period_, 0, 3600000)) client_.period = *v;
}

void TJtbustcpClientPropForm::Test() {
  if (Testing()) return;
  // A client of its own: the one being edited keeps its settings until "Ок".
  auto probe = std::make_shared<TJtbustcpClient>();
  probe->host = S(host_->text().trimmed());
  probe->filter = S(filter_->text());
  probe->clientDescr = S(descr_->text());
  // An invalid field falls back to the edited client's value, so the test still runs.
  probe->port = static_cast<uint16_t>(Number(port_, 0, 65535).value_or(client_.port));
  probe->timeout = Number(timeout_, 0, 3600000).value_or(client_.timeout);
  probe->period = Number(period_, 0, 3600000).value_or(client_.period.load());
  testButton_->setEnabled(false);
  total_->setText(QStringLiteral("..."));
  total_->setStyleSheet({});
  test_.Start<int>(
      [probe] {
        // -1 marks a failed connect. Disconnect is called whether or not the connect succeeded.
        // The shared probe is captured by the job, so it lives until the job ends.
        int n = probe->Connect() ? probe->Tags().Count() : -1;
        probe->Disconnect();
        return n;
      },
      [this](int n) {
        // Runs on the dialog's thread once the job ends, unless Drop discarded the result.
        testButton_->setEnabled(true);
        if (n >= 0)
          Paint(total_, QString::number(n), "lime", "black");
        else
          Paint(total_, QStringLiteral("Ошибка"), "red", "white");
      });
}

void TJtbustcpClientPropForm::accept() {
  // Drop waits for the test thread and discards its result, so the done handler never runs on a
  // dialog that has closed.
  test_.Drop();
  Apply();
  QDialog::accept();
}

void TJtbustcpClientPropForm::reject() {
  // The test's client is closed before the dialog goes.
  test_.Drop();
  QDialog::reject();
}

// ---------------------------------------------------------------- mvsvr

TmvTcpClientPropForm::TmvTcpClientPropForm(TmvTcpClient& client, QWidget* parent) : QDialog(parent), client_(client) {
  setWindowTitle(QStringLiteral("Настройка MvSvrTcp клиента"));
  // The connection fields come from the port holder, and the request fields from the import
  // module.
  const TTcpPortHolder& h = client.Holder();
  const TTcpImportClientModule& m = client.Module();

  auto* link = new QGroupBox(QStringLiteral("Параметры подключения"));
  auto* lf = new QFormLayout(link);
  host_ = AddField(lf, QStringLiteral("Адрес сервера"), "host", Q(h.Host));
  port_ = AddField(lf, QStringLiteral("Порт"), "port", QString::number(h.Port));
  reconnect_ = AddField(lf, QStringLiteral("Время переподключения, с"), "reconnect", QString::number(h.TimeReconnect));
  period_ = AddField(lf, QStringLiteral("Период обновления, мс"), "period", QString::number(h.Period.load()));
  retries_ = AddField(lf, QStringLiteral("Макс. кол-во перезапросов"), "retries", QString::number(m.Retr));
  // Eight characters match the upper bound 99999999 that Apply accepts.
  retries_->setMaxLength(8);
  enable_ = new QCheckBox(QStringLiteral("Включен"));
  emulation_ = new QCheckBox(QStringLiteral("Эммуляция"));
  readOnly_ = new QCheckBox(QStringLiteral("Только чтение"));
  enable_->setObjectName("enable");
  emulation_->setObjectName("emulation");
  readOnly_->setObjectName("readOnly");
  enable_->setChecked(h.Enable);
  emulation_->setChecked(h.EmmulateMode);
  readOnly_->setChecked(m.ReadOnly);
  lf->addRow(enable_);
  lf->addRow(emulation_);
  lf->addRow(readOnly_);

  auto* query = new QGroupBox(QStringLiteral("Параметры запроса данных"));
  auto* qf = new QFormLayout(query);
  filter_ = AddField(qf, QStringLiteral("Фильтр тегов"), "filter", Q(m.TagFilterStr));
  filter_->setMaxLength(64);
  filter_->setMinimumWidth(220);
  // The module's name is kept in the settings but not offered.
  module_ = new QLineEdit(Q(m.Name), this);
  module_->setObjectName("module");
  module_->hide();

  auto* buttons = OkCancelButtons(this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* l = new QVBoxLayout(this);
  l->addWidget(link);
  l->addWidget(query);
  l->addWidget(buttons);
}

void TmvTcpClientPropForm::accept() {
  QString message;
  // On failure the dialog stays open and shows the first failing check's message.
  if (Apply(message))
    QDialog::accept();
  else
    CurrentPrompts().error(this, message);
}

bool TmvTcpClientPropForm::Apply(QString& message) {
  auto port = Number(port_, 1, 65535);
  auto reconnect = Number(reconnect_, 0, 86400);
  auto period = Number(period_, 1, 3600000);
  auto retries = Number(retries_, 1, 99999999);
  // All four numbers are checked before anything is written, so a bad field leaves the client
  // untouched. The first failure, in this order, is the one reported.
  const std::pair<bool, QString> checks[] = {
      {port.has_value(), QStringLiteral("Порт: число от 1 до 65535")},
      {reconnect.has_value(), QStringLiteral("Время переподключения: число секунд")},
      {period.has_value(), QStringLiteral("Период обновления: число миллисекунд больше 0")},
      {retries.has_value(), QStringLiteral("Макс. кол-во перезапросов: число больше 0")},
  };
  for (const auto& [ok, text] : checks)
    if (!ok) {
      message = text;
      return false;
    }
  TTcpPortHolder& h = client_.Holder();
  TTcpImportClientModule& m = client_.Module();
  h.Host = S(host_->text().trimmed());
  h.Port = *port;
  h.TimeReconnect = *reconnect;
  h.Period = *period;
  m.Retr = *retries;
  m.TagFilterStr = S(filter_->text());
  // The hidden module name is written back in upper case.
  m.Name = UpperText(S(module_->text()));
  // Enable and emulation go to both the holder and the module as 1 or 0, so the two stay equal.
  h.Enable = m.Enable = enable_->isChecked() ? 1 : 0;
  h.EmmulateMode = m.Emmu = emulation_->isChecked() ? 1 : 0;
  m.ReadOnly = readOnly_->isChecked() ? 1 : 0;
  return true;
}

}  // namespace mv
