#pragma once
// Starting another program beside this one: the file itself, detached, in its
// own folder, without a shell and without arguments, so nothing in its path
// can change what runs.
#include <filesystem>
#include <string>

namespace velodoc::ui {

// False, with the reason, when the program did not start.
bool StartProgramDetached(const std::filesystem::path& program, std::string& why);

// A text setting of this program's tools (QSettings organisation and
// application as given); empty when unset.
std::string ReadToolSetting(const char* organisation, const char* application, const char* key);

}  // namespace velodoc::ui
