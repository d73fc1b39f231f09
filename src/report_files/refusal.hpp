#pragma once

#include <stdexcept>
#include <string>

namespace zuvo::report_files {

// A failure the page is allowed to read: one plain sentence. Every other exception is an
// internal fault and reaches the page only as a command set's general sentence.
class Refusal : public std::runtime_error {
 public:
  explicit Refusal(const std::string& sentence) : std::runtime_error(sentence) {}
};

inline constexpr const char* kGeneralSentence =
    "The file operation could not be completed. Check the destination and its permissions, then "
    "try again.";
inline constexpr const char* kSessionSentence =
    "The report session has ended. Reopen the report after signing in.";
inline constexpr const char* kFileDialogOpenSentence = "Finish the open file dialog first.";
inline constexpr const char* kAnyDialogOpenSentence = "Finish the open file or print dialog first.";
inline constexpr const char* kInvalidReportSentence =
    "The report file is invalid or exceeds the 128 MB local save limit.";
inline constexpr const char* kFolderChangedSentence =
    "The selected folder has moved or changed. Choose it again.";
inline constexpr const char* kExpiredTokenSentence = "This saved-file reference has expired.";

// Internal causes (an errno, a parse error) must never reach the page, so file-system code
// refuses with the general sentence.
[[noreturn]] inline void refuse_general() { throw Refusal(kGeneralSentence); }

}  // namespace zuvo::report_files
