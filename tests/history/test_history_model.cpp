// The History tab's model: what it lists, shows and says for each operation.
#include "drives/Drive.h"
#include "history/HistoryModel.h"

#include "HistoryFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString doc = u"novel.md"_s;

// Cuts versions down to their ids, so that a test can state the expected order as a short list.
QList<int32_t> ids(const QList<DocVersion>& versions) {
    QList<int32_t> result;
    for (const DocVersion& v : versions) result.append(v.id);
    return result;
}

// A mounted drive whose one document has these versions; the model has rescanned it.
struct Looking {
    // The fonts folder and the welcome file give the drive the look of a freshly flashed one that
    // was never set up.
    explicit Looking(const QList<LoggedVersion>& versions, const QByteArray& live) {
        drive.makeFolder(u"fonts"_s);
        drive.write(u"Welcome to Penvale.md"_s, "Welcome\n");
        writeHistory(drive, doc, versions, live);
        // The mount ends with the constructor, just after the one rescan that needs it. From then
        // on the model works on the root it has kept, and the tests change files below that root
        // directly.
        MountedDrives mounted{drive.root()};
        model.rescan();
    }
    // Declared before the model so that it is destroyed after it: the folder is there for as long
    // as the model may read it.
    TestDrive drive;
    HistoryModel model;
};

} // namespace

TEST(HistoryModel, StartsAskingForADrive) {
    HistoryModel model;
    // Building a model does not scan. This text stands until the first rescan, which replaces it
    // even when no drive is found.
    EXPECT_EQ(model.status(), u"Plug in a Penvale drive and press Refresh."_s);
    EXPECT_FALSE(model.drives().root());
    EXPECT_FALSE(model.showingDiff());
}

TEST(HistoryModel, WithoutADriveOrAHistoryItSaysSo) {
    HistoryModel model;
    model.rescan();
    EXPECT_FALSE(model.drives().root());
    EXPECT_TRUE(model.documents().isEmpty());
    // One text covers both cases, no drive at all and a drive without a history. Only the root
    // tells them apart.
    EXPECT_EQ(model.status(), HistoryModel::noHistoryText());
    EXPECT_EQ(model.status(), u"No snapshot history on this drive yet. Save a named document on "
                              u"the deck and it will start keeping one."_s);

    TestDrive drive;
    ASSERT_EQ(Drive::provision(drive.root(), Drive::Existing::keep), PvError::ok);
    MountedDrives mounted{drive.root()};
    model.rescan();
    EXPECT_EQ(model.drives().root(), drive.root());
    // The drive is found and set up, yet no document is chosen: the document is an optional
    // without a value, not an empty name.
    EXPECT_FALSE(model.document());
    EXPECT_EQ(model.status(), HistoryModel::noHistoryText());
}

TEST(HistoryModel, LoadsTheVersionsNewestFirstAndShowsTheNewest) {
    // The fixture and the log go from oldest to newest, and the model turns that order round, so
    // the first entry is version 3.
    Looking three({{1, 'a', "one\n", ""}, {2, 'a', "two\n", ""}, {3, 't', "three\n", ""}},
                  "three\n");
    const HistoryModel& model = three.model;
    EXPECT_EQ(model.drives().volumes().size(), 1);
    EXPECT_EQ(model.documents(), QStringList{doc});
    EXPECT_EQ(model.document(), doc);
    EXPECT_EQ(ids(model.versions()), (QList<int32_t>{3, 2, 1}));
    EXPECT_EQ(model.selected(), 3);
    EXPECT_EQ(model.text(), u"three\n"_s);
    EXPECT_FALSE(model.showingDiff());
    EXPECT_EQ(model.status(), u"3 versions."_s);

    // A lone version with id 5 shows that the status counts the entries and does not take the
    // highest id.
    Looking one({{5, 'a', "only\n", ""}}, "only\n");
    EXPECT_EQ(one.model.status(), u"1 version."_s);
}

TEST(HistoryModel, AFolderWithoutALogSaysUnknownError) {
    Looking looking({{1, 'a', "one\n", ""}}, "one\n");
    // The log goes after the model has already listed a version, so the empty list below proves
    // that loadVersions drops the old entries when the history cannot be opened.
    looking.drive.remove(u".pvv/novel.md/history.log"_s);
    looking.model.loadVersions();
    EXPECT_TRUE(looking.model.versions().isEmpty());
    EXPECT_EQ(looking.model.status(), u"unknown error"_s);
}

TEST(HistoryModel, ComparisonsColourAndCountTheDifferingLines) {
    const LineColour grey = DiffColours::unchanged, red = DiffColours::removed,
                     green = DiffColours::added;
    // The grey is pinned to its numbers here, while the cases below compare against the
    // DiffColours constants and would follow any change in them.
    EXPECT_EQ(grey, (LineColour{0.35f, 0.35f, 0.35f, 1}));
    struct Case {
        const char* what;
        QByteArray version, now;
        QList<DiffLine> lines;
        QString status;
    };
    const QString identical = u"This version is identical to the document on the drive now."_s;
    // A changed line is drawn as two lines, the old one and then the new one, but counts once; a
    // removed and an added line in different places count as two. A final newline leaves an empty
    // last line, so "a\nb\nc\n" is compared as four lines.
    const Case cases[] = {
        {"one changed line",
         "a\nb\nc\n",
         "a\nB\nc\n",
         {{u"  a"_s, grey}, {u"- b"_s, red}, {u"+ B"_s, green}, {u"  c"_s, grey}, {u"  "_s, grey}},
         u"1 line differ from the document on the drive now."_s},
        {"a deleted and an added line",
         "a\nb\nc\nd\n",
         "a\nc\nd\ne\n",
         {{u"  a"_s, grey},
          {u"- b"_s, red},
          {u"  c"_s, grey},
          {u"  d"_s, grey},
          {u"+ e"_s, green},
          {u"  "_s, grey}},
         u"2 lines differ from the document on the drive now."_s},
        {"identical texts",
         "a\nb\nc",
         "a\nb\nc",
         {{u"  a"_s, grey}, {u"  b"_s, grey}, {u"  c"_s, grey}},
         identical},
        {"the same lines ended by CR LF",
         "a\r\nb\r\n",
         "a\nb\n",
         {{u"  a"_s, grey}, {u"  b"_s, grey}, {u"  "_s, grey}},
         identical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Looking looking({{1, 'a', c.version, ""}}, c.now);
        looking.model.showSelected(HistoryModel::Pane::comparison);
        EXPECT_TRUE(looking.model.showingDiff());
        EXPECT_EQ(looking.model.diffLines(), c.lines);
        // The model holds either the plain text or the comparison: showing one empties the other.
        EXPECT_EQ(looking.model.text(), QString());
        EXPECT_EQ(looking.model.status(), c.status);
        // Back to the plain view: the text, the status left as it was.
        looking.model.showSelected(HistoryModel::Pane::text);
        // In the CR LF case the plain view still has its carriage returns, although the comparison
        // ignored them.
        EXPECT_EQ(looking.model.text(), QString::fromUtf8(c.version));
        EXPECT_TRUE(looking.model.diffLines().isEmpty());
        EXPECT_EQ(looking.model.status(), c.status);
    }
}

TEST(HistoryModel, TextsTooLongToCompareAreNotCalledIdentical) {
    QByteArray old, now;
    // No old line equals any new one, and at 1020 lines each the diff comes back empty. The model
    // must not take those missing rows for an absence of differences.
    for (int i = 0; i < 1020; ++i) {
        old += "old line " + QByteArray::number(i) + '\n';
        now += "new line " + QByteArray::number(i) + '\n';
    }
    Looking differing({{1, 'a', old, ""}}, now);
    differing.model.showSelected(HistoryModel::Pane::comparison);
    EXPECT_TRUE(differing.model.diffLines().isEmpty());
    EXPECT_EQ(differing.model.status(),
              u"This version and the document on the drive now are too long to compare."_s);

    // The same 1020 lines against themselves do get a verdict, so length alone does not bring up
    // the message.
    Looking same({{1, 'a', old, ""}}, old);
    same.model.showSelected(HistoryModel::Pane::comparison);
    EXPECT_EQ(same.model.status(),
              u"This version is identical to the document on the drive now."_s);
}

TEST(HistoryModel, ARestoreBecomesTheNewestVersionAndIsShown) {
    Looking looking({{1, 'a', "first\n", ""}, {2, 'a', "second\n", ""}}, "second\n");
    HistoryModel& model = looking.model;
    // The choice has to come first: revert takes no argument and restores whichever version is
    // selected.
    model.setSelected(1);
    model.revert();
    EXPECT_EQ(ids(model.versions()), (QList<int32_t>{3, 2, 1}));
    // The selection moves from version 1 to the new entry, since the versions are loaded again
    // after the restore.
    EXPECT_EQ(model.selected(), 3);
    EXPECT_EQ(model.text(), u"first\n"_s);
    EXPECT_EQ(model.status(), u"Restored. Eject the drive before unplugging it."_s);
    EXPECT_EQ(looking.drive.read(doc), "first\n");
}

TEST(HistoryModel, ARestoreOfAVanishedVersionSaysWhy) {
    Looking looking({{1, 'a', "first\n", ""}, {2, 'a', "second\n", ""}}, "second\n");
    HistoryModel& model = looking.model;
    model.setSelected(1);
    looking.drive.remove(u".pvv/novel.md/1.md"_s);
    model.revert();
    // A failed restore adds no entry, and the version whose file is gone stays listed, because its
    // log line is still there.
    EXPECT_EQ(ids(model.versions()), (QList<int32_t>{2, 1}));
    EXPECT_EQ(model.status(), u"Could not restore: could not read or write the drive"_s);
    EXPECT_EQ(looking.drive.read(doc), "second\n");
}

TEST(HistoryModel, PinnedItIgnoresRescans) {
    Looking looking({{1, 'a', "one\n", ""}}, "one\n");
    HistoryModel& model = looking.model;
    model.drives().setPinned(true);
    model.setText(u"placed"_s);
    int announced = 0;
    // Connected after the pin and the text are set, so changes announced by those calls are not
    // counted.
    QObject::connect(&model, &ObservableModel::changed, [&] { ++announced; });
    TestDrive other;
    MountedDrives mounted{other.root()};
    // The pinned drive is no longer mounted here and another one is, so a rescan that ignored the
    // pin could not have kept the root.
    model.rescan();
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(model.drives().root(), looking.drive.root());
    EXPECT_EQ(model.text(), u"placed"_s);

    // A choice placed by hand is announced as the model's own change.
    model.drives().setRoot(other.root());
    // The pin holds off rescans only; a root set directly still takes effect and is announced
    // once.
    EXPECT_EQ(announced, 1);
}

TEST(HistoryModel, OnASampleDriveTheNewestVersionIsTheDocumentNow) {
    TestDrive drive;
    drive.makeSample({u"--seed"_s, u"3"_s});
    HistoryModel model;
    MountedDrives mounted{drive.root()};
    model.rescan();
    ASSERT_FALSE(model.documents().isEmpty());
    EXPECT_EQ(model.document(), model.documents().first());
    // More than one version is needed, because the oldest is compared further down and has to
    // differ from the newest.
    ASSERT_GT(model.versions().size(), 1);
    EXPECT_GT(model.versions().first().id, model.versions().last().id);
    EXPECT_EQ(model.status(), QString::number(model.versions().size()) + u" versions."_s);

    model.showSelected(HistoryModel::Pane::comparison);
    EXPECT_EQ(model.status(), u"This version is identical to the document on the drive now."_s);
    model.setSelected(model.versions().last().id);
    // Selecting a version does not compare it. Without this call the status would still speak of
    // the newest one.
    model.showSelected(HistoryModel::Pane::comparison);
    // The number of lines depends on the sample's content, so only the end of the sentence is
    // checked.
    EXPECT_TRUE(model.status().endsWith(u" differ from the document on the drive now."_s))
        << qPrintable(model.status());
}
