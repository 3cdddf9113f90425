// The property-list reader: every value kind, nesting, and the shapes it must refuse.
#include "platform/PropertyList.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Supplies the header and the root element, so a case tests only its body; texts passed without it
// test the root itself.
QByteArray plist(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
           "</plist>";
}

TEST(PropertyList, ReadsEveryKindOfValue) {
    const auto value = PropertyList::parse(
        plist("<dict><key>s</key><string> a &amp; b\n</string><key>i</key><integer>-42</integer>"
              "<key>big</key><integer>18446744073709551615</integer><key>r</key><real>1.5e10</real>"
              "<key>t</key><true/><key>f</key><false/><key>d</key><data>AAEC</data>"
              "<key>when</key><date>2024-01-02T03:04:05Z</date>"
              "<key>list</key><array><string>x</string><array/><dict/></array></dict>"));
    ASSERT_TRUE(value);
    const QVariantMap dict = value->toMap();
    // Spaces and the line break around the text are kept, and the entity is decoded.
    EXPECT_EQ(dict[u"s"_s], QVariant(u" a & b\n"_s));
    EXPECT_EQ(dict[u"i"_s], QVariant(qint64(-42)));
    // This is the largest 64-bit unsigned value. It does not fit a qint64, so it has to come back
    // as quint64, while -42 above is signed.
    EXPECT_EQ(dict[u"big"_s], QVariant(quint64(18446744073709551615ull)));
    EXPECT_EQ(dict[u"r"_s], QVariant(1.5e10));
    EXPECT_EQ(dict[u"t"_s], QVariant(true));
    EXPECT_EQ(dict[u"f"_s], QVariant(false));
    // The length is given because the first byte is zero and would otherwise end the text at once.
    EXPECT_EQ(dict[u"d"_s], QVariant(QByteArray("\x00\x01\x02", 3)));
    EXPECT_EQ(dict[u"when"_s].toDateTime(),
              QDateTime::fromString(u"2024-01-02T03:04:05Z"_s, Qt::ISODate));
    const QVariantList list = dict[u"list"_s].toList();
    ASSERT_EQ(list.size(), 3);
    // An empty array and an empty dictionary keep their kinds and do not turn into an empty value.
    EXPECT_EQ(list[1].typeId(), QMetaType::QVariantList);
    EXPECT_EQ(list[2].typeId(), QMetaType::QVariantMap);
}

TEST(PropertyList, RefusesWhatIsNotAPropertyList) {
    // Well formed and properly closed, so its depth of 100 is the only reason to refuse it.
    const QByteArray deep =
        QByteArray("<array>").repeated(100) + QByteArray("</array>").repeated(100);
    // Among them are a key without a value, a value without a key, a number with trailing letters,
    // an unknown element, a dictionary left open and two values under one root.
    for (const QByteArray& text :
         {QByteArray(), QByteArray("not xml at all"), QByteArray("<dict></dict>"), plist(""),
          plist("<dict><key>a</key></dict>"), plist("<dict><string>a</string></dict>"),
          plist("<integer>12x</integer>"), plist("<real>fast</real>"), plist("<blob/>"),
          plist("<dict><key>a</key><string>b</string>"),
          plist("<string>a</string><string>b</string>"), plist(deep)}) {
        EXPECT_FALSE(PropertyList::parse(text)) << text.constData();
    }
}

TEST(PropertyList, WritesWhatItReads) {
    const QVariantMap value{{u"WholeDisks"_s, QVariantList{u"sdb"_s, u"disk 10"_s}},
                            {u"Internal"_s, false},
                            {u"Size"_s, QVariant::fromValue<quint64>(30752636928ull)},
                            {u"MediaName"_s, u"<Generic> & Co"_s}};
    // Names and texts with spaces, angle brackets and ampersands must survive, so writing has to
    // escape what parsing decodes.
    const auto back = PropertyList::parse(PropertyList::write(value));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toMap()[u"WholeDisks"_s], value[u"WholeDisks"_s]);
    EXPECT_EQ(back->toMap()[u"Internal"_s], QVariant(false));
    // Compared as a number, so it does not matter whether the reader chose the signed or the
    // unsigned type.
    EXPECT_EQ(back->toMap()[u"Size"_s].toULongLong(), 30752636928ull);
    EXPECT_EQ(back->toMap()[u"MediaName"_s], value[u"MediaName"_s]);
}

} // namespace
