#pragma once
// Qt's own texts (Yes/No/Cancel, OK, the file dialogs) in Russian, whatever
// the system's locale: the windows are Russian throughout.
class QCoreApplication;

namespace mv {

void InstallQtTranslations(QCoreApplication& app);

}  // namespace mv
