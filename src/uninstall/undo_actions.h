// Undoing one recorded line of each section of Uninstall.ini. Every action
// takes the line as the setup wrote it, does nothing when the change is gone
// already, and logs what it could not undo.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "uninstall/uninstall_state.h"

namespace kw::uninstall {

// Sections the uninstaller reads, commands included.
const std::vector<const char*>& RecordedSections();

// undo_system_items.cpp
void UndoWallpaper(UninstallState& state, const std::string& line);
void UndoScreenSaver(UninstallState& state, const std::string& line);
void UndoTypeLibrary(UninstallState& state, const std::string& line);
void UndoComServer(UninstallState& state, const std::string& line);
void UndoFont(UninstallState& state, const std::string& line);
void UndoEnvironment(UninstallState& state, const std::string& line);

// undo_registry.cpp
void UndoIniValue(UninstallState& state, const std::string& line);
void UndoRegistryValue(UninstallState& state, const std::string& line);
void UndoRegistryKey(UninstallState& state, const std::string& line);

// undo_files.cpp
void UndoFile(UninstallState& state, const std::string& line);
// Removes the recorded folders that are empty, deepest first.
void RemoveFolders(UninstallState& state, const std::vector<std::string>& lines);

// uninstall_run.cpp: one [ExecBeforeUninstall] or [ExecAfterUninstall] line.
void RunRecordedCommand(UninstallState& state, const std::string& line);

// Every section in the order the changes are undone: the last kind of change
// the setup made comes first, the folders that held everything come last.
void UndoEverything(UninstallState& state);

}  // namespace kw::uninstall
