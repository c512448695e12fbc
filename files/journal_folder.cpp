/*
 * Finds and opens the folder that keeps this user's journals. openJournalFolder walks the
 * candidate places in order, and openPlace goes down each one folder by folder, each opened from
 * the handle of the one before. The first place whose last folder passes ownedAlone wins;
 * otherwise the caller gets a code and a sentence to report.
 */
#include "files/journal_folder.h"

#include "files/journal_place.h"
#include "process/error_codes.h"

namespace {

// Another user's folder, or one that another may write, could have a journal put in it or
// taken away: it is none of this user's.
bool ownedAlone(const Folder& folder) {
  FileInfo info;
  // 022 is write permission for group and others: 0755 passes, 0775 leaves 020 and is refused.
  return folderInfo(folder, info) == kSuccess && info.kind == EntryKind::folder &&
         info.owner == effectiveUser() && (info.mode & 022) == 0;
}

std::uint16_t openPlace(const JournalPlace& place, bool make, Folder& opened) {
  Folder at;
  if (const std::uint16_t code = openFolder(place.base, at); code != kSuccess) return code;
  for (const std::string& name : place.within) {
    Folder next;
    bool made = false;
    const std::uint16_t code = openFolderIn(at, name, make, next, made);
    // The sync needs the parent's handle, so it comes before `at` is closed and replaced by
    // `next`.
    if (code == kSuccess && made) {
      // The new folder's entry reaches the disk with the folder it stands in.
      if (const std::uint16_t synced = syncFolder(at); synced != kSuccess) {
        closeFolder(next);
        closeFolder(at);
        return synced;
      }
    }
    closeFolder(at);
    if (code != kSuccess) return code;
    at = std::move(next);
  }
  if (!ownedAlone(at)) {
    closeFolder(at);
    return kAccessDenied;
  }
  opened = std::move(at);
  return kSuccess;
}

std::string withSeparator(std::string path) {
  if (!path.empty() && path.back() != '/' && path.back() != '\\') {
    path += path.find('\\') != std::string::npos ? '\\' : '/';
  }
  return path;
}

}  // namespace

std::uint16_t openJournalFolder(JournalFolder& journals, bool make) {
  closeJournalFolder(journals);
  // Stays the answer when the list of places is empty.
  std::uint16_t code = kPathNotFound;
  for (const JournalPlace& place : journalPlaces()) {
    Folder opened;
    code = openPlace(place, make, opened);
    if (code == kSuccess) {
      journals.path = withSeparator(opened.path);
      journals.folder = std::move(opened);
      journals.code = kSuccess;
      journals.refusal.clear();
      return kSuccess;
    }
  }
  journals.code = code;
  journals.refusal =
      journalPlaces().empty()
          ? "would be written in place, which this build never does"
          : "would be written in place, but no folder of this user's own may keep its journal "
            "(set XDG_STATE_HOME to one)";
  return code;
}

// Leaves `code` and `refusal` as they are, so a reason can still be reported after closing.
void closeJournalFolder(JournalFolder& journals) {
  closeFolder(journals.folder);
  journals.path.clear();
}
