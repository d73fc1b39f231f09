/*
 * Runs SingleInstance on a real path in a temporary runtime folder: a second acquire under the
 * same name yields nothing and reveals the first, a left-over file does not block a start, and
 * releasing the guard removes the path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "webshell/fake/fake_backend.h"
#include "webshell/single_instance.h"

namespace zuvo::webshell {
namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("zuvo-si-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Set before the tests call acquire or socket_path.
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(SingleInstanceTest, SecondLaunchHandsOverAndTheFirstComesForward) {
  fake::FakeBackend main;
  int reveals = 0;
  auto first = SingleInstance::acquire("zuvo-test", main, [&] { ++reveals; });
  ASSERT_TRUE(first);
  fake::FakeBackend other;
  auto second = SingleInstance::acquire("zuvo-test", other, [] { FAIL() << "the second copy must not listen"; });
  EXPECT_FALSE(second);
  // Runs what the second acquire queued on the first copy's backend, so the count is read
  // afterwards.
  main.drain();
  EXPECT_EQ(reveals, 1);
}

TEST_F(SingleInstanceTest, LeftOverSocketOfACrashedCopyIsTakenOver) {
  // A plain file with no listener behind it.
  std::ofstream(SingleInstance::socket_path("zuvo-test")) << "stale";
  fake::FakeBackend main;
  auto guard = SingleInstance::acquire("zuvo-test", main, [] {});
  EXPECT_TRUE(guard);
}

TEST_F(SingleInstanceTest, EndingTheFirstCopyFreesThePlace) {
  fake::FakeBackend main;
  // reset() destroys the guard at once, which ends the first copy.
  SingleInstance::acquire("zuvo-test", main, [] {}).reset();
  EXPECT_FALSE(std::filesystem::exists(SingleInstance::socket_path("zuvo-test")));
  EXPECT_TRUE(SingleInstance::acquire("zuvo-test", main, [] {}));
}

}  // namespace
}  // namespace zuvo::webshell
