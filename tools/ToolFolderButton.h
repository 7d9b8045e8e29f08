#pragma once
// The tool windows' folder buttons: the folder chooser (platform/ui) with its
// title; a confirmed folder replaces the stored folder and shows in the
// button's read-only edit, a cancelled choice changes nothing.
#include <QLineEdit>
#include <string>

#include "core/Files.h"
#include "platform/ui/UiServices.h"

namespace velodoc {

inline constexpr char kChooseSourceTitle[] = "请选择目录";
inline constexpr char kChooseTargetTitle[] = "请选择要保存的目录";

// A read-only, right-aligned folder edit.
inline QLineEdit* FolderEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

inline bool ChooseToolFolder(QWidget* owner, const char* title, std::string& stored, QLineEdit* edit) {
  std::filesystem::path chosen;
  if (!ui::ChooseFolder(owner, title, {}, chosen) || chosen.empty()) return false;
  stored = PathToUtf8(chosen);
  edit->setText(QString::fromStdString(stored));
  return true;
}

}  // namespace velodoc
