// The converter touches only the target and the file it made in this run, tried as a red team
// would: files beside the target under the new file's names, mirrors that keep no identity of
// the userbase, links planted in shared folders, owners, access lists and attributes that a
// new file cannot keep, renames the system refuses, and a signal at every system call around
// the new file's creation. Tests that need root, another user or a mount say so and skip where
// they cannot run.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/fault_runs.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;
const std::string kNewFileStart = ".USERS.DAT.qlmtovel-";
const std::string kSameBytes =
    "  holds the same bytes as the userbase (the userbase, a copy, or the userbase through "
    "another path)";
const std::string kLinkNotFollowed = "  is a link that is not followed here";
const std::string kInPlaceBefore = "  USERS.DAT is written in place: ";
const std::string kInPlaceAfter = "  USERS.DAT was written in place: ";

const std::vector<std::string> kBatch = {"--batch", "--overwrite"};

std::vector<std::string> batch(const std::string& source, const std::string& target) {
  std::vector<std::string> arguments = kBatch;
  arguments.push_back(source);
  arguments.push_back(target);
  return arguments;
}

// The same over a target that reads as a userbase, which a batch run replaces only with
// --any-records.
std::vector<std::string> batchOverAUserbase(const std::string& source, const std::string& target) {
  std::vector<std::string> arguments = batch(source, target);
  arguments.insert(arguments.begin(), "--any-records");
  return arguments;
}

// Names in `folder` that a conversion onto USERS.DAT makes and must not leave behind.
std::vector<std::string> newFilesIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : folderNames(folder)) {
    if (name.rfind(kNewFileStart, 0) == 0) found.push_back(name);
  }
  return found;
}

// What a file beside the target is: its kind, inode, owner, mode, and bytes or link text.
struct EntryState {
  bool exists = false;
  mode_t mode = 0;
  std::uint64_t inode = 0;
  uid_t owner = 0;
  std::string content;
  bool operator==(const EntryState&) const = default;
};
EntryState entryState(const std::string& path) {
  EntryState state;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return state;
  state.exists = true;
  state.mode = status.st_mode;
  state.inode = status.st_ino;
  state.owner = status.st_uid;
  if (S_ISREG(status.st_mode)) state.content = readFile(path);
  if (S_ISLNK(status.st_mode)) {
    char link[4096];
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
    if (length > 0) state.content.assign(link, static_cast<std::size_t>(length));
  }
  return state;
}

bool isRoot() { return ::geteuid() == 0; }

// The output with its line ends taken out: written as plain text, a line longer than the 80
// columns of the screen is broken where it reaches the edge.
std::string joined(const std::string& output) {
  std::string text;
  for (const char c : output) {
    if (c != '\n' && c != '\r') text += c;
  }
  return text;
}

TEST(OwnFilesTest, FilesBesideTheTargetAreNeverTouched) {
  // Each file stands beside USERS.DAT under a name that a conversion's own file has or had;
  // the run converts (a new USERS.DAT and an old one) and the file is exactly as it was.
  const std::string userbase = madeUpUserbase(/*seed=*/11, /*count=*/3);
  static const struct {
    const char* label;
    const char* name;
    const char* make;  // a shell command that makes it; $S is a secret file outside
    bool needsRoot;
  } cases[] = {
      {"the userbase under the old leftover's name", "USERS.DAT.qlmtovel-new",
       "cp users.qlm USERS.DAT.qlmtovel-new", false},
      {"a leftover under a new file's name", ".USERS.DAT.qlmtovel-Ab12Cd",
       "echo leftover > .USERS.DAT.qlmtovel-Ab12Cd", false},
      {"a link to a secret under that name", ".USERS.DAT.qlmtovel-link00",
       "ln -s \"$S\" .USERS.DAT.qlmtovel-link00", false},
      {"a link to a secret under the old name", "USERS.DAT.qlmtovel-new",
       "ln -s \"$S\" USERS.DAT.qlmtovel-new", false},
      {"a folder", "USERS.DAT.qlmtovel-new", "mkdir USERS.DAT.qlmtovel-new", false},
      {"a FIFO", "USERS.DAT.qlmtovel-new", "mkfifo USERS.DAT.qlmtovel-new", false},
      {"a device", "USERS.DAT.qlmtovel-new", "mknod USERS.DAT.qlmtovel-new c 1 3", true},
      {"another user's 0600 file", "USERS.DAT.qlmtovel-new",
       "echo theirs > USERS.DAT.qlmtovel-new && chmod 600 USERS.DAT.qlmtovel-new && "
       "chown 65534:65534 USERS.DAT.qlmtovel-new",
       true},
      {"a hard link to the target", "USERS.DAT.qlmtovel-new", "ln USERS.DAT USERS.DAT.qlmtovel-new",
       false},
  };
  for (const bool existing : {true, false}) {
    for (const auto& c : cases) {
      const std::string label = std::string(c.label) + (existing ? ", old target" : ", new target");
      if (c.needsRoot && !isRoot()) {
        std::cout << "[ SKIPPED  ] " << label << ": needs root\n";
        continue;
      }
      TempDir dir;
      writeFile(dir.file("users.qlm"), userbase);
      writeFile(dir.file("secret"), "secret");
      writeOldFile(dir.file("USERS.DAT"), "the old users");
      const PipedRun made = runPiped("/bin/sh", {.arguments = {"-c", c.make},
                                                 .workingDirectory = dir.path(),
                                                 .environment = {{"S", dir.file("secret")}}});
      ASSERT_EQ(made.status, 0) << label << ": " << made.errors;
      if (!existing) ::unlink(dir.file("USERS.DAT").c_str());
      const EntryState before = entryState(dir.file(c.name));
      const std::vector<std::string> leftoversBefore = newFilesIn(dir.path());
      const std::string source =
          std::string(c.label).find("the userbase") == 0 ? c.name : "users.qlm";
      const PipedRun run = runPiped(
          kProgram, {.arguments = batch(source, "USERS.DAT"), .workingDirectory = dir.path()});
      EXPECT_EQ(run.status, 0) << label << "\n" << run.output;
      EXPECT_TRUE(readFile(dir.file("USERS.DAT")) == defaultConversion(userbase)) << label;
      EXPECT_EQ(entryState(dir.file(c.name)), before) << label;
      EXPECT_TRUE(readFile(dir.file("secret")) == "secret") << label;
      EXPECT_EQ(newFilesIn(dir.path()), leftoversBefore) << label;
    }
  }
}

TEST(OwnFilesTest, ALogUnderTheOldLeftoversNameStays) {
  // The shell makes the log before the program starts; the run writes to it to its end.
  TempDir dir;
  writeFile(dir.file("users.qlm"), madeUpUserbase(/*seed=*/12, /*count=*/2));
  const PipedRun run = runPiped(
      "/bin/sh",
      {.arguments = {"-c", "exec \"$0\" --batch users.qlm USERS.DAT > USERS.DAT.qlmtovel-new",
                     kProgram},
       .workingDirectory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(readFile(dir.file("USERS.DAT.qlmtovel-new")).find(" succesfully converted :"),
            std::string::npos);
  EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), 2 * kTargetBytes);
}

// Mounts a mirror of `folder` at `mirror` with `command` (bindfs, or the tests' own mirror in
// one of its modes); unmounted when it goes.
class Mirror {
 public:
  Mirror(const std::vector<std::string>& command, const std::string& mirror) : mirror_(mirror) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      why_ = "/dev/fuse cannot be opened here";
      return;
    }
    if (::access(command[0].c_str(), X_OK) != 0) {
      why_ = command[0] + " is not here (Debian bindfs; libfuse3-dev for the tests' own mirror)";
      return;
    }
    ::mkdir(mirror.c_str(), 0755);
    const PipedRun run = runPiped(
        command[0], {.arguments = std::vector<std::string>(command.begin() + 1, command.end())});
    if (run.status != 0) {
      why_ = command[0] + " cannot mount here (FUSE needs the right to mount): " + run.errors;
      return;
    }
    mounted_ = true;
  }
  ~Mirror() {
    if (mounted_) runPiped("/usr/bin/fusermount3", {.arguments = {"-u", mirror_}});
  }
  Mirror(const Mirror&) = delete;
  Mirror& operator=(const Mirror&) = delete;
  // Empty when mounted, else why not.
  const std::string& unavailable() const { return why_; }

 private:
  std::string mirror_;
  std::string why_;
  bool mounted_ = false;
};

std::vector<std::string> mirrorCommand(const std::string& kind, const std::string& folder,
                                       const std::string& mirror) {
  if (kind == "bindfs") return {"/usr/bin/bindfs", folder, mirror};
#ifdef MIRROR_FS_PATH
  return {MIRROR_FS_PATH, kind, folder, mirror};
#else
  return {"(the tests' own mirror, built with Debian's libfuse3-dev)", kind, folder, mirror};
#endif
}

TEST(OwnFilesTest, TheUserbaseIsKnownByItsBytesThroughAnyMirror) {
  static const struct {
    const char* kind;
    const char* label;
  } mirrors[] = {
      {"bindfs", "bindfs (the same inode numbers)"},
      {"inodes", "a mirror that numbers the inodes itself"},
      {"seconds", "a mirror that keeps whole seconds"},
  };
  const std::string userbase = madeUpUserbase(/*seed=*/2, /*count=*/2);
  for (const auto& m : mirrors) {
    TempDir dir;
    ::mkdir(dir.file("real").c_str(), 0755);
    writeOldFile(dir.file("real/users.qlm"), userbase);
    Mirror mirror(mirrorCommand(m.kind, dir.file("real"), dir.file("mirror")), dir.file("mirror"));
    if (!mirror.unavailable().empty()) {
      std::cout << "[ SKIPPED  ] " << m.label << ": " << mirror.unavailable() << "\n";
      continue;
    }
    const FileState before = fileState(dir.file("real/users.qlm"));
    static const struct {
      const char* label;
      const char* source;
      const char* target;
    } cases[] = {
        {"the target through the mirror", "real/users.qlm", "mirror/users.qlm"},
        {"the userbase through the mirror", "mirror/users.qlm", "real/users.qlm"},
    };
    for (const auto& c : cases) {
      const std::string label = std::string(m.label) + ", " + c.label;
      const PipedRun run = runPiped(
          kProgram, {.arguments = batch(c.source, c.target), .workingDirectory = dir.path()});
      EXPECT_EQ(run.status, 1) << label << "\n" << run.output;
      EXPECT_NE(joined(run.output).find(kMark + " unable to create :" + c.target + kSameBytes),
                std::string::npos)
          << label << "\n"
          << run.output;
      EXPECT_EQ(fileState(dir.file("real/users.qlm")), before) << label;
      EXPECT_EQ(folderNames(dir.file("real")), std::vector<std::string>{"users.qlm"}) << label;
    }
    // Another file of the userbase's size is no userbase, through the mirror or not.
    std::string other = userbase;
    other[100] ^= 1;
    writeFile(dir.file("real/other.dat"), other);
    const PipedRun run =
        runPiped(kProgram, {.arguments = batchOverAUserbase("real/users.qlm", "mirror/other.dat"),
                            .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 0) << m.label << "\n" << run.output;
    EXPECT_TRUE(readFile(dir.file("real/other.dat")) == defaultConversion(userbase)) << m.label;
  }
}

TEST(OwnFilesTest, ATrueCopyIsRefusedAndAStrangerWithTheUserbasesIdentityConverts) {
  const std::string userbase = madeUpUserbase(/*seed=*/6, /*count=*/2);
  {
    // A copy with the userbase's bytes, time and mode (cp -p): the records would put the
    // same users twice into the new system.
    TempDir dir;
    writeOldFile(dir.file("users.qlm"), userbase);
    ASSERT_EQ(runPiped("/bin/cp", {.arguments = {"-p", "users.qlm", "copy.qlm"},
                                   .workingDirectory = dir.path()})
                  .status,
              0);
    const PipedRun run = runPiped(
        kProgram, {.arguments = batch("users.qlm", "copy.qlm"), .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(joined(run.output).find(kSameBytes), std::string::npos) << run.output;
    EXPECT_TRUE(readFile(dir.file("copy.qlm")) == userbase);
  }
  // Two mirrors that number their inodes themselves give the first file of each the same
  // number; with the same size and time (to the nanosecond) the two files look alike but for
  // their bytes: the target is a file of its own and is converted onto.
  TempDir dir;
  for (const char* folder : {"a", "b"}) ::mkdir(dir.file(folder).c_str(), 0755);
  writeOldFile(dir.file("a/users.qlm"), userbase);
  std::string stranger = userbase;
  stranger[5] ^= 1;
  writeFile(dir.file("b/USERS.DAT"), stranger);
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("a/users.qlm").c_str(), &status), 0);
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("b/USERS.DAT").c_str(), times, 0), 0);
  Mirror first(mirrorCommand("inodes", dir.file("a"), dir.file("ma")), dir.file("ma"));
  Mirror second(mirrorCommand("inodes", dir.file("b"), dir.file("mb")), dir.file("mb"));
  if (!first.unavailable().empty() || !second.unavailable().empty()) {
    GTEST_SKIP() << first.unavailable() << second.unavailable();
  }
  struct stat one {};
  struct stat two {};
  ASSERT_EQ(::stat(dir.file("ma/users.qlm").c_str(), &one), 0);
  ASSERT_EQ(::stat(dir.file("mb/USERS.DAT").c_str(), &two), 0);
  ASSERT_EQ(one.st_ino, two.st_ino) << "the two mirrors numbered their first files apart";
  ASSERT_EQ(one.st_mtim.tv_nsec, two.st_mtim.tv_nsec);
  const PipedRun run =
      runPiped(kProgram, {.arguments = batchOverAUserbase("ma/users.qlm", "mb/USERS.DAT"),
                          .workingDirectory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(readFile(dir.file("b/USERS.DAT")) == defaultConversion(userbase));
}

TEST(OwnFilesTest, ALinkPlantedInASharedStickyFolderIsNotFollowed) {
  // As a kernel with fs.protected_symlinks=1 refuses root a link that another user planted in
  // /tmp, whatever this system's own setting.
  if (!isRoot()) GTEST_SKIP() << "needs root, to plant another user's link";
  const std::string userbase = madeUpUserbase(/*seed=*/7, /*count=*/2);
  static const struct {
    const char* label;
    uid_t linkOwner;
    mode_t folderMode;
    bool followed;
  } cases[] = {
      {"another user's link in a sticky, world-writable folder", 65534, 01777, false},
      {"root's own link there", 0, 01777, true},
      {"another user's link in a folder that is not sticky", 65534, 0777, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), userbase);
    ::mkdir(dir.file("secret").c_str(), 0700);
    writeOldFile(dir.file("secret/file"), "root's own");
    ::mkdir(dir.file("pub").c_str(), 0755);
    ASSERT_EQ(::chmod(dir.file("pub").c_str(), c.folderMode), 0);
    ASSERT_EQ(::symlink(dir.file("secret/file").c_str(), dir.file("pub/USERS.DAT").c_str()), 0);
    ASSERT_EQ(::lchown(dir.file("pub/USERS.DAT").c_str(), c.linkOwner, c.linkOwner), 0);
    const PipedRun run = runPiped(kProgram, {.arguments = batch("users.qlm", "pub/USERS.DAT"),
                                             .workingDirectory = dir.path()});
    if (c.followed) {
      EXPECT_EQ(run.status, 0) << c.label << "\n" << run.output;
      EXPECT_TRUE(readFile(dir.file("secret/file")) == defaultConversion(userbase)) << c.label;
    } else {
      EXPECT_EQ(run.status, 1) << c.label << "\n" << run.output;
      EXPECT_NE(
          joined(run.output).find(kMark + " unable to create :pub/USERS.DAT" + kLinkNotFollowed),
          std::string::npos)
          << c.label << "\n"
          << run.output;
      EXPECT_TRUE(readFile(dir.file("secret/file")) == "root's own") << c.label;
      EXPECT_EQ(newFilesIn(dir.file("secret")), std::vector<std::string>{}) << c.label;
    }
  }
}

TEST(OwnFilesTest, AFolderThroughAPlantedLinkIsNotFollowedEither) {
  // The target named as a folder, or a file in it, through another user's link in a sticky,
  // world-writable folder: the link is on the way, and the same rule holds.
  if (!isRoot()) GTEST_SKIP() << "needs root, to plant another user's link";
  const std::string userbase = madeUpUserbase(/*seed=*/7, /*count=*/2);
  for (const char* target : {"pub/bbs", "pub/bbs/", "pub/bbs/USERS.DAT"}) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), userbase);
    ::mkdir(dir.file("secret").c_str(), 0700);
    writeOldFile(dir.file("secret/USERS.DAT"), "root's own");
    ::mkdir(dir.file("pub").c_str(), 0755);
    ASSERT_EQ(::chmod(dir.file("pub").c_str(), 01777), 0);
    ASSERT_EQ(::symlink(dir.file("secret").c_str(), dir.file("pub/bbs").c_str()), 0);
    ASSERT_EQ(::lchown(dir.file("pub/bbs").c_str(), 65534, 65534), 0);
    const PipedRun run = runPiped(
        kProgram, {.arguments = batch("users.qlm", target), .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 1) << target << "\n" << run.output;
    EXPECT_NE(run.output.find("is a link that is not followed here"), std::string::npos)
        << target << "\n"
        << run.output;
    EXPECT_TRUE(readFile(dir.file("secret/USERS.DAT")) == "root's own") << target;
    EXPECT_EQ(newFilesIn(dir.file("secret")), std::vector<std::string>{}) << target;
  }
}

TEST(OwnFilesTest, AReadOnlyTargetIsRefusedToRootAsToEveryone) {
  if (!isRoot()) GTEST_SKIP() << "needs root, whom the permission bits do not bind";
  TempDir dir;
  writeFile(dir.file("users.qlm"), madeUpUserbase(/*seed=*/7, /*count=*/2));
  writeOldFile(dir.file("ro.dat"), "x");
  ASSERT_EQ(::chmod(dir.file("ro.dat").c_str(), 0444), 0);
  const FileState before = fileState(dir.file("ro.dat"));
  const PipedRun run = runPiped(
      kProgram,
      {.arguments = {"users.qlm", "ro.dat"}, .input = "y\r\r ", .workingDirectory = dir.path()});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("  access denied (5)"), std::string::npos) << run.output;
  EXPECT_EQ(fileState(dir.file("ro.dat")), before);
  EXPECT_EQ(newFilesIn(dir.path()), std::vector<std::string>{});
}

TEST(OwnFilesTest, ANewTargetGetsTheUmasksMode) {
  // 0666 less the umask, as any new file: under umask 002, 0664.
  TempDir dir;
  writeFile(dir.file("users.qlm"), madeUpUserbase(/*seed=*/7, /*count=*/2));
  const PipedRun run =
      runPiped("/bin/sh", {.arguments = {"-c", "umask 002; exec \"$0\" \"$@\"", kProgram, "--batch",
                                         "--acp=NOR", "--no-eall", "users.qlm", "USERS.DAT"},
                           .workingDirectory = dir.path()});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("USERS.DAT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0664u);
}

TEST(OwnFilesTest, ALoopOfLinksIsTooManyLinks) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
  ASSERT_EQ(::symlink("B.DAT", dir.file("USERS.DAT").c_str()), 0);
  ASSERT_EQ(::symlink("USERS.DAT", dir.file("B.DAT").c_str()), 0);
  const PipedRun run = runPiped(
      kProgram, {.arguments = batch("users.qlm", "USERS.DAT"), .workingDirectory = dir.path()});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(kMark + " unable to create :USERS.DAT\n  too many links ("),
            std::string::npos)
      << run.output;
}

std::string attributeOf(const std::string& path, const char* name) {
  char value[512];
  const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(size));
}

TEST(OwnFilesTest, TheTargetKeepsOwnerAccessListAndAttributes) {
  // USERS.DAT: daemon:nogroup 0660, the user nobody may write it through the access list (whose
  // mask rw would let the group gain write if the list were lost), and a note attribute. Run as
  // root the new file takes all of it; run as nobody, who cannot give a file daemon as its
  // owner, USERS.DAT is written in place, and the run says so before it converts.
  if (!isRoot()) GTEST_SKIP() << "needs root, to give USERS.DAT another owner";
  const OtherUser& nobody = unprivilegedUser();
  const std::string userbase = madeUpUserbase(/*seed=*/13, /*count=*/3);
  const std::string list = accessList(65534, 4, 6);
  for (const bool asRoot : {true, false}) {
    const char* label = asRoot ? "as root" : "as nobody";
    if (!asRoot && !nobody.unavailable.empty()) {
      std::cout << "[ SKIPPED  ] " << label << ": " << nobody.unavailable << "\n";
      continue;
    }
    TempDir dir;
    std::string why;
    const std::string program = copyProgramInto(dir, kProgram, &why);
    if (program.empty()) GTEST_SKIP() << "no copy of the program to run: " << why;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    writeFile(dir.file("users.qlm"), userbase);
    ASSERT_EQ(::chmod(dir.file("users.qlm").c_str(), 0644), 0);
    const std::string target = dir.file("USERS.DAT");
    writeOldFile(target, "the old users");
    ASSERT_EQ(::chown(target.c_str(), 1, 65534), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0660), 0);
    if (::setxattr(target.c_str(), "user.note", "the board's", 11, 0) != 0 ||
        ::setxattr(target.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
      GTEST_SKIP() << "this file system keeps no attributes or access lists: "
                   << std::strerror(errno);
    }
    const std::uint64_t inode = inodeOf(target);
    const PipedRun run = runPiped(program, {.arguments = batch("users.qlm", "USERS.DAT"),
                                            .workingDirectory = dir.path(),
                                            .userId = asRoot ? -1 : nobody.userId,
                                            .groupId = asRoot ? -1 : nobody.groupId});
    ASSERT_LT(run.status, 125) << label << ": " << run.errors;
    EXPECT_EQ(run.status, 0) << label << "\n" << run.output;
    EXPECT_TRUE(readFile(target) == defaultConversion(userbase)) << label;
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 1u) << label;
    EXPECT_EQ(status.st_gid, 65534u) << label;
    EXPECT_EQ(status.st_mode & 07777, 0660u) << label;
    EXPECT_EQ(attributeOf(target, "system.posix_acl_access"), list) << label;
    EXPECT_EQ(attributeOf(target, "user.note"), "the board's") << label;
    EXPECT_EQ(inodeOf(target) == inode, !asRoot) << label << ": replaced, or written in place";
    const std::size_t told = run.output.find(kInPlaceBefore);
    EXPECT_EQ(told != std::string::npos, !asRoot) << label << "\n" << run.output;
    if (told != std::string::npos) {
      EXPECT_LT(told, run.output.find(" converting :")) << label << ": told after the start";
    }
    EXPECT_EQ(newFilesIn(dir.path()), std::vector<std::string>{}) << label;
  }
}

TEST(OwnFilesTest, ARefusedRenameEndsInAWholeConversionInPlace) {
  // A bind-mounted USERS.DAT is a mount point: no rename may replace it (EBUSY), which shows
  // only once the records are converted; they are then copied into USERS.DAT itself. A sticky
  // folder refuses a user the rename over another user's file (EPERM), which the run can know
  // before it converts.
  if (!isRoot()) GTEST_SKIP() << "needs root, to bind-mount a file and to run as another user";
  const std::string userbase = madeUpUserbase(/*seed=*/14, /*count=*/4);
  {
    TempDir dir;
    writeFile(dir.file("users.qlm"), userbase);
    writeOldFile(dir.file("USERS.DAT"), "the old users");
    writeOldFile(dir.file("mounted.dat"), "the mounted users");
    if (::mount(dir.file("mounted.dat").c_str(), dir.file("USERS.DAT").c_str(), nullptr, MS_BIND,
                nullptr) != 0) {
      GTEST_SKIP() << "cannot bind-mount a file here: " << std::strerror(errno);
    }
    struct Unmount {
      std::string path;
      ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir.file("USERS.DAT")};
    const PipedRun run = runPiped(
        kProgram, {.arguments = batch("users.qlm", "USERS.DAT"), .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 0) << "bind mount\n" << run.output;
    EXPECT_TRUE(readFile(dir.file("USERS.DAT")) == defaultConversion(userbase));
    const std::size_t told = run.output.find(kInPlaceAfter);
    EXPECT_NE(told, std::string::npos) << run.output;
    EXPECT_LT(told, run.output.find(" succesfully converted :")) << run.output;
    EXPECT_EQ(newFilesIn(dir.path()), std::vector<std::string>{});
  }
  const OtherUser& nobody = unprivilegedUser();
  if (!nobody.unavailable.empty()) GTEST_SKIP() << nobody.unavailable;
  TempDir dir;
  std::string why;
  const std::string program = copyProgramInto(dir, kProgram, &why);
  if (program.empty()) GTEST_SKIP() << "no copy of the program to run: " << why;
  writeFile(dir.file("users.qlm"), userbase);
  ::chmod(dir.file("users.qlm").c_str(), 0644);
  ::mkdir(dir.file("pub").c_str(), 0755);
  ASSERT_EQ(::chmod(dir.file("pub").c_str(), 01777), 0);
  writeOldFile(dir.file("pub/USERS.DAT"), "the old users");
  ASSERT_EQ(::chown(dir.file("pub/USERS.DAT").c_str(), 1, 1), 0);
  ASSERT_EQ(::chmod(dir.file("pub/USERS.DAT").c_str(), 0666), 0);
  const PipedRun run = runPiped(program, {.arguments = batch("users.qlm", "pub/USERS.DAT"),
                                          .workingDirectory = dir.path(),
                                          .userId = nobody.userId,
                                          .groupId = nobody.groupId});
  ASSERT_LT(run.status, 125) << run.errors;
  EXPECT_EQ(run.status, 0) << "sticky folder\n" << run.output;
  EXPECT_TRUE(readFile(dir.file("pub/USERS.DAT")) == defaultConversion(userbase));
  const std::size_t told = run.output.find(kInPlaceBefore);
  EXPECT_NE(told, std::string::npos) << run.output;
  EXPECT_LT(told, run.output.find(" converting :")) << run.output;
  EXPECT_EQ(newFilesIn(dir.file("pub")), std::vector<std::string>{});
}

TEST(OwnFilesTest, AStopWhileTheRecordsAreCopiedIntoARefusedTargetPutsItBack) {
  // The copy into a bind-mounted USERS.DAT writes over its old bytes: a stop at the copy's
  // second write, with the first 64 KiB already over them (a full disk, SIGTERM), must put the
  // old bytes back, with their time, and leave neither the new file nor their copy behind.
  if (!isRoot()) GTEST_SKIP() << "needs root, to bind-mount a file";
  static const struct {
    const char* label;
    int error;
    int signal;
    int status;
  } cases[] = {
      {"a full disk", ENOSPC, 0, 101},
      {"SIGTERM", 0, SIGTERM, 128 + SIGTERM},
  };
  const std::string userbase = madeUpUserbase(/*seed=*/17, /*count=*/70);  // 70,000 bytes
  for (const auto& c : cases) {
    TempDir dir;
    ::mkdir(dir.file("tmp").c_str(), 0700);
    writeFile(dir.file("users.qlm"), userbase);
    writeOldFile(dir.file("USERS.DAT"), "the old users");
    writeOldFile(dir.file("mounted.dat"), std::string(100000, 'o'));
    if (::mount(dir.file("mounted.dat").c_str(), dir.file("USERS.DAT").c_str(), nullptr, MS_BIND,
                nullptr) != 0) {
      GTEST_SKIP() << "cannot bind-mount a file here: " << std::strerror(errno);
    }
    struct Unmount {
      std::string path;
      ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir.file("USERS.DAT")};
    const FileState before = fileState(dir.file("USERS.DAT"));
    std::vector<std::pair<std::string, std::string>> environment = {
        {"LD_PRELOAD", FAILING_SYNC_PATH}, {"ASAN_OPTIONS", "verify_asan_link_order=0"},
        {"TMPDIR", dir.file("tmp")},       {"QLM_FAIL_PATH", "/USERS.DAT"},
        {"QLM_STOP_CALL", "write"},        {"QLM_STOP_COUNT", "2"}};
    if (c.error != 0) environment.push_back({"QLM_STOP_ERROR", std::to_string(c.error)});
    if (c.signal != 0) environment.push_back({"QLM_STOP_SIGNAL", std::to_string(c.signal)});
    const PipedRun run = runPiped(kProgram, {.arguments = batch("users.qlm", "USERS.DAT"),
                                             .workingDirectory = dir.path(),
                                             .environment = environment});
    EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.output << run.errors;
    EXPECT_EQ(run.output.find("succesfully"), std::string::npos) << c.label;
    EXPECT_TRUE(fileState(dir.file("USERS.DAT")) == before) << c.label;
    EXPECT_EQ(newFilesIn(dir.path()), std::vector<std::string>{}) << c.label;
    EXPECT_EQ(folderNames(dir.file("tmp")), std::vector<std::string>{}) << c.label;
  }
}

TEST(OwnFilesTest, ATargetOfTheLongestNameIsReplacedWhole) {
  // 250 bytes: with the new file's additions the name would pass the longest a name may be;
  // the new file's name holds a cut of it instead.
  const std::string name(250, 'U');
  const std::string userbase = madeUpUserbase(/*seed=*/15, /*count=*/2);
  TempDir dir;
  writeFile(dir.file("users.qlm"), userbase);
  writeOldFile(dir.file(name), "the old users");
  const PipedRun run =
      runPiped(kProgram, {.arguments = batch("users.qlm", name), .workingDirectory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(readFile(dir.file(name)) == defaultConversion(userbase));
  EXPECT_EQ(folderNames(dir.path()).size(), 2u);
}

// The system calls of a run from the new file's creation to its first record's write, as
// strace names them, each with how many calls of that name came before it and itself.
struct Call {
  std::string name;
  int count;
};

std::vector<Call> callsAroundTheNewFile(const std::string& trace) {
  std::vector<Call> calls;
  std::map<std::string, int> counts;
  bool inside = false;
  // "PID NAME(ARGUMENTS) = RESULT", the process number only where strace follows children.
  const std::regex line("^(?:[0-9]+ +)?([a-z0-9_]+)\\(");
  std::size_t start = 0;
  for (std::size_t end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string whole = trace.substr(start, end - start);
    std::smatch match;
    if (!std::regex_search(whole, match, line)) continue;
    const std::string text = whole.substr(static_cast<std::size_t>(match.position(1)));
    const std::string name = match[1];
    const int count = ++counts[name];
    if (!inside && name == "openat" && text.find(kNewFileStart) != std::string::npos &&
        text.find("O_EXCL") != std::string::npos) {
      inside = true;
    }
    if (!inside) continue;
    // The first record's write: to a file, not to standard output or error.
    if ((name == "write" || name == "pwrite64") && text.find(name + "(1,") != 0 &&
        text.find(name + "(2,") != 0) {
      break;
    }
    calls.push_back({name, count});
  }
  return calls;
}

TEST(OwnFilesTest, ASignalAtAnyCallAroundTheNewFilesCreationLeavesNothingBehind) {
  // strace delivers SIGTERM as one system call begins, for each call from the creation of the
  // new file to the first record written to it: the run ends with the signal, the old target is
  // as it was and no new file is left, however the calls between are cut apart.
  static const char* const kStrace = "/usr/bin/strace";
  if (::access(kStrace, X_OK) != 0) GTEST_SKIP() << "no strace here (Debian strace)";
  const std::string userbase = madeUpUserbase(/*seed=*/16, /*count=*/2);
  for (const bool existing : {true, false}) {
    const char* label = existing ? "old target" : "new target";
    TempDir dir;
    writeFile(dir.file("users.qlm"), userbase);
    if (existing) writeOldFile(dir.file("USERS.DAT"), "the old users");
    std::vector<std::string> traced = {"-f", "-qq", "-o", dir.file("trace")};
    for (const std::string& argument : batch("users.qlm", "USERS.DAT")) {
      traced.push_back(argument);
    }
    traced.insert(traced.begin() + 4, kProgram);
    // The leak checker of an address-sanitized build cannot run under ptrace.
    const std::vector<std::pair<std::string, std::string>> untraced = {
        {"ASAN_OPTIONS", "detect_leaks=0"}};
    const PipedRun plain = runPiped(
        kStrace, {.arguments = traced, .workingDirectory = dir.path(), .environment = untraced});
    if (plain.status != 0) GTEST_SKIP() << "strace cannot trace here: " << plain.errors;
    const std::vector<Call> calls = callsAroundTheNewFile(readFile(dir.file("trace")));
    ASSERT_GT(calls.size(), 2u) << label << ": no creation of a new file in the trace";
    for (const Call& call : calls) {
      const std::string which =
          std::string(label) + ", SIGTERM at " + call.name + " #" + std::to_string(call.count);
      if (existing) {
        writeOldFile(dir.file("USERS.DAT"), "the old users");
      } else {
        ::unlink(dir.file("USERS.DAT").c_str());
      }
      const FileState before = fileState(dir.file("USERS.DAT"));
      std::vector<std::string> injected = {
          "-f",    "-qq",
          "-o",    "/dev/null",
          "-e",    "inject=" + call.name + ":signal=SIGTERM:when=" + std::to_string(call.count),
          kProgram};
      for (const std::string& argument : batch("users.qlm", "USERS.DAT")) {
        injected.push_back(argument);
      }
      const PipedRun run = runPiped(
          kStrace,
          {.arguments = injected, .workingDirectory = dir.path(), .environment = untraced});
      EXPECT_EQ(run.status, 128 + SIGTERM) << which << "\n" << run.output << run.errors;
      EXPECT_EQ(fileState(dir.file("USERS.DAT")), before) << which;
      EXPECT_EQ(newFilesIn(dir.path()), std::vector<std::string>{}) << which;
    }
  }
}

}  // namespace
