/*
 * Checks the order in which dialog_start_folder picks a folder: the asked one, then documents,
 * then home, then nothing. The fixture makes real folders under a temporary root, because a
 * candidate is passed over when it no longer exists, and one table runs each fallback against
 * them.
 */
#include "webshell/dialog_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace zuvo::webshell {
namespace {

namespace fs = std::filesystem;

class DialogFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("dialog-folder-" + std::to_string(::getpid()));
    reports_ = root_ / "reports";
    documents_ = root_ / "Documents";
    home_ = root_ / "home";
    fs::create_directories(reports_);
    fs::create_directories(documents_);
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_, reports_, documents_, home_;
};

TEST_F(DialogFolder, OpensInTheRememberedFolderElseDocumentsElseHome) {
  // Never created, so it acts as a path that was valid once.
  const fs::path gone = root_ / "removed since";
  const std::optional<fs::path> none;
  struct Case {
    const char* what;
    std::optional<fs::path> asked, documents, home, opens;
  } cases[] = {
      {"the remembered folder", reports_, documents_, home_, reports_},
      {"nothing remembered", none, documents_, home_, documents_},
      {"the remembered folder is gone", gone, documents_, home_, documents_},
      {"a relative folder is the working folder's", fs::path("reports"), documents_, home_, documents_},
      {"no documents folder", none, none, home_, home_},
      {"the documents folder is gone", none, gone, home_, home_},
      {"nowhere to go", none, gone, none, none},
  };
  for (const Case& c : cases) {
    // Names the failing row, since the rows share one EXPECT_EQ.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dialog_start_folder(c.asked, c.documents, c.home), c.opens);
  }
}

}  // namespace
}  // namespace zuvo::webshell
