// Writing fixed files back: atomically, with the file's mode, never over a
// file that changed since it was read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/fixes.hpp"

namespace fs = std::filesystem;

namespace {

// Reads in binary mode so the CRLF endings written below come back byte for byte.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(FixFiles, RewriteKeepsModeFollowsLinksAndSparesChangedFiles) {
  // The process id keeps this directory apart from those of other test runs going on at the same
  // time.
  const fs::path dir = fs::temp_directory_path() / ("zop-fix-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "a.tex", link = dir / "link.tex";
  std::ofstream(file, std::ios::binary) << "old\r\n";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The link target is relative, so it resolves inside dir.
  fs::create_symlink(file.filename(), link);
  std::string error;

  // The expected old text differs from what is on disk, so the call must refuse and leave the file
  // untouched.
  EXPECT_FALSE(zop::cli::rewrite_file(file.string(), "older\r\n", "new\r\n", error));
  EXPECT_EQ(error, "changed on disk since it was read; not rewritten");
  EXPECT_EQ(slurp(file), "old\r\n");

  // Rewriting through the link must change the target's contents and leave the link itself a link.
  ASSERT_TRUE(zop::cli::rewrite_file(link.string(), "old\r\n", "new\r\n", error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(file), "new\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);  // no temporary left
  fs::remove_all(dir);
}

}  // namespace
