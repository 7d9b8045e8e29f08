#pragma once
// The program's levelled text logger: one process-wide instance; each line is
// "[time date] LEVEL - message", written to standard output and, once opened,
// to "log.txt".
#include <cstdarg>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>

namespace velodoc {

enum LogLevel : int { kLogFatal = 0, kLogError = 1, kLogWarn = 2, kLogInfo = 3, kLogDebug = 4 };

// Gates LogError, LogWarning and the opening of the log file; 0 at start and
// nothing sets it.
extern int g_bDebugLog;

class CLogger {
 public:
  static CLogger& Instance();

  bool LogLine(int level, const char* format, va_list args);
  bool WriteLine(int level, const std::string& message);
  void Output(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Opens "log.txt" (emptied) when g_bDebugLog is on and no file is open.
  void OpenLogFile(const std::string& fileName = "log.txt");

  int Threshold() const { return m_nThreshold; }
  void SetThreshold(int level) { m_nThreshold = level; }

  // Tests redirect the console stream.
  void SetConsole(std::ostream* out) { m_console = out; }

  CLogger(const CLogger&) = delete;
  CLogger& operator=(const CLogger&) = delete;

 private:
  CLogger() = default;
  ~CLogger();

  int m_nThreshold = kLogInfo;
  bool m_bFileOpen = false;
  std::string m_strFileName;
  std::ofstream m_file;
  std::ostream* m_console = nullptr;  // null: std::cout
  std::mutex m_lock;                  // keeps lines of two threads apart
};

const char* LogLevelName(int level);

bool LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool LogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Diagnostic lines (the original's debugger output).
bool LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace velodoc
