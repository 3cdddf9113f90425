// pv-sample-drive: the three kinds of drive, read back through the core, and reproducible runs.
#include "internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

// Handed to posix_spawn() so the tool runs with the test's own environment; POSIX leaves the
// declaration to the program.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A folder of its own for one test, deleted with its contents at the end. sub() only builds a path
// and creates nothing, so the tool can be pointed at a folder that does not exist yet.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "pv-sample-XXXXXX").string();
        // mkdtemp() replaces the X's in place, so the string must be writable and path_ is taken
        // from it only afterwards.
        if (!mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form reports a failed removal there instead of throwing out of the
        // destructor.
        fs::remove_all(path_, ec);
    }
    std::string sub(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Runs the tool with these arguments; its exit status, or -1 when it did not exit normally.
int run_tool(std::vector<std::string> args) {
    // The program's path goes in before any pointer is taken: argv points into these strings, and
    // an insertion afterwards would move them.
    args.insert(args.begin(), PV_SAMPLE_DRIVE);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Output and errors are discarded, so the exit status and the files left behind are what a
    // test can judge.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file and folder under root: content for files, "/" for folders, with mtimes of files.
std::map<std::string, std::string> tree(const std::string& root) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Keys are relative to root, so the trees of two different folders can compare equal.
        std::string rel = fs::relative(e.path(), root).string();
        if (e.is_directory()) {
            all[rel] = "/";
        } else {
            struct stat st;
            stat(e.path().c_str(), &st);
            // The time is in whole seconds, joined to the content as "seconds:content"; a file
            // with the same bytes but another time counts as different.
            all[rel] = std::to_string(st.st_mtime) + ":" + read_text(e.path().string());
        }
    }
    return all;
}

// The names of the documents under root, in the order the core lists them. Each name ends in a
// newline: "novel.md\npoems.md\n" is cut at 8 and 17, and the search from 18 finds nothing more. A
// name without its newline would be left out and show up as a mismatch with the returned count.
std::vector<std::string> documents(const std::string& root) {
    std::vector<char> buf(4096);
    int32_t n = pv_pvv_docs(root.c_str(), buf.data(), int32_t(buf.size()));
    std::vector<std::string> names;
    std::string text = buf.data();
    for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        names.push_back(text.substr(start, nl - start));
    EXPECT_EQ(n, int32_t(names.size()));
    return names;
}

// The line expected in a document's refs file: the text's 64-bit hash as 16 hex digits and its
// size in bytes, separated by tabs. The longest such line has 43 characters, so 64 bytes hold it.
std::string base_line(const std::string& text) {
    char line[64];
    snprintf(line, sizeof line, "base\t%016llx\t%zu\n",
             static_cast<unsigned long long>(fnv1a64(text.data(), text.size())), text.size());
    return line;
}

TEST(SampleDrive, ProvisionedDriveReadsBackThroughTheCore) {
    TempDir tmp;
    const std::string root = tmp.sub("drive");
    ASSERT_EQ(run_tool({root, "--seed", "11", "--days", "150"}), 0);

    int32_t err = 1;
    pv_drive* drive = pv_open(root.c_str(), &err);
    ASSERT_NE(drive, nullptr) << err;
    pv_summary s;
    ASSERT_EQ(pv_summary_get(drive, &s), 0);
    EXPECT_EQ(s.days_written, 150u);
    EXPECT_EQ(s.day_count, 150u);
    EXPECT_EQ(s.source, 0);
    EXPECT_EQ(s.both_copies_valid, 1);
    // The span counts both ends: 150 days in a row would give exactly 150, so anything larger
    // means that at least one day was skipped.
    EXPECT_GT(s.last_day - s.first_day + 1, 150u) << "gaps between runs of writing";
    EXPECT_GE(s.streak_best, 2u);
    std::vector<pv_day> days(150);
    ASSERT_EQ(pv_days_get(drive, days.data(), 150), 150);
    EXPECT_TRUE(
        std::any_of(days.begin(), days.end(), [](const pv_day& d) { return d.words >= 2500; }));
    pv_close(drive);

    // The backup copy is one record older.
    pv_drive_key key;
    // From here both copies are decoded directly with the drive's own keys, so each is judged by
    // itself and not through what pv_open() makes of them.
    ASSERT_EQ(load_key(root.c_str(), &key), 0);
    std::string db = read_text(root + "/stats.db"), bak = read_text(root + "/stats.bak");
    pv_stats_state state;
    uint32_t seq_db = 0, seq_bak = 0;
    ASSERT_EQ(statsdb_decode(reinterpret_cast<const uint8_t*>(db.data()), db.size(), key.enc_key,
                             key.mac_key, &state, nullptr, &seq_db, nullptr),
              0);
    // Decoded second on purpose: state is overwritten, so the 149 days checked below are the
    // backup's, against 150 in the main copy.
    ASSERT_EQ(statsdb_decode(reinterpret_cast<const uint8_t*>(bak.data()), bak.size(), key.enc_key,
                             key.mac_key, &state, nullptr, &seq_bak, nullptr),
              0);
    EXPECT_EQ(seq_bak + 1, seq_db);
    EXPECT_EQ(state.days_written, 149u);

    EXPECT_TRUE(fs::is_directory(root + "/fonts"));
    EXPECT_TRUE(fs::is_regular_file(root + "/Welcome to Penvale.md"));
}

TEST(SampleDrive, DocumentsHaveFullHistories) {
    TempDir tmp;
    const std::string root = tmp.sub("drive");
    ASSERT_EQ(run_tool({root, "--seed", "3"}), 0);
    std::vector<std::string> docs = documents(root);
    // Compared as sets, so the listing order does not matter.
    ASSERT_EQ(std::set<std::string>(docs.begin(), docs.end()),
              (std::set<std::string>{"novel.md", "journal.txt", "poems.md"}));
    // Gathered over all the documents and checked after the loop; a single document need not have
    // both branches.
    std::set<std::string> branches;
    for (const std::string& doc : docs) {
        SCOPED_TRACE(doc);
        const std::string dir = root + "/.pvv/" + doc;
        // rfind() from position 0 can match only at the start, so this asks whether the file
        // begins with "PVV".
        EXPECT_EQ(read_text(dir + "/history.log").rfind("PVV", 0), 0u) << "a header line";
        pv_history* h = pv_history_open(root.c_str(), doc.c_str(), nullptr);
        ASSERT_NE(h, nullptr);
        ASSERT_GE(pv_history_count(h), 5);
        std::set<int32_t> kinds;
        std::string newest, first;
        for (int32_t i = 0; i < pv_history_count(h); i++) {
            pv_history_entry e;
            ASSERT_EQ(pv_history_get(h, i, &e), 0);
            EXPECT_EQ(e.id, i + 1);
            // Every kind other than 't' and 'x' is folded into 'a', so the set compared below is
            // complete once all three groups have occurred.
            kinds.insert(e.kind == 't' || e.kind == 'x' ? e.kind : 'a');
            if (e.kind == 't' || e.kind == 'x') {
                EXPECT_STRNE(e.tag, "");
            }
            branches.insert(e.branch);
            // One byte more than the text, so even a version of length 0 has a buffer; the
            // returned length must not count that byte.
            std::vector<char> text(e.length + 1);
            ASSERT_EQ(pv_version_read(h, e.id, text.data(), int32_t(text.size())),
                      int32_t(e.length));
            // Overwritten on each pass, so after the loop it holds the last entry's text, while
            // first keeps that of entry 0.
            newest.assign(text.data(), e.length);
            if (i == 0) first = newest;
        }
        EXPECT_EQ(kinds, (std::set<int32_t>{'a', 't', 'x'}));
        EXPECT_EQ(read_text(root + "/" + doc), newest);
        EXPECT_EQ(read_text(dir + "/refs"), base_line(newest));

        pv_diff_row rows[512];
        EXPECT_GT(pv_diff(first.data(), int32_t(first.size()), newest.data(),
                          int32_t(newest.size()), rows, 512),
                  0);
        // The live text is the newest version, so a restore adds exactly one version.
        ASSERT_EQ(pv_pvv_revert(h, 1, "2024-05-02 10:00:00"), 0);
        // Taken from the handle opened before the restore, which is expected to show the old count
        // still; the reopened history must show one more.
        int32_t count = pv_history_count(h);
        pv_history_close(h);
        h = pv_history_open(root.c_str(), doc.c_str(), nullptr);
        EXPECT_EQ(pv_history_count(h), count + 1);
        EXPECT_EQ(read_text(root + "/" + doc), first);
        pv_history_close(h);
    }
    EXPECT_EQ(branches, (std::set<std::string>{"main", "second-try"}));
}

// Without a key the folder is not a drive to the core, although its statistics and documents are
// there. A fresh drive is the opposite case: nothing but the fonts folder and the welcome text.
TEST(SampleDrive, UnprovisionedAndFreshDrives) {
    TempDir tmp;
    const std::string unprovisioned = tmp.sub("u"), fresh = tmp.sub("f");
    ASSERT_EQ(run_tool({unprovisioned, "--seed", "4", "--unprovisioned"}), 0);
    EXPECT_FALSE(fs::exists(unprovisioned + "/.pv/drive.key"));
    EXPECT_EQ(pv_is_drive(unprovisioned.c_str()), 0);
    EXPECT_TRUE(fs::is_regular_file(unprovisioned + "/stats.db"));
    EXPECT_EQ(documents(unprovisioned).size(), 3u);
    int32_t err = 0;
    EXPECT_EQ(pv_open(unprovisioned.c_str(), &err), nullptr);
    EXPECT_EQ(err, PV_E_NOT_DRIVE);

    ASSERT_EQ(run_tool({fresh, "--fresh"}), 0);
    std::set<std::string> names;
    // Looks at the top level only, but hidden names are included, so the exact comparison also
    // rules out .pv, .pvv and stats.db.
    for (const auto& e : fs::directory_iterator(fresh)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"fonts", "Welcome to Penvale.md"}));
    EXPECT_TRUE(fs::is_directory(fresh + "/fonts"));
}

// Runs a and b share a seed and must match in names, contents and file times; c has another seed
// and must differ in text and key. Runs d and e name no seed, so their keys must differ from each
// other.
TEST(SampleDrive, SeedsReproduceByteForByte) {
    TempDir tmp;
    ASSERT_EQ(run_tool({tmp.sub("a"), "--seed", "42"}), 0);
    ASSERT_EQ(run_tool({tmp.sub("b"), "--seed", "42"}), 0);
    ASSERT_EQ(run_tool({tmp.sub("c"), "--seed", "43"}), 0);
    ASSERT_EQ(run_tool({tmp.sub("d")}), 0);
    ASSERT_EQ(run_tool({tmp.sub("e")}), 0);
    EXPECT_EQ(tree(tmp.sub("a")), tree(tmp.sub("b")));
    EXPECT_NE(read_text(tmp.sub("a") + "/novel.md"), read_text(tmp.sub("c") + "/novel.md"));
    EXPECT_NE(read_text(tmp.sub("a") + "/.pv/drive.key"),
              read_text(tmp.sub("c") + "/.pv/drive.key"));
    EXPECT_NE(read_text(tmp.sub("d") + "/.pv/drive.key"),
              read_text(tmp.sub("e") + "/.pv/drive.key"));
}

// The total of days written is not capped, but the day records are, at 1024: 1100 days give
// days_written 1100 and day_count 1024, while 0 and 1 give the same number in both.
TEST(SampleDrive, DayCountsAtTheEdges) {
    for (uint32_t days : {0u, 1u, 1100u}) {
        SCOPED_TRACE(days);
        // Made anew on each pass, because the tool refuses a folder that already holds something.
        TempDir tmp;
        const std::string root = tmp.sub("drive");
        ASSERT_EQ(run_tool({root, "--seed", "9", "--days", std::to_string(days)}), 0);
        int32_t err = 1;
        pv_drive* drive = pv_open(root.c_str(), &err);
        ASSERT_NE(drive, nullptr) << err;
        pv_summary s;
        pv_summary_get(drive, &s);
        EXPECT_EQ(s.days_written, days);
        EXPECT_EQ(s.day_count, std::min(days, 1024u));
        pv_close(drive);
        EXPECT_EQ(documents(root).size(), 3u);
    }
}

// A wrong command line exits with 2: no folder, an unknown option, too many days, a missing or
// negative seed, two folders. A folder that is not empty is a refusal and exits with 1.
TEST(SampleDrive, UsageAndRefusals) {
    TempDir tmp;
    EXPECT_EQ(run_tool({}), 2);
    EXPECT_EQ(run_tool({tmp.sub("x"), "--colour"}), 2);
    EXPECT_EQ(run_tool({tmp.sub("x"), "--days", "2001"}), 2);
    EXPECT_EQ(run_tool({tmp.sub("x"), "--seed"}), 2);
    EXPECT_EQ(run_tool({tmp.sub("x"), "--seed", "-1"}), 2);
    EXPECT_EQ(run_tool({tmp.sub("x"), tmp.sub("y")}), 2);
    // Never over a folder that holds something: it could be a real drive.
    fs::create_directories(tmp.sub("full"));
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool runs.
    std::ofstream(tmp.sub("full/stats.db")) << "precious";
    EXPECT_EQ(run_tool({tmp.sub("full"), "--seed", "1"}), 1);
    EXPECT_EQ(read_text(tmp.sub("full/stats.db")), "precious");
}

} // namespace
