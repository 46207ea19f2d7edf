/*
 * Implements the debug menu's dialogs. The COM dialog loads the link's stored port and period,
 * checks them on "Ок" and writes them back; on any failure it shows an error and stays open. The
 * TCP dialog keeps one data client per protocol, made and loaded from the config section the first
 * time that protocol is chosen, so switching protocols or coming back from the protocol's own
 * dialog keeps the edits. "Тест" runs on a copy of the current client in a BackgroundJob, and "Ок"
 * saves only the chosen client and the protocol number. The report dialog only shows text.
 */
#include "DebugDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "ClientDialogs.h"
#include "OnlineWidgets.h"
#include "Prompts.h"
#include "QtText.h"
#include "Widgets.h"
#include "online/DataClients.h"
#include "online/DebugProtocol.h"
#include "online/DebugValues.h"
#include "platform/Ini.h"
#include "platform/Serial.h"
#include "text/Str.h"

namespace mv {

namespace {

// Prefix of the save-failure message; the config file's path is appended after it.
const char kWriteError[] = "Ошибка записи в файл данных:\r\n";

// Text for the platform's debug speed code; any code not listed shows as 57600.
QString SpeedText(int code) {
  switch (code) {
    case kSpeed9600: return QStringLiteral("9600");
    case kSpeed38400: return QStringLiteral("38400");
    case kSpeed115200: return QStringLiteral("115200");
    default: return QStringLiteral("57600");
  }
}

}  // namespace

// Examples: "/dev/ttyUSB0" is returned as typed, " com 12 " gives "12", "007" gives "7". "COM 0",
// "COM 300" and "COM3A" give nothing. Only a leading '/' marks a path.
std::optional<std::string> ParseDebugPort(const QString& text) {
  QString t = text.trimmed();
  if (t.startsWith('/')) return S(t);
  static const QRegularExpression com(QStringLiteral("^(?:COM\\s*)?(\\d{1,3})$"),
                                      QRegularExpression::CaseInsensitiveOption);
  auto m = com.match(t);
  if (!m.hasMatch()) return std::nullopt;
  int n = m.captured(1).toInt();
  if (n < 1 || n > 255) return std::nullopt;
  return std::to_string(n);
}

// ---------------------------------------------------------------- COM

TCOMConnectionSetParamsForm::TCOMConnectionSetParamsForm(const ProgramFolder& home, const TProject& project,
                                                         QWidget* parent)
    : QDialog(parent), home_(home), project_(project) {
  setWindowTitle(QStringLiteral("Параметры подключения через COM-порт"));
  const DebugComSettings s = LoadDebugComSettings(home, project);
  port_ = new QComboBox;
  port_->setObjectName("port");
  port_->setEditable(true);  // any port 1-255 or a device path
  // Only COM 1 to 8 are listed; other ports are typed into the editable box.
  for (int i = 1; i <= 8; ++i) port_->addItem(QStringLiteral("COM %1").arg(i));
  auto n = ParseInt(s.port);
  // A stored number shows as "COM n", and a stored path shows unchanged.
  port_->setCurrentText(n ? QStringLiteral("COM %1").arg(*n) : Q(s.port));
  port_->setMinimumWidth(180);
  port_->setToolTip(QStringLiteral("Номер порта от 1 до 255 или путь к устройству (/dev/ttyUSB0)"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("COM-порт"), port_);
  // The line the link opens: the project's platform chooses it.
  AddFixed(form, QStringLiteral("Скорость:"), SpeedText(DebugSpeedCode(project)));
  AddFixed(form, QStringLiteral("Битов-данных:"), QStringLiteral("8"));
  AddFixed(form, QStringLiteral("Четность:"), QStringLiteral("нет"));
  AddFixed(form, QStringLiteral("Стоп-битов:"), QStringLiteral("1"));
  period_ = AddField(form, QStringLiteral("Период опроса, мс:"), "period", QString::number(s.periodMs));

  auto* buttons = new QDialogButtonBox;
  auto* ok = buttons->addButton(QStringLiteral("Ок"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addWidget(buttons);
}

void TCOMConnectionSetParamsForm::accept() {
  // The dialog stays open when Apply fails; Apply has already shown the reason.
  if (Apply()) QDialog::accept();
}

bool TCOMConnectionSetParamsForm::Apply() {
  DebugComSettings s;
  auto port = ParseDebugPort(port_->currentText());
  auto period = ParseInt(Trim(S(period_->text())));
  if (!port) {
    CurrentPrompts().error(this, QStringLiteral("COM-порт: номер от 1 до 255 или путь к устройству"));
    return false;
  }
  // The period must be 1 to 3600000 ms (one hour), so "0", "-5" and "4000000" are rejected. The
  // port is checked first, so only its error shows when both are wrong.
  if (!period || *period < 1 || *period > 3600000) {
    CurrentPrompts().error(this, QStringLiteral("Период опроса: целое число миллисекунд больше 0"));
    return false;
  }
  s.port = *port;
  s.periodMs = *period;
  // Nothing is stored unless both fields passed.
  if (!SaveDebugComSettings(home_, project_, s)) {
    CurrentPrompts().error(this, QString::fromUtf8(kWriteError) + Q(home_.ConfigPath()));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- TCP

TDataClientConnectionPropForm::TDataClientConnectionPropForm(const ProgramFolder& home, std::string section,
                                                             QWidget* parent)
    : QDialog(parent), home_(home), section_(std::move(section)) {
  setWindowTitle(QStringLiteral("Настройка TCP-подключения"));
  auto* group = new QGroupBox(QStringLiteral("Протокол"));
  auto* gl = new QVBoxLayout(group);
  const char* names[2] = {"MvSvrTcp", "JTBusTcp"};
  // The loop index is passed to SelectProtocol as the protocol code, and radios_ is indexed by
  // protocol_, so this order is the order of the codes.
  for (int i = 0; i < 2; ++i) {
    radios_[i] = new QRadioButton(QString::fromLatin1(names[i]));
    radios_[i]->setObjectName(names[i]);
    gl->addWidget(radios_[i]);
    connect(radios_[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) SelectProtocol(i);
    });
  }
  auto* form = new QFormLayout;
  address_ = AddField(form, QStringLiteral("Адрес сервера"), "address");
  filter_ = AddField(form, QStringLiteral("Фильтр"), "filter");
  // Both fields are read-only; they change only through "Настроить" and are refreshed by
  // ShowClient.
  address_->setReadOnly(true);
  filter_->setReadOnly(true);
  address_->setMinimumWidth(240);

  auto* buttons = new QDialogButtonBox;
  configure_ = buttons->addButton(QStringLiteral("Настроить"), QDialogButtonBox::ActionRole);
  test_button_ = buttons->addButton(QStringLiteral("Тест"), QDialogButtonBox::ActionRole);
  ok_ = buttons->addButton(QStringLiteral("Ок"), QDialogButtonBox::AcceptRole);
  ok_->setDefault(true);
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  configure_->setObjectName("configure");
  test_button_->setObjectName("test");
  connect(configure_, &QPushButton::clicked, this, &TDataClientConnectionPropForm::Configure);
  connect(test_button_, &QPushButton::clicked, this, &TDataClientConnectionPropForm::Test);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(group);
  top->addLayout(form, 1);
  auto* l = new QVBoxLayout(this);
  l->addLayout(top);
  l->addWidget(buttons);

  // Read once here: coming back from the protocol's own dialog keeps the edits.
  const int stored = home_.Config().ReadInteger(section_, "DataClientProtocol", kProtocolMvsvr);
  // Any stored value other than kProtocolJtbus falls back to kProtocolMvsvr.
  protocol_ = stored == kProtocolJtbus ? kProtocolJtbus : kProtocolMvsvr;
  radios_[protocol_]->setChecked(true);
  // Calling this after the toggled handler has no further effect: the client is made only when
  // missing, and ShowClient only rewrites the fields.
  SelectProtocol(protocol_);
}

// Dropping the test keeps its outcome callback, which captures this, from running after the dialog
// is gone.
TDataClientConnectionPropForm::~TDataClientConnectionPropForm() { test_.Drop(); }

void TDataClientConnectionPropForm::SelectProtocol(int protocol) {
  // Clamps the argument, so an unknown code selects MvSvrTcp.
  protocol_ = protocol == kProtocolJtbus ? kProtocolJtbus : kProtocolMvsvr;
  // When called directly, this checks the matching radio. The toggled signal then re-enters with
  // the same protocol, and that inner call does the work.
  if (!radios_[protocol_]->isChecked()) radios_[protocol_]->setChecked(true);
  // Each protocol's client is made and loaded once per dialog, so its edits survive switching back
  // and forth.
  if (!clients_[protocol_]) {
    clients_[protocol_] = NewDataClient(protocol_);
    clients_[protocol_]->LoadSettingsFrom(home_, section_);
  }
  ShowClient();
}

void TDataClientConnectionPropForm::ShowClient() {
  const TDataClient& c = *clients_[protocol_];
  address_->setText(Q(c.ServerHost()) + ":" + QString::number(c.ServerPort()));
  filter_->setText(Q(c.TagFilter()));
}

void TDataClientConnectionPropForm::Configure() {
  // The result is ignored: the fields are refreshed whether the protocol's dialog was accepted or
  // not.
  EditClientSettings(Client(), this);
  ShowClient();
}

void TDataClientConnectionPropForm::EnableButtons(bool on) {
  // The radios are disabled too, so the protocol cannot change under a running test. "Отмена"
  // stays enabled so a test can be abandoned.
  for (QWidget* w : {static_cast<QWidget*>(configure_), static_cast<QWidget*>(test_button_),
                     static_cast<QWidget*>(ok_), static_cast<QWidget*>(radios_[0]), static_cast<QWidget*>(radios_[1])})
    w->setEnabled(on);
}

void TDataClientConnectionPropForm::Test() {
  if (Testing()) return;
  // The worker tests a copy, so the client being edited is never touched off the GUI thread. A
  // shared_ptr lets the copied lambda own it.
  std::shared_ptr<TDataClient> probe = CopyOfClient(Client());
  EnableButtons(false);
  setCursor(Qt::BusyCursor);
  test_.Start<ConnectionTest>([probe] { return TestConnection(*probe); },
                              [this](ConnectionTest r) {
                                EnableButtons(true);
                                unsetCursor();
                                switch (r) {
                                  case ConnectionTest::Connected:
                                    CurrentPrompts().info(this, QStringLiteral("Тест подключения выполнен успешно!"));
                                    break;
                                  case ConnectionTest::NotTested:
                                    CurrentPrompts().info(
                                        this, QStringLiteral("Включена эмуляция: подключение не проверялось."));
                                    break;
                                  case ConnectionTest::Failed:
                                    CurrentPrompts().error(this, QStringLiteral("Подключения не выполнено"));
                                    break;
                                }
                              });
}

void TDataClientConnectionPropForm::accept() {
  // accept can also be reached without the button, so a running test is checked here as well.
  if (!Testing() && Apply()) QDialog::accept();
}

bool TDataClientConnectionPropForm::Apply() {
  // Works on a copy of home_. Only the chosen protocol's client is written; edits made to the
  // other one are not saved.
  ProgramFolder folder = home_;
  folder.UpdateConfig([&](IniFile& ini) {
    Client().SaveSettings(ini, section_);
    ini.WriteInteger(section_, "DataClientProtocol", protocol_);
  });
  if (!folder.SaveConfig()) {
    CurrentPrompts().error(this, QString::fromUtf8(kWriteError) + Q(folder.ConfigPath()));
    return false;
  }
  return true;
}

void TDataClientConnectionPropForm::reject() {
  test_.Drop();  // the test's connection is closed before the dialog goes
  QDialog::reject();
}

// ---------------------------------------------------------------- report

TGetChangeDialogForm::TGetChangeDialogForm(const QString& text, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(TakeValuesCaption()));
  text_ = new QPlainTextEdit(text);
  text_->setReadOnly(true);
  // No wrapping and a fixed-width font keep the report's columns aligned.
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* buttons = new QDialogButtonBox;
  auto* ok = buttons->addButton(QStringLiteral("Ок"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* l = new QVBoxLayout(this);
  l->addWidget(text_);
  l->addWidget(buttons);
  resize(760, 420);
}

}  // namespace mv
