/*
 * Turns printf-style calls into timestamped lines on the console and in an optional file. The Log
 * functions start the argument list and pass it to LogLine, which formats the message. WriteLine
 * then drops it or adds time and level, and Output writes the result under the lock.
 */
#include "core/Logger.h"

#include <locale.h>

#include <cstdio>
#include <ctime>
#include <iostream>

namespace velodoc {

int g_bDebugLog = 0;

namespace {
constexpr size_t kLineBuffer = 512;  // longer results are cut to 511 bytes
}

CLogger& CLogger::Instance() {
  static CLogger instance;
  return instance;
}

CLogger::~CLogger() {
  if (m_bFileOpen) {
    // The closing line has to go out while the file is still open.
    WriteLine(kLogInfo, "LOG FINALISED");
    m_file.close();
  }
}

const char* LogLevelName(int level) {
  switch (level) {
    case kLogFatal: return "FATAL";
    case kLogError: return "ERROR";
    case kLogWarn: return "WARN ";
    case kLogInfo: return "INFO ";
    case kLogDebug: return "DEBUG";
    default: return "UNKWN";
  }
}

bool CLogger::LogLine(int level, const char* format, va_list args) {
  char buf[kLineBuffer];
  std::vsnprintf(buf, sizeof buf, format, args);
  return WriteLine(level, std::string(buf));
}

bool CLogger::WriteLine(int level, const std::string& message) {
  // Lower numbers are more severe: at the default threshold 3, kLogDebug (4) is dropped.
  if (level > m_nThreshold) return false;
  // The C locale gives "HH:MM:SS MM/DD/YY", 17 characters and the terminator, which fits.
  char when[21] = {};
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library's default locale, whatever the application set.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  if (cLocale)
    strftime_l(when, sizeof when, "%X %x", &local, cLocale);
  else
    std::strftime(when, sizeof when, "%X %x", &local);
  Output("[%s] %s - %s", when, LogLevelName(level), message.c_str());
  return true;
}

void CLogger::Output(const char* format, ...) {
  char buf[kLineBuffer];
  va_list args;
  va_start(args, format);
  // The prefix shares this buffer: with a 17-character time it takes 28 bytes, leaving 483 of the
  // 511 for the message.
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // One lock covers both writes, so console and file get the lines in the same order.
  std::lock_guard<std::mutex> hold(m_lock);
  std::ostream& console = m_console ? *m_console : std::cout;
  console << buf << '\n' << std::flush;
  if (m_bFileOpen) m_file << buf << '\n' << std::flush;
}

void CLogger::OpenLogFile(const std::string& fileName) {
  // A second call while a file is open keeps the first file and ignores the new name.
  if (!g_bDebugLog || m_bFileOpen) return;
  m_strFileName = fileName;
  m_file.open(m_strFileName, std::ios::out | std::ios::trunc);
  m_bFileOpen = m_file.is_open();
  if (m_bFileOpen) WriteLine(kLogInfo, "LOG INITIALISED");
}

// A macro because va_start must run inside the variadic function itself; it relies on a parameter
// named format and ends in the caller's return.
#define VELODOC_LOG_AT(level)                                      \
  va_list args;                                                    \
  va_start(args, format);                                          \
  bool written = CLogger::Instance().LogLine(level, format, args); \
  va_end(args);                                                    \
  return written

bool LogError(const char* format, ...) {
  if (!g_bDebugLog) return false;
  VELODOC_LOG_AT(kLogError);
}
bool LogWarning(const char* format, ...) {
  if (!g_bDebugLog) return false;
  VELODOC_LOG_AT(kLogWarn);
}
bool LogInfo(const char* format, ...) {
  VELODOC_LOG_AT(kLogInfo);
}
bool LogDebug(const char* format, ...) {
  VELODOC_LOG_AT(kLogDebug);
}

#undef VELODOC_LOG_AT

}  // namespace velodoc
