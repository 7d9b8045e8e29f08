/*
 * Launches a program that keeps running on its own, and reads single text settings, converting
 * between standard C++ strings and paths and Qt's.
 */
#include "platform/ui/DetachedProgram.h"

#include <QProcess>
#include <QSettings>
#include <QString>

namespace velodoc::ui {

namespace {

QString Q(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return QString::fromUtf8(reinterpret_cast<const char*>(u.data()), static_cast<qsizetype>(u.size()));
}

}  // namespace

bool StartProgramDetached(const std::filesystem::path& program, std::string& why) {
  QProcess process;
  process.setProgram(Q(program));
  process.setArguments({});
  process.setWorkingDirectory(Q(program.parent_path()));
  // With the null device as standard input the program reads end of file instead of sharing this
  // process's input.
  process.setStandardInputFile(QProcess::nullDevice());
  if (process.startDetached()) return true;
  // Written only on failure; after a true result `why` still holds what it held before.
  why = process.errorString().toStdString();
  return false;
}

std::string ReadToolSetting(const char* organisation, const char* application, const char* key) {
  const QSettings settings(QString::fromUtf8(organisation), QString::fromUtf8(application));
  return settings.value(QString::fromUtf8(key)).toString().toStdString();
}

}  // namespace velodoc::ui
