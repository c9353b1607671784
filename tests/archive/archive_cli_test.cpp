// tallyglass-cli archive, render --archive and fetch with the archive, as a
// user runs them.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "archive/archive.h"
#include "emulator/emulator.h"
#include "support/test_files.h"
#include "support/test_journal.h"

namespace tallyglass {
namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;

// Outcome of one command: status is the exit code, or -1 when the shell did not exit normally, for
// instance on a signal; out and err are the contents of stdout.txt and stderr.txt read back after
// the run.
struct CliRun {
  int status;
  std::string out, err;
};

// Each test gets a fresh scratch folder holding sample.xml and small.xml, and every command runs
// inside it. Relative names such as journal.db, error.log or changed.xml therefore resolve there,
// and TearDown removes all of them at once.
class ArchiveCliTest : public ::testing::Test {
 protected:
  // Going by the expected list output, sample.xml is register ZN 402400117 with receipts 130-148
  // and Z-reports 41-43, and small.xml is ZN 402400089 with receipts 5-7 and Z-report 2.
  void SetUp() override {
    dir = test_support::MakeScratchDir("tallyglass-archive-cli");
    Write("sample.xml", test_support::SampleJournal());
    Write("small.xml", test_support::TestJournal());
  }
  void TearDown() override { fs::remove_all(dir); }

  // Binary mode writes the bytes unchanged, which matters for the CR LF blanks and the quoted ZN
  // written by later tests.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  // TALLYGLASS_CLI is a string literal, so adjacent-literal concatenation puts it inside the
  // single quotes. The arguments are not quoted, so the shell splits them and interprets any
  // quotes the caller wrote, as in --register '40"89'. Standard input comes from /dev/null so the
  // CLI can never wait on a prompt. Both output files are overwritten by each call.
  CliRun Cli(const std::string& args) {
    const std::string command = "cd '" + dir.string() + "' && '" TALLYGLASS_CLI "' " + args +
                                " >stdout.txt 2>stderr.txt </dev/null";
    // std::system returns a wait status rather than the exit code; WIFEXITED and WEXITSTATUS
    // decode it, and abnormal ends become -1.
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir / "stdout.txt"), ReadFile(dir / "stderr.txt")};
  }

  fs::path dir;
};

// After one import of sample.xml into the default archive, every filter must give the same status,
// stdout and error.log whether the journal comes from the file or from the archive.
TEST_F(ArchiveCliTest, RendersTheArchiveAsTheJournalFileForEveryChoice) {
  ASSERT_EQ(Cli("archive import sample.xml").status, 0);
  // Each first entry is appended to both commands. The empty one renders everything. The range
  // 200-300 lies past both the receipts (130-148) and the Z-reports (41-43), so it checks that the
  // two sources also agree when nothing matches.
  const char* kChoices[][2] = {
      {"--type z", ""},           {"--type check", ""},      {"--type check+z", ""},
      {"--type service", ""},     {"", ""},                  {"--type z --from 42 --to 43", ""},
      {"--type check --from 133 --to 140", ""},              {"--type check+z --from 135 --to 148", ""},
      {"--type service --from 130 --to 131", ""},            {"--from 200 --to 300", ""},
  };
  for (const auto& choice : kChoices) {
    SCOPED_TRACE(choice[0]);
    // The log is deleted before each run, so its presence reflects only that run. "none" stands
    // for an absent log, so a log that only one of the two runs writes fails the comparison.
    fs::remove(dir / "error.log");
    const CliRun file = Cli(std::string("render sample.xml ") + choice[0]);
    const std::string file_log = fs::exists(dir / "error.log") ? ReadFile(dir / "error.log") : "none";
    fs::remove(dir / "error.log");
    // With no file name after --archive, the command reads the default archive that the import
    // created.
    const CliRun archived = Cli(std::string("render --archive ") + choice[0]);
    const std::string archive_log = fs::exists(dir / "error.log") ? ReadFile(dir / "error.log") : "none";
    EXPECT_EQ(archived.status, file.status) << archived.err;
    EXPECT_EQ(archived.out, file.out);
    EXPECT_EQ(archive_log, file_log);
  }
  // export and reconcile read the archive as the file.
  for (const char* command : {"export --format json", "reconcile --json"}) {
    const std::string c = command;
    // Example: "export --format json" gives the verb "export", so the file run is "export
    // sample.xml --format json" and the archive run is "export --format json --archive
    // journal.db".
    const std::string verb = c.substr(0, c.find(' '));
    const CliRun file = Cli(verb + " sample.xml" + c.substr(c.find(' ')));
    const CliRun archived = Cli(c + " --archive journal.db");
    EXPECT_EQ(archived.status, file.status) << archived.err;
    EXPECT_EQ(archived.out, file.out) << command;
  }
  // A day of the archive renders as a journal of that day's documents.
  const CliRun day = Cli("render --archive journal.db --from-date 15.03.16 --to-date 15.03.16");
  EXPECT_EQ(day.status, 0) << day.err;
  EXPECT_NE(day.out.find("15.03.2016"), std::string::npos);
  EXPECT_EQ(day.out.find("14.03.2016"), std::string::npos);
}

TEST_F(ArchiveCliTest, ImportsListsAndRefuses) {
  CliRun run = Cli("archive import sample.xml");
  EXPECT_EQ(run.status, 0) << run.err;
  // 22 documents is 19 receipts plus 3 Z-reports, matching the list output below.
  EXPECT_EQ(run.out, "sample.xml: added 22, already there 0, conflicts 0\n");
  // A second import of the same file adds nothing and counts every document as already there.
  // Several files are reported one line each, in the order given.
  run = Cli("archive import --archive journal.db sample.xml small.xml");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "sample.xml: added 0, already there 22, conflicts 0\nsmall.xml: added 4, already there 0, conflicts 0\n");

  std::string changed = test_support::TestJournal();
  // The 9 bytes SM="1200" become SM="1300" in one receipt, so receipt 5 differs from its archived
  // copy. That makes one conflict and exit 1, while the other three documents count as already
  // there.
  changed.replace(changed.find("SM=\"1200\""), 9, "SM=\"1300\"");
  Write("changed.xml", changed);
  run = Cli("archive import changed.xml");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "changed.xml: added 0, already there 3, conflicts 1\n");
  EXPECT_NE(run.err.find("receipt 5 (ZN 402400089"), std::string::npos) << run.err;

  // A journal cut at 3000 bytes is not well-formed. The import must exit 2 and leave the archive
  // byte for byte as it was.
  const std::string before = ReadFile(dir / "journal.db");
  Write("cut.xml", test_support::SampleJournal().substr(0, 3000));
  run = Cli("archive import cut.xml");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("nothing imported"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(dir / "journal.db"), before);

  run = Cli("archive list");
  EXPECT_EQ(run.status, 0) << run.err;
  // Registers are listed one block each, separated by a blank line. The conflicts line appears
  // only for the register that has one.
  EXPECT_EQ(run.out,
            "ZN: 402400089\nFN: 5555555555\nreceipts: 3, 5-7, gaps: none\nZ-reports: 1, 2-2, gaps: none\n"
            "dates: 01.04.16 - 07.04.16\nconflicts: 1\n\n"
            "ZN: 402400117\nFN: 3011223344\nreceipts: 19, 130-148, gaps: none\nZ-reports: 3, 41-43, gaps: none\n"
            "dates: 14.03.16 - 16.03.16\n");

  // Two registers: render needs one of them named.
  run = Cli("render --archive");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("ZN 402400089"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ZN 402400117"), std::string::npos) << run.err;
  // --register picks one register, and its render must equal the file's. An unknown register gives
  // 2.
  EXPECT_EQ(Cli("render --archive --register 402400117 --type z").out, Cli("render sample.xml --type z").out);
  EXPECT_EQ(Cli("render --archive --register 999").status, 2);

  // A reader given a missing archive exits 2 and must not create the file.
  for (const char* missing : {"archive list --archive none.db", "render --archive none.db"}) {
    EXPECT_EQ(Cli(missing).status, 2) << missing;
    EXPECT_FALSE(fs::exists(dir / "none.db"));
  }
}

// Overwrites one archived document's text as an older program, taking a
// damaged copy from a noisy line, would have kept it.
void Poison(const fs::path& archive, int number, const std::string& text) {
  // The archive is rewritten directly through SQLite, behind the CLI's back. An ASSERT failing in
  // this void helper returns only from Poison, and the calling test goes on.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(archive.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE documents SET text = ? WHERE class = 1 AND number = ?", -1, &stmt,
                               nullptr),
            SQLITE_OK);
  // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns. The text is stored as a
  // blob.
  sqlite3_bind_blob(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(stmt, 2, number);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  sqlite3_finalize(stmt);
  // sqlite3_changes still reports the count of the finalized UPDATE. Exactly one row must match,
  // because only one register is archived when this is called.
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);
}

// A damaged copy in the archive is listed by archive check, is not served but
// fetched again, and gives its place to the sound copy: check is clean after.
TEST_F(ArchiveCliTest, ADamagedArchivedCopyIsListedUntilAFetchReplacesIt) {
  ASSERT_EQ(Cli("archive import small.xml").status, 0);
  const std::string journal = test_support::TestJournal();
  // The slice runs from the document whose DAT carries DI="2" to its closing tag; the 6 is the
  // length of "</MAC>". Poison stores it as receipt 6.
  const std::size_t from = journal.find("<DAT DI=\"2\"");
  std::string damaged = journal.substr(from, journal.find("</MAC>", from) + 6 - from);
  // The 10 bytes SM="10000" become SM="1O000", which the loader refuses.
  damaged.replace(damaged.find("SM=\"10000\""), 10, "SM=\"1O000\"");  // a letter O for a zero
  Poison(dir / "journal.db", 6, damaged);

  CliRun run = Cli("archive check");
  EXPECT_EQ(run.status, 1);
  // rfind(..., 0) == 0 checks that the output begins with this failure line.
  EXPECT_EQ(run.out.rfind("fails: receipt 6 (ZN 402400089, FN 5555555555): the loader refuses it: ", 0), 0u)
      << run.out;
  EXPECT_NE(run.out.find("\ndocuments 4, failing 1, conflicts 0\n"), std::string::npos) << run.out;

  // The emulator serves the sound journal. A fetch with --no-archive gives the reference tape.
  // ClearRecords then makes Received show only the next fetch's traffic.
  emulator::RegisterEmulator reg(journal);
  std::string error;
  ASSERT_TRUE(reg.Start(&error)) << error;
  const std::string fetch = "fetch --port " + reg.PortName() + " --speed 115200 --from 5 --to 7";
  const std::string tape = Cli(fetch + " --no-archive").out;
  reg.ClearRecords();
  run = Cli(fetch);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, tape);
  // The message reads "from the archive: 2, from the register: 1": receipts 5 and 7 are served
  // from the archive and only the damaged receipt 6 is fetched from the register.
  EXPECT_NE(run.err.find("из архива: 2, с аппарата: 1"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("повреждённая копия заменена полученной с аппарата: чек 6 (ЗН 402400089)"),
            std::string::npos)
      << run.err;
  // A request for part 3 of receipt 6 shows that the fetch read receipt 6 part by part beyond its
  // first parts.
  EXPECT_NE(reg.Received().find("B;1;6;3;"), std::string::npos) << "receipt 6 crossed the line whole";

  run = Cli("archive check");
  EXPECT_EQ(run.status, 0) << run.out;
  // After the replacement the check is clean and reports one damaged copy replaced.
  EXPECT_EQ(run.out, "documents 4, failing 0, conflicts 0, damaged copies replaced 1\n");
  run = Cli("archive list");
  EXPECT_EQ(run.out.find("conflicts"), std::string::npos) << "a replaced copy is no conflict";

  // A real conflict is listed too.
  std::string changed = journal;
  // The same one-sum change as above, imported on top, gives a real conflict that check must list
  // with exit 1.
  changed.replace(changed.find("SM=\"1200\""), 9, "SM=\"1300\"");
  Write("changed.xml", changed);
  EXPECT_EQ(Cli("archive import changed.xml").status, 1);
  run = Cli("archive check");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("conflict: receipt 5 (ZN 402400089, FN 5555555555): a differing copy fetched "),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Cli("archive check --archive none.db").status, 2);
  EXPECT_FALSE(fs::exists(dir / "none.db"));
}

// Importing follows the archive's rule: a document that fails its check is
// named and not imported, the others are.
TEST_F(ArchiveCliTest, ImportRefusesADocumentThatFailsItsCheck) {
  // With receipt 6 damaged in the file, the import stores the three sound documents, refuses the
  // fourth and exits 1. A later check is clean because the refused document never entered the
  // archive.
  std::string journal = test_support::TestJournal();
  journal.replace(journal.find("SM=\"10000\""), 10, "SM=\"1O000\"");
  Write("damaged.xml", journal);
  const CliRun run = Cli("archive import damaged.xml");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "damaged.xml: added 3, already there 0, conflicts 0, refused 1\n");
  EXPECT_NE(run.err.find("not imported: receipt 6 (ZN 402400089, FN 5555555555): the loader refuses it"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Cli("archive check").status, 0);
}

// A fetch that could not keep everything still prints the tape, names what
// was not kept and exits 6; files that cannot be written at all are found
// before connecting.
TEST_F(ArchiveCliTest, AFetchThatCouldNotKeepEverythingExitsSix) {
  emulator::RegisterEmulator reg(test_support::TestJournal());
  std::string error;
  ASSERT_TRUE(reg.Start(&error)) << error;
  const std::string fetch = "fetch --port " + reg.PortName() + " --speed 115200 --from 5 --to 7";
  const std::string tape = Cli(fetch + " --no-archive").out;
  ASSERT_NE(tape, "");

  // A full disk under temp.xml and under --out: the kernel's full device.
  fs::remove(dir / "temp.xml");
  // The kernel's full device fails every write. temp.xml is a symlink to it and --out points at
  // it, so both writes fail. The fetch must still print the whole tape, exit 6 and name both
  // files.
  fs::create_symlink("/dev/full", dir / "temp.xml");
  CliRun run = Cli(fetch + " --no-archive --out /dev/full");
  EXPECT_EQ(run.status, 6) << run.err;
  EXPECT_EQ(run.out, tape);
  EXPECT_NE(run.err.find("Не удалось записать файл temp.xml: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("/dev/full"), std::string::npos) << run.err;
  fs::remove(dir / "temp.xml");

  // An archive that another program holds locked past the busy time-out, and
  // still at the end: every document is named.
  { Archive create((dir / "locked.db").string()); }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "locked.db").c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock and holds it until the ROLLBACK, so every write the CLI
  // tries during the fetch times out as busy.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  run = Cli(fetch + " --archive locked.db");
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(run.status, 6) << run.err;
  EXPECT_EQ(run.out, tape);
  EXPECT_NE(run.err.find("Архив не сохранил документы: чек 5 (ЗН 402400089), чек 6 (ЗН 402400089), "
                         "чек 7 (ЗН 402400089)"),
            std::string::npos)
      << run.err;

  // Nothing touched when --out or --pdf cannot be written at all.
  reg.ClearRecords();
  // Each output cannot be written at all: the folder is missing, the path is a folder, or the
  // parent is a file. The fetch must exit 2 before sending anything, so Received stays empty.
  for (const char* bad : {" --out missing/tape.txt", " --pdf .", " --out small.xml/tape.txt"}) {
    run = Cli(fetch + bad);
    EXPECT_EQ(run.status, 2) << bad << ": " << run.err;
    // Every entry begins with " --", so bad[3] is 'o' for --out and 'p' for --pdf.
    EXPECT_NE(run.err.find(bad[3] == 'o' ? "--out: " : "--pdf: "), std::string::npos) << run.err;
  }
  EXPECT_EQ(reg.Received(), "");
}

// The names of the files in the test's folder.
std::set<std::string> Files(const fs::path& dir) {
  std::set<std::string> names;
  // Only names directly in the folder are collected, not those in subfolders.
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Five reading commands run against the archive, an empty file and a file of XML text. None may
// change or add a file, and both non-archives must be refused with exit 2.
TEST_F(ArchiveCliTest, ReadingNeverWritesAndAFileThatHoldsNoArchiveIsRefused) {
  ASSERT_EQ(Cli("archive import sample.xml").status, 0);
  Write("empty.db", "");
  Write("text.db", test_support::TestJournal());
  const char* kReaders[] = {"archive list --archive %s", "render --archive %s", "export --archive %s --format json",
                            "reconcile --archive %s", "archive check --archive %s"};
  // Only the first %s is replaced; each pattern has exactly one.
  const auto command = [](const char* pattern, const std::string& file) {
    std::string c = pattern;
    return c.replace(c.find("%s"), 2, file);
  };
  // The output files are removed before the snapshot, and erased from the later set, because every
  // run rewrites them.
  fs::remove(dir / "stdout.txt");
  fs::remove(dir / "stderr.txt");
  const std::set<std::string> files = Files(dir);
  const std::string archive = ReadFile(dir / "journal.db");
  for (const char* reader : kReaders) {
    const CliRun run = Cli(command(reader, "journal.db"));
    // The sound archive must not be refused. Status 1 is allowed, because check and reconcile may
    // report findings.
    EXPECT_NE(run.status, 2) << reader << "\n" << run.err;
    EXPECT_FALSE(run.out.empty()) << reader;
    for (const char* file : {"empty.db", "text.db"}) {
      const CliRun refused = Cli(command(reader, file));
      EXPECT_EQ(refused.status, 2) << reader << " " << file;
      EXPECT_NE(refused.err.find(std::string(file) + ": not an archive"), std::string::npos) << refused.err;
    }
  }
  std::set<std::string> after = Files(dir);
  after.erase("stdout.txt");
  after.erase("stderr.txt");
  after.erase("error.log");  // render's own work file
  // A SQLite database left in WAL mode would leave -wal and -shm files beside it; the set
  // comparison catches any new file.
  EXPECT_EQ(after, files);  // no journal.db-wal, no journal.db-shm
  EXPECT_EQ(ReadFile(dir / "journal.db"), archive);
  EXPECT_EQ(fs::file_size(dir / "empty.db"), 0u);
  EXPECT_EQ(ReadFile(dir / "text.db"), test_support::TestJournal());

  // An import that takes no file makes no archive.
  Write("cut.xml", test_support::SampleJournal().substr(0, 3000));
  // Neither file is usable, one cut short and one missing, so the import exits 2 without creating
  // new.db.
  const CliRun none = Cli("archive import --archive new.db cut.xml missing.xml");
  EXPECT_EQ(none.status, 2);
  EXPECT_FALSE(fs::exists(dir / "new.db"));
}

// The archive keys a register by its ZN's value: one holding '"' (written
// "&quot;" in the journal) is listed and chosen as it reads.
TEST_F(ArchiveCliTest, RegistersAreKeyedByTheirDecodedZn) {
  // The replace at at + 4 skips the four bytes ZN=" and swaps the 9 digits. For example,
  // ZN="402400089" becomes ZN="40&quot;89". The search restarts at at, and the replaced text no
  // longer matches.
  std::string text = test_support::TestJournal();
  for (auto at = text.find("ZN=\"402400089\""); at != std::string::npos; at = text.find("ZN=\"402400089\"", at))
    text.replace(at + 4, 9, "40&quot;89");
  Write("quote.xml", text);
  ASSERT_EQ(Cli("archive import quote.xml").status, 0);
  // The list shows the decoded value 40"89, not the entity.
  EXPECT_EQ(Cli("archive list").out.rfind("ZN: 40\"89\n", 0), 0u);
  const CliRun rendered = Cli("render --archive --register '40\"89'");
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_EQ(rendered.out, Cli("render quote.xml").out);
}

// An archive that cannot be used must stop the fetch before it touches the line.
TEST_F(ArchiveCliTest, FetchRefusesAnUnusableArchiveBeforeConnecting) {
  emulator::RegisterEmulator reg(test_support::TestJournal());
  std::string error;
  ASSERT_TRUE(reg.Start(&error)) << error;
  const std::string fetch = "fetch --port " + reg.PortName() + " --speed 115200 --from 5 --to 7";
  // Writing XML text where the SQLite archive would be makes the default archive unusable. The
  // fetch must name it, leave it unchanged and send nothing.
  Write("journal.db", test_support::TestJournal());  // not SQLite
  const std::string before = ReadFile(dir / "journal.db");
  CliRun run = Cli(fetch);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("journal.db"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(dir / "journal.db"), before);
  EXPECT_EQ(reg.Received(), "");

  // With the archive off the fetch works as ever.
  run = Cli(fetch + " --no-archive");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string tape = run.out;
  // The bad file is removed so the next fetch creates the default archive afresh.
  fs::remove(dir / "journal.db");

  // The default archive: the second fetch serves all three and says so.
  EXPECT_EQ(Cli(fetch).status, 0);
  run = Cli(fetch);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, tape);
  EXPECT_EQ(run.err, "из архива: 3, с аппарата: 0\n");

  // A differing archived copy: the fetch completes and names it, exit 5.
  std::string changed = test_support::TestJournal();
  changed.replace(changed.find("SM=\"1200\""), 9, "SM=\"1300\"");
  Write("changed.xml", changed);
  // other.db holds a receipt 5 that differs from the register's. The fetch still prints the
  // register's tape, names receipt 5 and exits 5.
  ASSERT_EQ(Cli("archive import --archive other.db changed.xml").status, 0);
  run = Cli(fetch + " --archive other.db");
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.out, tape);
  EXPECT_NE(run.err.find("чек 5 (ЗН 402400089)"), std::string::npos) << run.err;
}


// The same journal with its DAT and MAC attributes set apart by tabs, line
// breaks or several spaces (still well-formed XML, the same documents) reads
// the same everywhere as written with single spaces.
std::string WithBlanks(const std::string& journal, const std::string& blank) {
  // The output is reserved at twice the input size only to limit growth.
  std::string out;
  out.reserve(journal.size() * 2);
  // in_tag starts at a "<DAT " or "<MAC " start tag, a quote toggles in_value, and a '>' outside a
  // value ends the tag. Only spaces inside such a tag and outside values are replaced. Example
  // with "\t": <DAT DI="2" V="a b"> becomes <DAT\tDI="2"\tV="a b">, and the space inside the value
  // stays.
  bool in_tag = false, in_value = false;
  for (std::size_t i = 0; i < journal.size(); ++i) {
    const char c = journal[i];
    if (!in_tag && (journal.compare(i, 5, "<DAT ") == 0 || journal.compare(i, 5, "<MAC ") == 0)) in_tag = true;
    if (in_tag && c == '"') in_value = !in_value;
    if (in_tag && !in_value && c == '>') in_tag = false;
    out += in_tag && !in_value && c == ' ' ? blank : std::string(1, c);
  }
  return out;
}

TEST_F(ArchiveCliTest, AttributesApartByAnyBlanksReadAsBySingleSpaces) {
  // The commands cover rendering, export, reconcile, import and reading back the archive, all run
  // on the same journal.
  const std::string& single = test_support::SampleJournal();
  const std::string commands[] = {
      "render @.xml --type check+z --from 130 --to 148",
      "render @.xml --type z --from 41 --to 43",
      "export @.xml --format json",
      "reconcile @.xml --json",
      "archive import @.xml --archive @.db",
      "render --archive @.db --type check --from 133 --to 140",
      "archive list --archive @.db",
  };
  // For one journal the lambda returns each command's status, stdout and stderr as a single
  // string. It also returns the emulator's split of the journal, as class, number and time stamp
  // for each document.
  auto outputs = [&](const std::string& journal, const std::string& tag) {
    Write(tag + ".xml", journal);
    std::vector<std::string> out;
    for (std::string command : commands) {
      // Every @ is replaced, because the import command carries two.
      for (std::size_t at; (at = command.find('@')) != std::string::npos;) command.replace(at, 1, tag);
      const CliRun run = Cli(command);
      out.push_back(std::to_string(run.status) + "\n" + run.out + run.err);
    }
    std::vector<std::string> served;
    for (const auto& d : emulator::SplitJournal(journal))
      served.push_back(std::to_string(d.class_code) + " " + std::to_string(d.number) + " " + d.time_stamp);
    return std::make_pair(out, served);
  };
  const auto want = outputs(single, "single");
  // Index 4 is the import; it must succeed on the original and the split must find all 22
  // documents, or the comparisons mean nothing.
  ASSERT_EQ(want.first[4].rfind("0\n", 0), 0u) << want.first[4];
  ASSERT_EQ(want.second.size(), 22u);
  for (const std::string blank : {"\t", "\r\n", "   "}) {
    SCOPED_TRACE(testing::PrintToString(blank));
    const std::string journal = WithBlanks(single, blank);
    ASSERT_NE(journal, single);
    const auto got = outputs(journal, "blanks");
    for (std::size_t i = 0; i < std::size(commands); ++i) {
      // The import names its file.
      std::string expected = want.first[i];
      // The outputs name their files, so "single." becomes "blanks." before comparing; 7 is the
      // length of "single.".
      for (std::size_t at; (at = expected.find("single.")) != std::string::npos;) expected.replace(at, 7, "blanks.");
      EXPECT_EQ(got.first[i], expected) << commands[i];
    }
    EXPECT_EQ(got.second, want.second);
    // The archive is removed so each blank kind imports into an empty archive. Otherwise the
    // import line would count the documents as already there.
    fs::remove(dir / "blanks.db");
  }
}

}  // namespace
}  // namespace tallyglass
