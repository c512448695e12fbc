// The rollback journal of a target written in place, over the in-memory files: made whole
// before the target is touched, removed by a whole run, put back by every stop a program can
// catch, and after a crash by the next run only where it is surely of that very file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "files/journal_layout.h"
#include "files/record_file.h"
#include "files/target_file.h"
#include "process/error_codes.h"
#include "tests/app/journal_stage.h"
#include "tests/app/test_platform.h"

namespace {

const std::string kJournal =
    std::string(kJournalFolder) + journalName(resolvedTargetPath("", "USERS.DAT"));

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A fresh process over files where USERS.DAT may be written but its folder takes no new file:
// it is written in place.
MemoryFileSystem& inPlaceFiles(FileFaults faults = {}) {
  resetRecordFiles();
  journalStage() = JournalStage{};
  testPlatform().console.consoleFiles.clear();
  MemoryFileSystem& files = testPlatform().files;
  faults.path = "USERS.DAT";
  faults.createError = EACCES;
  files = MemoryFileSystem{.faults = faults};
  files.put("users.qlm", "ABCDEF");
  files.put("USERS.DAT", "old records");
  return files;
}

// The files after the process is killed: nothing undone, every handle and lock gone.
void killed() { resetRecordFiles(); }

// Opens and empties the target in place, for three records of two bytes, the first "AB".
void startInPlace(RecordFile& target) {
  ASSERT_EQ(createRecordFile(target, "USERS.DAT", 2), kSuccess);
  ASSERT_EQ(emptyRecordFile(target, 6, bytesOf("AB")), kSuccess);
}

TEST(JournalTest, AWholeRunRemovesTheJournalAfterTheTargetIsWhole) {
  MemoryFileSystem& files = inPlaceFiles();
  RecordFile source = {};
  RecordFile target = {};
  ASSERT_EQ(openRecordFile(source, "users.qlm", 2), kSuccess);
  startInPlace(target);
  // The journal is whole before the target is emptied: its header, then every old byte.
  const std::string journal = files.bytes(kJournal);
  ASSERT_GT(journal.size(), std::string("old records").size());
  EXPECT_TRUE(journal.ends_with("old records"));
  JournalHeader header;
  std::size_t size = 0;
  ASSERT_TRUE(decodeJournalHeader(bytesOf(journal), header, size));
  EXPECT_EQ(size + 11, journal.size());
  EXPECT_EQ(header.oldSize, 11u);
  EXPECT_EQ(header.newSize, 6u);
  EXPECT_EQ(header.recordSize, 2u);
  EXPECT_EQ(header.shownPath, "USERS.DAT");
  EXPECT_EQ(header.machineId, "machine-1");
  EXPECT_EQ(header.firstRecord, std::vector<std::uint8_t>({'A', 'B'}));
  EXPECT_EQ(header.oldChecksum, checksum(bytesOf("old records")));
  EXPECT_FALSE(files.exists(kJournal + std::string(kJournalPartEnding)));
  EXPECT_EQ(files.bytes("USERS.DAT"), "");
  ASSERT_EQ(writeRecords(target, bytesOf("ABCDEF")), kSuccess);
  ASSERT_EQ(replaceRecordFile(target, source), kSuccess);
  EXPECT_EQ(files.bytes("USERS.DAT"), "ABCDEF");
  EXPECT_FALSE(files.exists(kJournal));
  EXPECT_EQ(targetAfterStop(), TargetAfterStop::wholeNew);
  discardUnstartedRecordFiles();  // the end after a whole run undoes nothing
  EXPECT_EQ(files.bytes("USERS.DAT"), "ABCDEF");
}

// Every end before the run is whole writes the old bytes back, with the old size and time, and
// removes the journal; a time the system will not set is said, and is no failure; where the
// bytes cannot go back, the journal stays, whole, for the next run.
TEST(JournalTest, EveryStopPutsTheOldBytesBack) {
  static const struct {
    const char* label;
    FileFaults faults;
    bool written;
    TargetAfterStop after;
    const char* bytes;  // USERS.DAT after
  } cases[] = {
      {"stopped after the start", {}, false, TargetAfterStop::putBack, "old records"},
      {"stopped after a record", {}, true, TargetAfterStop::putBack, "old records"},
      {"a full disk", {.writeLimit = 12}, true, TargetAfterStop::putBack, "old records"},
      {"its time cannot be set",
       {.timesError = EPERM},
       true,
       TargetAfterStop::putBackButTime,
       "old records"},
      {"the disk takes less than the old bytes",
       {.writeLimit = 5},
       true,
       TargetAfterStop::putBackFailed,
       nullptr},
      {"the flush fails", {.syncError = EIO}, true, TargetAfterStop::putBackFailed, nullptr},
  };
  for (const auto& c : cases) {
    MemoryFileSystem& files = inPlaceFiles(c.faults);
    const MemoryFile before = files.files.at("USERS.DAT");
    RecordFile target = {};
    ASSERT_EQ(createRecordFile(target, "USERS.DAT", 2), kSuccess) << c.label;
    EXPECT_EQ(targetAfterStop(), TargetAfterStop::untold) << c.label;
    ASSERT_EQ(emptyRecordFile(target, 6, bytesOf("AA")), kSuccess) << c.label;
    if (c.written) writeRecords(target, bytesOf("AABBCCDDEEFFGGHH"));
    discardUnstartedRecordFiles();  // the end of the program
    EXPECT_EQ(targetAfterStop(), c.after) << c.label;
    if (c.bytes != nullptr) {
      EXPECT_EQ(files.bytes("USERS.DAT"), c.bytes) << c.label;
      EXPECT_EQ(files.files.at("USERS.DAT").identity, before.identity) << c.label;
      EXPECT_EQ(files.files.at("USERS.DAT").modified == before.modified,
                c.after == TargetAfterStop::putBack)
          << c.label;
      EXPECT_FALSE(files.exists(kJournal)) << c.label;
    } else {
      EXPECT_TRUE(files.bytes(kJournal).ends_with("old records")) << c.label;
      EXPECT_NE(std::string(targetAfterStopLine()).find(kJournal), std::string::npos) << c.label;
    }
    discardUnstartedRecordFiles();  // twice: nothing more
    EXPECT_EQ(targetAfterStop(), c.after) << c.label;
  }
}

// A journal that cannot be made whole stops the run before the target is touched, and leaves
// neither a journal nor a part of one.
TEST(JournalTest, NoWholeJournalNoChange) {
  static const struct {
    const char* label;
    std::function<void(MemoryFileSystem&)> stage;
    bool atOpening;  // refused at the opening, before anything is asked
  } cases[] = {
      {"no room for it", [](MemoryFileSystem&) { journalStage().freeBytes = 100; }, true},
      {"no folder of the user's own", [](MemoryFileSystem&) { journalStage().places = {}; }, true},
      {"its write fails",
       [](MemoryFileSystem& files) { files.faults = {.path = "state/", .writeLimit = 4}; }, false},
      {"its flush fails",
       [](MemoryFileSystem& files) { files.faults = {.path = "state/", .syncError = EIO}; }, false},
      {"its rename fails",
       [](MemoryFileSystem& files) { files.faults = {.path = "state/", .renameError = EIO}; },
       false},
      {"its folder's flush fails",
       [](MemoryFileSystem& files) {
         files.faults = {.path = "state/qlmtovel/", .folderSyncError = EIO};
       },
       false},
  };
  for (const auto& c : cases) {
    MemoryFileSystem& files = inPlaceFiles();
    const MemoryFile before = files.files.at("USERS.DAT");
    RecordFile target = {};
    if (c.atOpening) {
      c.stage(files);
      EXPECT_NE(createRecordFile(target, "USERS.DAT", 2), kSuccess) << c.label;
      EXPECT_FALSE(whyTargetRefused().empty()) << c.label;
    } else {
      ASSERT_EQ(createRecordFile(target, "USERS.DAT", 2), kSuccess) << c.label;
      const FileFaults inPlace = files.faults;
      c.stage(files);
      EXPECT_NE(emptyRecordFile(target, 6, bytesOf("AB")), kSuccess) << c.label;
      files.faults = inPlace;
    }
    discardUnstartedRecordFiles();
    EXPECT_EQ(files.bytes("USERS.DAT"), "old records") << c.label;
    EXPECT_EQ(files.files.at("USERS.DAT").modified, before.modified) << c.label;
    EXPECT_FALSE(files.exists(kJournal)) << c.label;
    EXPECT_FALSE(files.exists(kJournal + std::string(kJournalPartEnding))) << c.label;
  }
}

// After a kill, the next run puts the journal back by itself only where it is surely of that
// very file, left by a run that died before its commit; else it keeps it, names it, and no run
// writes the target in place.
TEST(JournalTest, TheNextRunPutsBackOnlyItsOwnTargetsJournal) {
  static const struct {
    const char* label;
    std::string written;  // what the killed run wrote
    std::function<void(MemoryFileSystem&)> meanwhile;
    const char* outcome;  // "put back", "dropped", "kept"
  } cases[] = {
      {"killed right after the start", "", nullptr, "put back"},
      {"killed after a record", "AB", nullptr, "put back"},
      {"killed after a piece of a record", "A", nullptr, "put back"},
      {"killed with the whole new file written", "ABCDEF", nullptr, "put back"},
      {"the old bytes put back, not the journal's removal", "AB",
       [](MemoryFileSystem& files) { files.files.at("USERS.DAT").bytes = "old records"; },
       "dropped"},
      {"another first record since", "AB",
       [](MemoryFileSystem& files) { files.files.at("USERS.DAT").bytes = "XY"; }, "kept"},
      {"longer than the old and the new file", "AB",
       [](MemoryFileSystem& files) { files.files.at("USERS.DAT").bytes = "ABCDEFGHIJKL"; }, "kept"},
      // A power cut may keep any of the unsynced pages and lose the cut to nothing.
      {"the cut lost, a piece of the old bytes after the new", "AB",
       [](MemoryFileSystem& files) { files.files.at("USERS.DAT").bytes = "ABd records"; },
       "put back"},
      {"the first record half old, half new", "AB",
       [](MemoryFileSystem& files) { files.files.at("USERS.DAT").bytes = "Ald records"; },
       "put back"},
      {"older than the journal", "AB",
       [](MemoryFileSystem& files) { files.files.at("USERS.DAT").modified = 0; }, "kept"},
      {"another file under the name", "AB",
       [](MemoryFileSystem& files) { files.put("USERS.DAT", "AB"); }, "kept"},
      {"the target renamed", "AB",
       [](MemoryFileSystem& files) {
         files.files["USERS.OLD"] = files.files.at("USERS.DAT");
         files.files.erase("USERS.DAT");
       },
       "kept"},
      {"of another machine", "AB", [](MemoryFileSystem&) { journalStage().machine = "other"; },
       "kept"},
      {"a file system without locks", "AB",
       [](MemoryFileSystem&) { journalStage().locking = false; }, "kept"},
      {"a damaged journal", "AB",
       [](MemoryFileSystem& files) { files.files.at(kJournal).bytes.back() ^= 1; }, "kept"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem& files = inPlaceFiles();
    const MemoryFile before = files.files.at("USERS.DAT");
    RecordFile target = {};
    startInPlace(target);
    if (!c.written.empty()) writeRecords(target, bytesOf(c.written));
    killed();
    ASSERT_TRUE(files.exists(kJournal)) << c.label;
    if (c.meanwhile) c.meanwhile(files);
    const std::string standing = files.bytes("USERS.DAT");
    RecordFile source = {};
    ASSERT_EQ(openRecordFile(source, "users.qlm", 2), kSuccess) << c.label;
    TargetNotes notes;
    const std::uint16_t code = checkTargetBeforeQuestion("USERS.DAT", source, notes);
    const std::string outcome = c.outcome;
    if (outcome == "kept") {
      EXPECT_EQ(code, kAccessDenied) << c.label;
      EXPECT_NE(std::string(whyTargetRefused()).find(kJournal), std::string::npos) << c.label;
      EXPECT_TRUE(files.exists(kJournal)) << c.label;
      EXPECT_EQ(files.bytes("USERS.DAT"), standing) << c.label;
      // Nor is it written in place by a run that goes on regardless.
      if (files.exists("USERS.DAT")) {
        RecordFile again = {};
        EXPECT_NE(createRecordFile(again, "USERS.DAT", 2), kSuccess) << c.label;
      }
    } else {
      EXPECT_EQ(code, kSuccess) << c.label << ": " << whyTargetRefused();
      EXPECT_EQ(files.bytes("USERS.DAT"), "old records") << c.label;
      EXPECT_EQ(files.files.at("USERS.DAT").identity, before.identity) << c.label;
      EXPECT_EQ(notes.putBackFromJournal, outcome == "put back") << c.label;
      EXPECT_EQ(notes.journalDropped, outcome == "dropped") << c.label;
      EXPECT_EQ(notes.journal, kJournal) << c.label;
      EXPECT_FALSE(files.exists(kJournal)) << c.label;
      if (outcome == "put back") {
        EXPECT_EQ(files.files.at("USERS.DAT").modified, before.modified) << c.label;
      }
    }
  }
  journalStage() = JournalStage{};
}

// While another run holds its lock, a journal is no one's to put back.
TEST(JournalTest, AJournalItsWriterHoldsIsLeftAlone) {
  MemoryFileSystem& files = inPlaceFiles();
  RecordFile target = {};
  startInPlace(target);
  ASSERT_EQ(writeRecords(target, bytesOf("AB")), kSuccess);
  // A second run, in the same process: the target's lock keeps it out before the journal.
  RecordFile source = {};
  ASSERT_EQ(openRecordFile(source, "users.qlm", 2), kSuccess);
  TargetNotes notes;
  EXPECT_EQ(checkTargetBeforeQuestion("USERS.DAT", source, notes), kSharingViolation);
  EXPECT_TRUE(files.exists(kJournal));
  EXPECT_EQ(files.bytes("USERS.DAT"), "AB");
  discardUnstartedRecordFiles();
  EXPECT_EQ(files.bytes("USERS.DAT"), "old records");
}

// The commit is the journal's removal with its folder flushed: a power cut after a whole run
// never brings the journal back, and the next run leaves the new file as it is.
TEST(JournalTest, APowerCutAfterAWholeRunKeepsTheNewFile) {
  MemoryFileSystem& files = inPlaceFiles();
  RecordFile source = {};
  RecordFile target = {};
  ASSERT_EQ(openRecordFile(source, "users.qlm", 2), kSuccess);
  startInPlace(target);
  ASSERT_EQ(writeRecords(target, bytesOf("ABCDEF")), kSuccess);
  ASSERT_EQ(replaceRecordFile(target, source), kSuccess);
  files.crash(0);  // nothing that was not synced survives
  killed();
  EXPECT_EQ(files.bytes("USERS.DAT"), "ABCDEF");
  EXPECT_FALSE(files.exists(kJournal));
  RecordFile next = {};
  ASSERT_EQ(openRecordFile(next, "users.qlm", 2), kSuccess);
  TargetNotes notes;
  EXPECT_EQ(checkTargetBeforeQuestion("USERS.DAT", next, notes), kSuccess);
  EXPECT_FALSE(notes.putBackFromJournal);
  EXPECT_EQ(files.bytes("USERS.DAT"), "ABCDEF");
}

// A second name given to the target after the opening would get the new records too: the link
// count is looked at on the open file right before it is emptied.
TEST(JournalTest, ANameMadeAfterTheOpeningKeepsTheTargetFromBeingEmptied) {
  MemoryFileSystem& files = inPlaceFiles();
  RecordFile target = {};
  ASSERT_EQ(createRecordFile(target, "USERS.DAT", 2), kSuccess);
  files.putHardLink("OTHER.DAT", "USERS.DAT");
  EXPECT_EQ(emptyRecordFile(target, 6, bytesOf("AB")), kAccessDenied);
  discardUnstartedRecordFiles();
  EXPECT_EQ(files.bytes("USERS.DAT"), "old records");
  EXPECT_EQ(files.bytes("OTHER.DAT"), "old records");
  EXPECT_FALSE(files.exists(kJournal));
}

// The journal goes only to a folder of this user's own, opened without following a link: a
// place another user may write, or a link planted at its name, is passed over for the next;
// where none is left, the target is refused before anything is asked, and nothing is written
// through the link.
TEST(JournalTest, OnlyAFolderOfTheUsersOwnTakesTheJournal) {
  static const struct {
    const char* label;
    std::function<void(MemoryFileSystem&)> stage;
  } cases[] = {
      {"a folder anyone may write",
       [](MemoryFileSystem& files) {
         files.files["state"] = folderOfMode(01777);
         files.files["state/qlmtovel"] = folderOfMode(0777);
       }},
      {"another user's folder",
       [](MemoryFileSystem& files) {
         files.put("state", "", false);
         files.files["state/qlmtovel"] = folderOfMode(0700);
         files.files["state/qlmtovel"].owner = kAnotherUser;
       }},
      {"a link planted at its name",
       [](MemoryFileSystem& files) {
         files.put("state", "", false);
         files.put("elsewhere", "", false);
         files.putLink("state/qlmtovel", "../elsewhere", kAnotherUser);
       }},
  };
  for (const auto& c : cases) {
    for (const bool fallback : {false, true}) {
      const std::string label = std::string(c.label) + (fallback ? ", a place after it" : "");
      MemoryFileSystem& files = inPlaceFiles();
      c.stage(files);
      if (fallback) journalStage().places.push_back({"", {"mine"}});
      RecordFile target = {};
      const std::uint16_t code = createRecordFile(target, "USERS.DAT", 2);
      if (fallback) {
        ASSERT_EQ(code, kSuccess) << label << ": " << whyTargetRefused();
        ASSERT_EQ(emptyRecordFile(target, 6, bytesOf("AB")), kSuccess) << label;
        EXPECT_TRUE(files.bytes("mine/" + journalName(resolvedTargetPath("", "USERS.DAT")))
                        .ends_with("old records"))
            << label;
        discardUnstartedRecordFiles();
      } else {
        EXPECT_NE(code, kSuccess) << label;
        EXPECT_NE(std::string(whyTargetRefused()).find("set XDG_STATE_HOME"), std::string::npos)
            << label;
      }
      EXPECT_EQ(files.bytes("USERS.DAT"), "old records") << label;
      for (const auto& [path, entry] : files.files) {
        EXPECT_FALSE(path.starts_with("elsewhere/")) << label << ": " << path;
        EXPECT_FALSE(path.starts_with("state/") && path.ends_with(".journal"))
            << label << ": " << path;
      }
    }
  }
  journalStage() = JournalStage{};
}

}  // namespace
