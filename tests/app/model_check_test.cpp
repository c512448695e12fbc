// The model check of writing USERS.DAT: every option of the backup, every state of the target
// and of an older backup, and a stop at every plain operation a run makes (a failure: a full
// disk at a write, an I/O error elsewhere; a signal; a second signal while the first is handled;
// a kill; a power cut keeping any part of what was not synced), each followed by the next run (the
// same, as another user, and with the target renamed meanwhile). After each the rules that make
// USERS.DAT never lost are checked against what the files hold:
// - the userbase's bytes are unchanged;
// - USERS.DAT holds the old bytes or the whole new file, or, where a run left it cut, a copy of
//   the old bytes is kept, and the next run of the same user has put them back;
// - after a whole run the backup holds exactly the old bytes, and a run that stopped left an
//   older backup as it was (or made it the old file itself);
// - no other name's bytes, inode or mode changed;
// - the last line of the report says what is true of USERS.DAT.
// The failures are gathered by option, state, kind of stop and rule, each with one stop that
// shows it, so that a fault found in a thousand stops is one line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "tests/app/journal_stage.h"
#include "tests/app/program_run.h"
#include "tests/support/user_records.h"

namespace {

const ConsoleSetup kPlain = {.terminal = false};
const char* const kTarget = "bbs/USERS.DAT";

struct Option {
  const char* label;
  std::vector<std::string> words;  // after the answers' options
  std::string userbase;
  std::string backup;  // the backup's name, empty: none
  std::string log;     // standard output's file, empty: the console
};

const Option kOptions[] = {
    {"no backup", {}, "bbs/users.qlm", "", ""},
    {"--backup", {"--backup"}, "bbs/users.qlm", "bbs/USERS.DAT~", ""},
    {"--backup=.qlm, the userbase's name",
     {"--backup=.qlm"},
     "bbs/USERS.DAT.qlm",
     "bbs/USERS.DAT.qlm",
     ""},
    {"--backup=.log, the log's name",
     {"--backup=.log"},
     "bbs/users.qlm",
     "bbs/USERS.DAT.log",
     "bbs/USERS.DAT.log"},
};

// The old USERS.DAT: two records that no conversion makes.
std::string oldTarget() {
  std::string bytes(2 * kTargetBytes, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

struct State {
  const char* label;
  std::function<void(MemoryFileSystem&, const Option&)> stage;
  bool asRoot = false;         // the run is root's
  std::string real = kTarget;  // where the target's bytes are: a link's file
};

// The folder bbs with the permission bits `mode`, owned by `owner`, group staff.
void folder(MemoryFileSystem& files, std::uint32_t mode, std::uint32_t owner) {
  files.put("bbs", "", false);
  MemoryFile& bbs = files.files.at("bbs");
  bbs.mode = mode;
  bbs.owner = owner;
  bbs.group = kStaff;
}

void target(MemoryFileSystem& files, std::uint32_t mode = 0644, std::uint32_t owner = kOperator,
            std::uint32_t group = kOperator) {
  files.put(kTarget, oldTarget());
  MemoryFile& file = files.files.at(kTarget);
  file.mode = mode;
  file.owner = owner;
  file.group = group;
}

// An older backup at the name `--backup` gives, USERS.DAT~.
const char* const kOlderBackup = "bbs/USERS.DAT~";

const std::vector<State>& states() {
  static const std::vector<State> all = {
      {"no target", [](MemoryFileSystem& f, const Option&) { folder(f, 0755, kOperator); }},
      {"a file",
       [](MemoryFileSystem& f, const Option&) {
         folder(f, 0755, kOperator);
         target(f);
       }},
      {"a file with a second name",
       [](MemoryFileSystem& f, const Option&) {
         folder(f, 0755, kOperator);
         target(f);
         f.putHardLink("bbs/OTHER.DAT", kTarget);
       }},
      {"a link to a file",
       [](MemoryFileSystem& f, const Option&) {
         folder(f, 0755, kOperator);
         f.put("bbs/real", "", false);
         f.put("bbs/real/USERS.DAT", oldTarget());
         f.putLink(kTarget, "real/USERS.DAT");
       },
       false, "bbs/real/USERS.DAT"},
      {"a read-only file",
       [](MemoryFileSystem& f, const Option&) {
         folder(f, 0755, kOperator);
         target(f, 0444);
       }},
      {"a read-only file, the run root's",
       [](MemoryFileSystem& f, const Option&) {
         folder(f, 0755, kOperator);
         target(f, 0444);
       },
       true},
      {"another user's file",
       [](MemoryFileSystem& f, const Option&) {
         folder(f, 02775, kAnotherUser);
         target(f, 0664, kAnotherUser, kStaff);
       }},
      {"another user's file in a sticky folder",
       [](MemoryFileSystem& f, const Option&) {
         folder(f, 01777, kRoot);
         target(f, 0666, kAnotherUser, kStaff);
       }},
      {"a file in a folder that takes no new file",
       [](MemoryFileSystem& f, const Option&) {
         folder(f, 0555, kAnotherUser);
         target(f);
       }},
      {"a file on a file system without hard links",
       [](MemoryFileSystem& f, const Option&) {
         folder(f, 0755, kOperator);
         target(f);
         f.hardLinks = false;
       }},
      {"a file and an older backup",
       [](MemoryFileSystem& f, const Option&) {
         folder(f, 0755, kOperator);
         target(f);
         f.put(kOlderBackup, "an older backup");
       }},
      {"a file and an older backup that is a link",
       [](MemoryFileSystem& f, const Option&) {
         folder(f, 0755, kOperator);
         target(f);
         f.put("bbs/PRECIOUS", "what the link names");
         f.putLink(kOlderBackup, "PRECIOUS");
       }},
      {"a file and an older backup that is a folder",
       [](MemoryFileSystem& f, const Option&) {
         folder(f, 0755, kOperator);
         target(f);
         f.put(kOlderBackup, "", false);
         f.put(std::string(kOlderBackup) + "/inside", "a file in it");
       }},
      {"a file and another user's older backup in a sticky folder",
       [](MemoryFileSystem& f, const Option&) {
         folder(f, 01777, kRoot);
         target(f);
         f.put(kOlderBackup, "another user's older backup");
         MemoryFile& backup = f.files.at(kOlderBackup);
         backup.owner = kAnotherUser;
         backup.group = kAnotherUser;
       }},
  };
  return all;
}

// The stage of one case: the folder, the target's state, the userbase and the log.
MemoryFileSystem stage(const Option& option, const State& state) {
  MemoryFileSystem files;
  files.pageSize = 512;  // smaller than a record: a cut-short write shows within a record
  state.stage(files, option);
  files.put(option.userbase, madeUpUserbase(36, 3));
  if (!option.log.empty()) files.put(option.log, "the log so far");
  if (state.asRoot) files.user = kRoot;
  return files;
}

// `keep`: the overwrite declined (a run that only puts back what a stopped run owes).
std::vector<std::string> commandLine(const Option& option, bool keep) {
  std::vector<std::string> words = {"--batch", "--acp=NOR", "--no-eall",
                                    keep ? "--keep" : "--overwrite"};
  words.insert(words.end(), option.words.begin(), option.words.end());
  words.push_back(option.userbase);
  words.push_back(kTarget);
  return words;
}

ProgramRun run(MemoryFileSystem& files, const Option& option, bool keep = false) {
  // Each user's journals in a folder of the user's own.
  journalStage() = JournalStage{};
  journalStage().places = {{"", {"state-" + std::to_string(files.user), "qlmtovel"}}};
  ConsoleSetup console = kPlain;
  if (!option.log.empty()) console.consoleFiles = {"", option.log};
  ProgramRun result = runProgram(files, commandLine(option, keep), {}, console);
  journalStage() = JournalStage{};  // as the other tests expect it
  return result;
}

// What the files are after a stop, for the next runs: every entry with its bytes, identity,
// time, owner and mode, what is on the disk, and who runs next. Two stops that leave the same
// need their next runs once (the new files' names drawn differ, and mean nothing).
std::string filesKey(const MemoryFileSystem& files) {
  std::string key = std::to_string(files.user) + ";" + std::to_string(files.boots) + ";";
  for (const auto& [path, entry] : files.files) {
    key += path + "\n" + entry.bytes + "\n" + entry.linkTo + "\n" + std::to_string(entry.identity) +
           "," + std::to_string(entry.modified) + "," + std::to_string(entry.mode) + "," +
           std::to_string(entry.owner) + "," + std::to_string(entry.group) +
           (entry.regular ? "r" : "d") + "\n";
  }
  for (const auto& [path, identity] : files.syncedNames) {
    key += path + "=" + std::to_string(identity) + "\n";
  }
  for (const UnsyncedNameChange& change : files.unsyncedNames) {
    key += change.removed + ">" + change.given + "=" + std::to_string(change.givenIdentity) + "\n";
  }
  for (const auto& [identity, unsynced] : files.unsyncedFiles) {
    key += std::to_string(identity) + ":" + unsynced.synced + "\n";
    for (const UnsyncedWrite& write : unsynced.writes) {
      key += std::to_string(write.cut) + std::to_string(write.position) + write.bytes + "\n";
    }
  }
  return key;
}

// The last line the run wrote, without its line end.
std::string lastLine(const std::string& sent) {
  std::string text = sent;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  const std::size_t end = text.find_last_of("\r\n");
  return end == std::string::npos ? text : text.substr(end + 1);
}

std::string bytesAt(const MemoryFileSystem& files, const std::string& path) {
  return files.exists(path) ? files.bytes(path) : std::string("(none)");
}

// "the old USERS.DAT is kept as NAME" in a run's report, NAME in the target's folder holding
// `old`.
bool keptAsideAsReported(const MemoryFileSystem& files, const std::string& sent,
                         const std::string& target, const std::string& old) {
  const std::string said = "the old USERS.DAT is kept as ";
  const std::size_t at = sent.find(said);
  if (at == std::string::npos) return false;
  const std::size_t start = at + said.size();
  const std::string name = sent.substr(start, sent.find_first_of("\r\n", start) - start);
  const std::string path = target.substr(0, target.rfind('/') + 1) + name;
  return bytesAt(files, path) == old;
}

// Whether some file the stage did not have, outside the target's folder (where a backup is no
// copy to put back), holds the old bytes at its end: a copy, or a journal (its header, then
// the old bytes).
bool copyOfOldKept(const MemoryFileSystem& files, const MemoryFileSystem& before,
                   const std::string& old) {
  for (const auto& [path, entry] : files.files) {
    if (before.exists(path) || !entry.regular || !entry.linkTo.empty()) continue;
    if (path.starts_with("bbs/")) continue;
    if (entry.bytes.size() >= old.size() &&
        entry.bytes.compare(entry.bytes.size() - old.size(), old.size(), old) == 0) {
      return true;
    }
  }
  return false;
}

// What the checks found wrong: by option, state and rule, how many stops of each kind show it,
// and the first that does.
struct Found {
  std::map<std::string, std::size_t> stops;  // by the kind of stop (and the next run)
  std::string example;
};
struct Findings {
  std::map<std::string, Found> faults;
  std::size_t stops = 0;
  std::size_t runs = 0;
  std::map<std::string, std::size_t> stopsByKind;
  std::set<std::string> nextRunsTried;
  std::size_t nextRunsShared = 0;  // stops whose next runs an earlier stop's were

  void add(const std::string& key, const std::string& stop, const std::string& example) {
    Found& found = faults[key];
    if (found.stops.empty()) found.example = stop + ", " + example;
    ++found.stops[stop];
  }
};

// The checks of one moment: after the stopped run, or after the next run.
struct Moment {
  const Option& option;
  const State& state;
  const MemoryFileSystem& stage;  // before the first run
  const std::string& fresh;       // the whole new file
  std::string stopLabel;          // "a failure", ...
  std::string where;              // what happened, for the example
  Findings& findings;

  void fault(const std::string& rule, const std::string& detail) const {
    findings.add(std::string(option.label) + " | " + state.label + " | " + rule, stopLabel,
                 where + ": " + detail);
  }
};

std::string describe(const std::string& bytes, const std::string& old, const std::string& fresh) {
  if (bytes == old) return "the old bytes";
  if (bytes == fresh) return "the whole new file";
  if (bytes == "(none)") return "nothing";
  // Page by page (512 bytes, the model's page): o the old bytes, n the new, 0 zeros, ? other.
  std::string pages;
  for (std::size_t at = 0; at < bytes.size(); at += 512) {
    const std::string page = bytes.substr(at, 512);
    const auto is = [&](const std::string& whole) {
      return whole.compare(at, page.size(), page) == 0;
    };
    pages += at < fresh.size() && is(fresh)                      ? 'n'
             : at < old.size() && is(old)                        ? 'o'
             : page.find_first_not_of('\0') == std::string::npos ? '0'
                                                                 : '?';
  }
  return std::to_string(bytes.size()) + " bytes, neither old nor new (pages " + pages + ")";
}

// The backup's name: the target's file's (where a link leads) and the suffix; empty: none.
std::string backupOf(const Option& option, const State& state) {
  if (option.backup.empty()) return {};
  return state.real + option.backup.substr(std::string(kTarget).size());
}

// `targetBefore`: what USERS.DAT held before this run (after the rollback it owes, for the
// next run); `wholeRun`: this run was not stopped; `sameUserNext`: this is the next run of the
// same user on the same target, which finds what the stopped run left.
void check(const Moment& m, const MemoryFileSystem& runBefore, const MemoryFileSystem& files,
           const ProgramRun& result, const std::string& targetBefore, const std::string& targetPath,
           bool mayBeCut, bool wholeRun) {
  const std::string old = m.stage.exists(m.state.real) ? m.stage.bytes(m.state.real) : "";
  const bool hadTarget = m.stage.exists(m.state.real);
  if (files.bytes(m.option.userbase) != m.stage.bytes(m.option.userbase)) {
    m.fault("the userbase's bytes changed",
            describe(bytesAt(files, m.option.userbase), old, m.fresh));
  }
  const std::string now = bytesAt(files, targetPath);
  const bool whole = now == m.fresh || (hadTarget ? now == old : now == "(none)");
  if (!whole) {
    const bool kept = copyOfOldKept(files, m.stage, old);
    if (!kept) {
      m.fault("USERS.DAT is neither the old bytes nor the whole new file, and no copy is kept",
              describe(now, old, m.fresh));
    } else if (!mayBeCut) {
      m.fault("the next run did not put the old bytes back (a copy is kept)",
              describe(now, old, m.fresh));
    }
  }
  // A file that no one may write is read-only, whoever runs the program.
  if (hadTarget && (m.stage.files.at(m.state.real).mode & 0222) == 0 && now != old) {
    m.fault("a read-only USERS.DAT was written", describe(now, old, m.fresh));
  }
  // A whole run leaves no name of its own in the target's folder but the target and the backup.
  if (wholeRun && result.status != kSignalStatus) {
    for (const auto& [path, entry] : files.files) {
      if (path.starts_with("bbs/") && !runBefore.exists(path) && path != m.state.real &&
          path != backupOf(m.option, m.state)) {
        m.fault("a whole run left a name of its own", path);
      }
    }
  }
  // The link stays a link, to the same file.
  if (m.state.real != kTarget) {
    const MemoryFile& link = m.stage.files.at(kTarget);
    const auto found = files.files.find(kTarget);
    if (found == files.files.end() || found->second.linkTo != link.linkTo) {
      m.fault("the link at USERS.DAT is no longer the link", "");
    }
  }
  const std::string line = lastLine(result.sent);
  const bool converted = line.find("succesfully converted") != std::string::npos ||
                         line.find("is the whole new file") != std::string::npos;
  const bool asItWas = line.find("is as it was") != std::string::npos ||
                       line.find("was put back as it was") != std::string::npos;
  if (converted && now != m.fresh) {
    m.fault("the last line says converted, USERS.DAT is not the whole new file",
            describe(now, old, m.fresh) + ", \"" + line + "\"");
  }
  if (asItWas && now != targetBefore) {
    m.fault("the last line says as it was, USERS.DAT is not",
            describe(now, old, m.fresh) + ", \"" + line + "\"");
  }
  if (wholeRun && result.status == 0 && !converted) {
    m.fault("a whole run ends with 0 but does not say it converted", "\"" + line + "\"");
  }
  // The backup: after a whole run that converted, exactly the bytes USERS.DAT had before it;
  // otherwise as it was, or the old file itself.
  const std::string backupName = backupOf(m.option, m.state);
  const bool backupIsProtected = backupName == m.option.userbase || backupName == m.option.log;
  if (!backupName.empty() && !backupIsProtected) {
    const std::string backup = bytesAt(files, backupName);
    // As it was before this run (the next run's older backup may be the stopped run's).
    const std::string older = bytesAt(runBefore, backupName);
    const bool kept = backup == older && (runBefore.exists(backupName) == files.exists(backupName));
    // A run that stopped once USERS.DAT was the whole new file owes the backup all the same:
    // nothing else holds the old bytes then. Only a backup that could not take its name may
    // be missing, its old file kept aside under the name the report gives.
    if (converted && hadTarget && backup != targetBefore &&
        !keptAsideAsReported(files, result.sent, m.state.real, targetBefore)) {
      m.fault(wholeRun ? "after a whole run the backup is not the old bytes"
                       : "the last line says USERS.DAT is the whole new file, and the backup "
                         "does not hold the old bytes",
              describe(backup, old, m.fresh));
    }
    if (!converted && !kept && backup != targetBefore) {
      m.fault("a run that did not convert changed the older backup",
              describe(backup, old, m.fresh));
    }
  }
  // Every other name: its bytes, inode and mode, and what its folder is.
  for (const auto& [path, before] : m.stage.files) {
    if (path == kTarget || path == m.state.real) continue;
    if (path == backupName && !backupIsProtected) continue;
    const auto after = files.files.find(path);
    if (after == files.files.end()) {
      m.fault("another name is gone", path);
    } else if (after->second.bytes != before.bytes || after->second.identity != before.identity ||
               after->second.mode != before.mode || after->second.linkTo != before.linkTo) {
      m.fault("another name's bytes, inode or mode changed", path);
    }
  }
}

// Renames USERS.DAT as the operator would between two runs (and the disk has it).
void renameTarget(MemoryFileSystem& files) {
  const auto found = files.files.find(kTarget);
  if (found == files.files.end()) return;
  files.files["bbs/USERS.OLD"] = found->second;
  files.files.erase(kTarget);
  files.settle();
}

// The error an operation fails with: a full disk for a write, an I/O error for the rest.
int failureOf(const std::string& operation) {
  return operation.starts_with("writeAt ") ? ENOSPC : EIO;
}

const char* stopName(StopKind kind) {
  switch (kind) {
    case StopKind::failure:
      return "a failure";
    case StopKind::signal:
      return "a signal";
    case StopKind::sameSignalTwice:
      return "the same signal twice";
    case StopKind::secondSignal:
      return "a second signal";
    case StopKind::kill:
      return "a kill";
    case StopKind::crash:
      return "a power cut";
    case StopKind::none:
      break;
  }
  return "no stop";
}

// One stop of the case: the stopped run, its checks, and the next runs with theirs.
// Returns how many operations the stopped run made.
std::uint64_t tryStop(const Option& option, const State& state, const MemoryFileSystem& staged,
                      const std::string& fresh, const RunStop& stop, Findings& findings) {
  MemoryFileSystem files = staged;
  files.stop = stop;
  const ProgramRun stopped = run(files, option);
  ++findings.stops;
  ++findings.stopsByKind[stopName(stop.kind)];
  ++findings.runs;
  const std::string operation = stop.at >= 1 && stop.at <= files.operations.size()
                                    ? files.operations[stop.at - 1]
                                    : "the end";
  std::string where = std::string(stopName(stop.kind)) + " at operation " +
                      std::to_string(stop.at) + " (" + operation + ")";
  if (stop.secondAt != 0 && stop.secondAt <= files.operations.size()) {
    where += ", the second at " + std::to_string(stop.secondAt) + " (" +
             files.operations[stop.secondAt - 1] + ")";
  }
  if (stop.kind == StopKind::crash) where += ", crash seed " + std::to_string(stop.crashSeed);
  Moment moment{option, state, staged, fresh, stopName(stop.kind), where, findings};
  // QLM_MODEL_TRACE="STATE|KIND|AT" (KIND as the report names it): that stop's runs in full.
  const char* traced = std::getenv("QLM_MODEL_TRACE");
  const bool tracing = traced != nullptr && std::string(traced) == std::string(state.label) + "|" +
                                                                       stopName(stop.kind) + "|" +
                                                                       std::to_string(stop.at);
  if (tracing) {
    std::printf("== %s, %s\n%s\n", option.label, where.c_str(), stopped.sent.c_str());
    for (std::size_t i = 0; i < files.operations.size(); ++i) {
      std::printf("  %zu %s\n", i + 1, files.operations[i].c_str());
    }
    for (const auto& [path, entry] : files.files) {
      std::printf("  %s: %zu bytes, inode %llu\n", path.c_str(), entry.bytes.size(),
                  static_cast<unsigned long long>(entry.identity));
    }
  }
  const std::string old = staged.exists(state.real) ? staged.bytes(state.real) : "(none)";
  check(moment, staged, files, stopped, old, state.real, true, false);
  files.stop = RunStop{};
  const std::uint64_t operations = files.operations.size();
  const std::string left = bytesAt(files, state.real);
  // The next runs from files that an earlier stop of this case left the same were tried.
  if (!tracing &&
      !findings.nextRunsTried
           .insert(std::string(option.label) + "|" + state.label + "|" + filesKey(files))
           .second) {
    ++findings.nextRunsShared;
    return operations;
  }

  // A run that said it converted is done: nothing after it brings the old bytes back.
  const bool saidConverted =
      lastLine(stopped.sent).find("succesfully converted") != std::string::npos;
  static const struct {
    const char* label;
    bool anotherUser;
    bool renamed;
    bool keep;
  } nexts[] = {
      {"the next run", false, false, false},
      {"the next run, another user's", true, false, false},
      {"the next run, the target renamed meanwhile", false, true, false},
      // It puts back what is owed, and stops there: what the target is then shows.
      {"the next run, the overwrite declined", false, false, true},
  };
  for (const auto& next : nexts) {
    MemoryFileSystem again = files;
    if (next.anotherUser) again.user = again.user == kRoot ? kOperator : kRoot;
    if (next.renamed) renameTarget(again);
    const ProgramRun result = run(again, option, next.keep);
    ++findings.runs;
    if (tracing) {
      std::printf("== %s\n%s\n", next.label, result.sent.c_str());
      for (const auto& [path, entry] : again.files) {
        std::printf("  %s: %zu bytes, inode %llu\n", path.c_str(), entry.bytes.size(),
                    static_cast<unsigned long long>(entry.identity));
      }
    }
    Moment later = moment;
    later.stopLabel = std::string(stopName(stop.kind)) + ", then " + next.label;
    // What USERS.DAT holds before the next run once what it owes is put back: the old bytes
    // where a copy of them is kept (a whole new file whose run did not end is undone too), else
    // what the stopped run left; another user's run finds no journal of this user's, and takes
    // it as it stands.
    const std::string before = next.anotherUser                    ? left
                               : copyOfOldKept(files, staged, old) ? old
                               : left == fresh                     ? fresh
                                                                   : old;
    if (next.renamed) {
      // The renamed file keeps what the stopped run left, or what a kept copy puts back.
      const std::string kept = bytesAt(again, "bbs/USERS.OLD");
      if (staged.exists(kTarget) && state.real == kTarget && kept != left && kept != old) {
        later.fault("the renamed target changed", describe(kept, old, fresh));
      }
      continue;
    }
    if (saidConverted && bytesAt(again, state.real) != fresh) {
      later.fault("a run said it converted, then USERS.DAT was not the whole new file",
                  describe(bytesAt(again, state.real), old, fresh));
    }
    check(later, files, again, result, before, state.real, next.anotherUser, !next.keep);
  }
  return operations;
}

TEST(ModelCheckTest, USERSDATIsNeverLostAtAnyStop) {
  Findings findings;
  std::size_t cases = 0;
  // The whole new file, as a run without a backup onto no target makes it.
  MemoryFileSystem clean = stage(kOptions[0], states().front());
  const ProgramRun made = run(clean, kOptions[0]);
  const std::string fresh = clean.bytes(kTarget);
  ASSERT_EQ(fresh.size(), 3 * kTargetBytes) << made.sent;
  for (const Option& option : kOptions) {
    for (const State& state : states()) {
      ++cases;
      const MemoryFileSystem staged = stage(option, state);
      // The whole run: its checks, and how many operations it makes.
      MemoryFileSystem whole = staged;
      const ProgramRun result = run(whole, option);
      ++findings.runs;
      Moment moment{option, state, staged, fresh, "no stop", "a whole run", findings};
      const std::string old = staged.exists(state.real) ? staged.bytes(state.real) : "(none)";
      check(moment, staged, whole, result, old, state.real, false, true);
      const std::uint64_t operations = whole.operations.size();
      for (std::uint64_t at = 1; at <= operations + 1; ++at) {
        const bool atEnd = at > operations;  // the power cut right after the run's end
        if (!atEnd) {
          tryStop(option, state, staged, fresh,
                  RunStop{StopKind::failure, at, failureOf(whole.operations[at - 1])}, findings);
          tryStop(option, state, staged, fresh, RunStop{StopKind::kill, at}, findings);
          // A signal, and a second one at each operation its handling makes.
          const std::uint64_t handled =
              tryStop(option, state, staged, fresh, RunStop{StopKind::signal, at}, findings);
          for (std::uint64_t second = at + 1; second <= handled; ++second) {
            for (StopKind kind : {StopKind::sameSignalTwice, StopKind::secondSignal}) {
              tryStop(option, state, staged, fresh, RunStop{kind, at, EIO, second}, findings);
            }
          }
        }
        for (std::uint64_t seed : {std::uint64_t{0}, ~std::uint64_t{0}, at * 7919 + 17}) {
          tryStop(option, state, staged, fresh, RunStop{StopKind::crash, at, EIO, 0, seed},
                  findings);
        }
      }
    }
  }
  std::printf(
      "model check: %zu options x %zu target states = %zu cases; %zu stops tried, %zu "
      "runs\n",
      std::size(kOptions), states().size(), cases, findings.stops, findings.runs);
  for (const auto& [kind, count] : findings.stopsByKind) {
    std::printf("  %s: %zu stops\n", kind.c_str(), count);
  }
  std::printf(
      "  %zu stops left files an earlier stop of their case had left: their next runs "
      "were those\n",
      findings.nextRunsShared);
  std::ostringstream report;
  for (const auto& [key, found] : findings.faults) {
    report << "\n  " << key << "\n    at";
    const char* comma = " ";
    for (const auto& [stop, count] : found.stops) {
      report << comma << stop << " (" << count << ")";
      comma = ", ";
    }
    report << "\n    e.g. " << found.example;
  }
  EXPECT_TRUE(findings.faults.empty())
      << findings.faults.size() << " kinds of fault in the model check:" << report.str();
}

}  // namespace
