// Writing files the user picked in a save dialog, and nothing else. Paths come
// from the page and are never trusted: a write goes only to the folder and name
// recorded at the pick, checked again against the disk at the moment of writing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "webshell/services.h"

namespace zuvo::fs {

// What the scope records for a path the dialog answered; a sentence when its
// folder cannot be found.
struct PickResult {
  std::optional<webshell::PickedFile> file;
  std::string sentence;
};
PickResult resolve_pick(const std::filesystem::path& picked);

// Replaces the picked file's content atomically (a temporary beside it, then a
// rename), keeping an existing file's permissions. Answers an empty text on
// success, else the sentence for the page.
std::string write_picked_file(const webshell::FileScope& scope, const std::string& path,
                              std::span<const std::uint8_t> content);

inline constexpr const char* kNotInScope =
    "Writing this file is not allowed: only a file chosen in the save dialog can be written.";

}  // namespace zuvo::fs
