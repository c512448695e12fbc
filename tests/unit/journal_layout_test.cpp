// The journal's header: what is written is read back, a journal cut anywhere is no journal, a
// damaged byte is seen, and each target has one journal name whatever path it was given by.
#include <gtest/gtest.h>

#include <vector>

#include "files/journal_layout.h"

namespace {

// The numbers and the strings all differ from one another, so two fields swapped in the layout
// show up when read back. They also fit together: one record of 1000 bytes taken from 3000 leaves
// 2000, and firstRecord is one record long.
JournalHeader sampleHeader() {
  JournalHeader header;
  header.device = 0x0102030405060708ull;
  header.index = 77;
  header.oldSize = 3000;
  header.oldModified = -5;  // before 1970: the sign survives
  header.oldMode = 0664;
  header.recordSize = 1000;
  header.newSize = 2000;
  header.oldChecksum = 0xfeedfacecafebeefull;
  header.machineId = "0123456789abcdef0123456789abcdef";
  header.bootId = "b00t";
  header.shownPath = "bbs/USERS.DAT";
  header.resolvedPath = "/srv/bbs/USERS.DAT";
  header.firstRecord = std::vector<std::uint8_t>(1000, 0x41);
  return header;
}

TEST(JournalLayoutTest, AHeaderIsReadBackAsWritten) {
  const std::vector<std::uint8_t> bytes = encodeJournalHeader(sampleHeader());
  // Little-endian, least significant byte first: the device at 16.
  EXPECT_EQ(bytes[16], 0x08);
  // The device takes 8 bytes, so its most significant one, 0x01, lies at 16 + 7.
  EXPECT_EQ(bytes[23], 0x01);
  EXPECT_EQ(journalHeaderSize(bytes), bytes.size());
  JournalHeader read;
  std::size_t size = 0;
  // Fatal, because the comparisons below mean nothing after a failed decode.
  ASSERT_TRUE(decodeJournalHeader(bytes, read, size));
  EXPECT_EQ(size, bytes.size());
  const JournalHeader want = sampleHeader();
  EXPECT_EQ(read.device, want.device);
  EXPECT_EQ(read.index, want.index);
  EXPECT_EQ(read.oldSize, want.oldSize);
  EXPECT_EQ(read.oldModified, want.oldModified);
  EXPECT_EQ(read.oldMode, want.oldMode);
  EXPECT_EQ(read.recordSize, want.recordSize);
  EXPECT_EQ(read.newSize, want.newSize);
  EXPECT_EQ(read.oldChecksum, want.oldChecksum);
  EXPECT_EQ(read.machineId, want.machineId);
  EXPECT_EQ(read.bootId, want.bootId);
  EXPECT_EQ(read.shownPath, want.shownPath);
  EXPECT_EQ(read.resolvedPath, want.resolvedPath);
  EXPECT_EQ(read.firstRecord, want.firstRecord);
}

TEST(JournalLayoutTest, ACutOrADamagedByteIsNoJournal) {
  const std::vector<std::uint8_t> bytes = encodeJournalHeader(sampleHeader());
  // Starts at the empty input and stops one short of the full size, the length that the test above
  // decodes.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    JournalHeader read;
    std::size_t size = 0;
    EXPECT_FALSE(decodeJournalHeader({bytes.data(), length}, read, size)) << length;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::vector<std::uint8_t> damaged = bytes;
    // XOR with a nonzero mask changes the byte whatever it held, so no round tests an undamaged
    // header.
    damaged[at] ^= 0x10;
    JournalHeader read;
    std::size_t size = 0;
    EXPECT_FALSE(decodeJournalHeader(damaged, read, size)) << at;
  }
}

TEST(JournalLayoutTest, EachTargetHasOneJournalName) {
  const std::string name = journalName(resolvedTargetPath("/srv/bbs", "USERS.DAT"));
  // A trailing slash on the folder must not give a second name, while letter case and another
  // folder must.
  EXPECT_EQ(name, journalName(resolvedTargetPath("/srv/bbs/", "USERS.DAT")));
  EXPECT_NE(name, journalName(resolvedTargetPath("/srv/bbs", "users.dat")));
  EXPECT_NE(name, journalName(resolvedTargetPath("/srv/bbs2", "USERS.DAT")));
  EXPECT_TRUE(name.starts_with("qlmtovel-") && name.ends_with(".journal")) << name;
  // The name is 9 + 16 + 8 = 33 characters long.
  EXPECT_EQ(name.size(), std::string("qlmtovel-0123456789abcdef.journal").size());
}

}  // namespace
