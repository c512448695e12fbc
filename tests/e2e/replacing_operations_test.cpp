// The POSIX operations that a replacement of a target is made of, on real files in process: the
// rename that takes only a free name, what the new file keeps of the old one, the link rule and
// the held signals.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/kept_attributes_posix.h"
#include "files/link_rule_posix.h"
#include "process/error_codes.h"
#include "process/held_signals.h"
#include "tests/support/test_files.h"

namespace {

// Owns one open descriptor and closes it when the scope ends, also when an ASSERT or GTEST_SKIP
// returns early. A failed open leaves -1, which is never closed. Don't copy one: both copies would
// close the same number.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

TEST(ReplacingOperationsTest, ARenameTakesOnlyAFreeName) {
  TempDir dir;
  Folder folder;
  std::string name;
  ASSERT_EQ(openFolderOf(dir.file("new"), folder, name), kSuccess);
  writeFile(dir.file("new"), "the new file");
  writeFile(dir.file("taken"), "appeared meanwhile");
  // The link dangles on purpose: a check that follows links would find nothing there and take the
  // name for free.
  ASSERT_EQ(::symlink("nowhere", dir.file("link").c_str()), 0);
  for (const char* taken : {"taken", "link"}) {
    EXPECT_EQ(renameIntoFreeName(folder, "new", taken), kFileExists) << taken;
    // A refused rename must leave the source where it was; the next round and the rename that
    // succeeds use it again.
    EXPECT_EQ(readFile(dir.file("new")), "the new file") << taken;
  }
  EXPECT_EQ(readFile(dir.file("taken")), "appeared meanwhile");
  EXPECT_EQ(renameIntoFreeName(folder, "new", "USERS.DAT"), kSuccess);
  EXPECT_EQ(readFile(dir.file("USERS.DAT")), "the new file");
  EXPECT_FALSE(pathExists(dir.file("new")));
  closeFolder(folder);
}

std::string attribute(int descriptor, const char* name) {
  char value[256];
  // A value longer than the buffer makes the call fail, so it reads as "(none)", just like a
  // missing attribute.
  const ssize_t size = ::fgetxattr(descriptor, name, value, sizeof value);
  return size < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(size));
}

TEST(ReplacingOperationsTest, TheNewFileKeepsOwnerModeAccessListAndAttributes) {
  TempDir dir;
  writeFile(dir.file("old"), "old");
  writeFile(dir.file("new"), "new");
  const Descriptor old(::open(dir.file("old").c_str(), O_RDWR));
  const Descriptor made(::open(dir.file("new").c_str(), O_RDWR));
  const std::string list = accessList(65534, 4, 6);
  if (::fsetxattr(old.fd, "user.note", "kept", 4, 0) != 0 ||
      ::fsetxattr(old.fd, "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no extended attributes or access lists: "
                 << std::strerror(errno);
  }
  // On a file with an access list, the group bits of the mode are the list's mask. This mode
  // therefore has to agree with the list set above, or the comparison of the list at the end would
  // fail.
  ASSERT_EQ(::fchmod(old.fd, 0660), 0);
  // What the folder's default might give the new file, and the old one lacks.
  ASSERT_EQ(::fsetxattr(made.fd, "user.stray", "x", 1, 0), 0);
  // Only root can give a file away. For other users both files have the same owner already, so the
  // owner checks are left out.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::fchown(old.fd, 65534, 65534), 0);
  }

  // The result is a set of kKept... bits for the parts that were lost; 0 means that everything was
  // carried over.
  EXPECT_EQ(keepAttributesOf(old.fd, made.fd), 0);
  struct stat status {};
  ASSERT_EQ(::fstat(made.fd, &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0660u);
  EXPECT_EQ(attribute(made.fd, "user.note"), "kept");
  EXPECT_EQ(attribute(made.fd, "user.stray"), "(none)");
  EXPECT_EQ(attribute(made.fd, "system.posix_acl_access"), list);
  if (root) {
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
  }
}

// Run as nobody: the new file is nobody's, the old one root's (group root, mode 0660).
int keptAsAnotherUser(const std::string& folder) {
  const Descriptor old(::open((folder + "/old").c_str(), O_RDWR));
  // O_EXCL makes sure the file is created here, and so belongs to the user this runs as.
  const Descriptor made(::open((folder + "/new").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
  if (old.fd < 0 || made.fd < 0) return 200;
  struct stat status {};
  if (::fstat(old.fd, &status) != 0) return 201;
  const std::uint8_t known = partsLostToANewFile(status);
  const std::uint8_t lost = keepAttributesOf(old.fd, made.fd);
  // Bit 1 stands for a wrong forecast, bit 2 for a wrong report afterwards: 3 means both, 0
  // neither. The setup failures 200 and 201 lie outside that range.
  return (known == (kKeptOwner | kKeptGroup) ? 0 : 1) | (lost == (kKeptOwner | kKeptGroup) ? 0 : 2);
}

TEST(ReplacingOperationsTest, AnotherUserCannotKeepTheOwnerAndSaysSoBeforehand) {
  const OtherUser& user = unprivilegedUser();
  if (user.userId < 0) {
    GTEST_SKIP() << "needs root, to make a file of another owner: "
                 << (user.unavailable.empty() ? "the tests do not run as root" : user.unavailable);
  }
  TempDir dir;
  // The other user has to create "new" in this folder and open root's "old" for writing, hence the
  // wide modes on both.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  writeFile(dir.file("old"), "old");
  ASSERT_EQ(::chmod(dir.file("old").c_str(), 0666), 0);
  // Known before: as root, nothing is lost.
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("old").c_str(), &status), 0);
  EXPECT_EQ(partsLostToANewFile(status), 0);
  EXPECT_EQ(callAsUser(user, keptAsAnotherUser, dir.path()), 0)
      << "1: the owner and group were not known to be lost beforehand; 2: not told after";
}

TEST(ReplacingOperationsTest, ALinkInASharedStickyFolderIsFollowedOnlyForItsOwners) {
  // The status values are made up in memory, so the rule can be tried with any owners without root
  // or real files.
  const auto folder = [](mode_t mode, uid_t owner) {
    struct stat status {};
    status.st_mode = S_IFDIR | mode;
    status.st_uid = owner;
    return status;
  };
  const auto link = [](uid_t owner) {
    struct stat status {};
    status.st_mode = S_IFLNK | 0777;
    status.st_uid = owner;
    return status;
  };
  // A link is refused only when the folder is both sticky and writable by everyone, and the link's
  // owner is neither the user nor the folder's owner. With mode 01777, folder owner 0 and link
  // owner 1000, user 0 is refused but user 1000 is not; mode 01775 lacks the write bit for others,
  // so there the link is followed.
  static const struct {
    const char* label;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    uid_t user;
    bool followed;
  } cases[] = {
      {"another user's link in /tmp, for root", 01777, 0, 1000, 0, false},
      {"another user's link in a shared folder of a third", 01777, 2000, 1000, 0, false},
      {"the user's own link in /tmp", 01777, 0, 1000, 1000, true},
      {"the folder owner's link", 01777, 2000, 2000, 0, true},
      {"a sticky folder that not everyone may write", 01775, 0, 1000, 0, true},
      {"a world-writable folder that is not sticky", 0777, 0, 1000, 0, true},
      {"a plain folder", 0755, 0, 1000, 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(linkIsFollowed(link(c.linkOwner), folder(c.folderMode, c.folderOwner), c.user),
              c.followed)
        << c.label;
  }
}

// Of a type that a signal handler may write while the interrupted code reads it.
volatile sig_atomic_t delivered = 0;
void noteDelivery(int) { delivered = 1; }

TEST(ReplacingOperationsTest, AHeldSignalComesAtTheRelease) {
  struct sigaction action {};
  struct sigaction before {};
  action.sa_handler = noteDelivery;
  sigemptyset(&action.sa_mask);
  // The handler must be in place before the raise, since SIGUSR1 ends the process by default.
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);
  delivered = 0;
  holdEndingSignals();
  ::raise(SIGUSR1);
  // EXPECT, not ASSERT: a failure here must still reach the release and the restoring of the old
  // handler.
  EXPECT_EQ(delivered, 0) << "delivered while held";
  releaseEndingSignals();
  EXPECT_EQ(delivered, 1) << "not delivered at the release";
  ::sigaction(SIGUSR1, &before, nullptr);
}

}  // namespace
