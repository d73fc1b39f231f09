#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::report_files {

// The page receives paths as text: every invalid UTF-8 sequence becomes U+FFFD.
std::string lossy_text(std::string_view bytes);
std::string path_text(const std::filesystem::path& path);

bool is_valid_text(std::string_view bytes);
inline bool is_valid_path_text(const std::filesystem::path& path) { return is_valid_text(path.native()); }

// Unicode scalar values of valid UTF-8 (the wire only carries valid text) and back.
std::u32string decode_text(std::string_view utf8);
std::string encode_text(std::u32string_view chars);

bool is_white_space(char32_t c);
// Unicode general category Cc.
bool is_control(char32_t c);

}  // namespace zuvo::report_files
