// Replacing files as a whole, on real files in a temporary directory.
#include "data/replace_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/temporary_directory.h"

namespace raffle {
namespace {

using testing::platform_text;
using testing::read_bytes;
using testing::TemporaryDirectory;
using testing::write_bytes;

TEST(ReplaceFile, CreatesThenReplacesWholeWithNothingLeftBeside) {
    TemporaryDirectory directory;
    const auto target = directory.path() / "out.txt";

    // Asserted, because the checks below read the file this call creates.
    ASSERT_TRUE(replace_file(target, "first line\nsecond, longer line\n").written);
    EXPECT_EQ(read_bytes(target), platform_text("first line\nsecond, longer line\n"));

    // The second text is shorter than the first, so writing over the old file without cutting it
    // would leave a tail of the old text behind.
    const WriteOutcome outcome = replace_file(target, "short\n");
    EXPECT_TRUE(outcome.written);
    EXPECT_EQ(outcome.reason, "");
    EXPECT_EQ(read_bytes(target), platform_text("short\n"));

    // Empty text gives an empty file; the target is neither removed nor left as it was.
    ASSERT_TRUE(replace_file(target, "").written);
    EXPECT_EQ(read_bytes(target), "");
    // Checked after three writes, so a temporary file left by any of them would show as a second
    // entry.
    EXPECT_EQ(directory.entries(), std::set<std::string>{"out.txt"});
}

TEST(ReplaceFile, MissingDirectoryGivesTheSystemsReason) {
    TemporaryDirectory directory;

    const WriteOutcome outcome = replace_file(directory.path() / "absent" / "out.txt", "text\n");

    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.reason, std::generic_category().message(ENOENT));
    // The missing parent directory was not created either.
    EXPECT_TRUE(directory.entries().empty());
}

#ifndef _WIN32

// The rename is the step that fails here: the temporary file was written and
// must be removed again.
TEST(ReplaceFile, TargetThatIsADirectoryStaysAndNoTemporaryFileIsLeft) {
    TemporaryDirectory directory;
    // A plain file cannot be renamed over a directory, so this makes the last step fail.
    std::filesystem::create_directory(directory.path() / "out.txt");

    const WriteOutcome outcome = replace_file(directory.path() / "out.txt", "text\n");

    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.reason, std::generic_category().message(EISDIR));
    EXPECT_TRUE(std::filesystem::is_directory(directory.path() / "out.txt"));
    EXPECT_EQ(directory.entries(), std::set<std::string>{"out.txt"});
}

TEST(ReplaceFile, NewFilePermissionsFollowTheUmask) {
    TemporaryDirectory directory;
    const auto target = directory.path() / "out.txt";

    // The mask belongs to the whole process, so it is put back before any assertion can leave the
    // test.
    const mode_t earlier_mask = umask(027);
    const WriteOutcome outcome = replace_file(target, "text\n");
    umask(earlier_mask);

    ASSERT_TRUE(outcome.written);
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    // 0666 without the bits of 027 is 0640.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

#endif

}  // namespace
}  // namespace raffle
