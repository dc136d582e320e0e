// The INI reader and writer over small files: the reading rules, in-place updates that keep
// every other byte, the append rules, values that read back as written, UTF-8 files, refusals
// of what the format cannot carry, and the file store's handling of unusable files and targets.

#include "params/IniFileStore.h"
#include "params/IniText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvix::params {
namespace {

struct ReadCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    std::optional<QString> expected;
};

// One row per reading rule.
const ReadCase kReadCases[] = {
    {"plain", "[A]\r\nk=v\r\n", "A", "k", "v"},
    {"section_case", "[Srv_Par]\r\nk=v\r\n", "SRV_PAR", "k", "v"},
    {"key_case", "[A]\r\nLabel_X=v\r\n", "A", "LABEL_x", "v"},
    {"blanks_around_key_and_value", "[A]\r\n \t k \t=  v w \t\r\n", "A", "k", "v w"},
    {"blanks_around_section", "  [ A ]  \r\nk=v\r\n", "A", "k", "v"},
    {"double_quotes", "[A]\r\nk=\"  v \"\r\n", "A", "k", "  v "},
    {"single_quotes", "[A]\r\nk='v'\r\n", "A", "k", "v"},
    {"unmatched_quotes_stay", "[A]\r\nk=\"v'\r\n", "A", "k", "\"v'"},
    {"one_quote_stays", "[A]\r\nk=\"\r\n", "A", "k", "\""},
    {"quotes_inside_stay", "[A]\r\nk=a\"b\"\r\n", "A", "k", "a\"b\""},
    {"empty_value_is_empty_not_missing", "[A]\r\nk=\r\n", "A", "k", ""},
    {"missing_key", "[A]\r\nk=v\r\n", "A", "x", std::nullopt},
    {"missing_section", "[A]\r\nk=v\r\n", "B", "k", std::nullopt},
    {"key_in_other_section", "[A]\r\nk=v\r\n[B]\r\nj=w\r\n", "A", "j", std::nullopt},
    {"value_after_first_equals", "[A]\r\nk=a=b;c\r\n", "A", "k", "a=b;c"},
    {"semicolon_line_is_comment", "[A]\r\n;k=v\r\nk=w\r\n", "A", "k", "w"},
    {"indented_semicolon_is_comment", "[A]\r\n  ;k=v\r\n", "A", "k", std::nullopt},
    {"hash_starts_no_comment", "[A]\r\n#k=v\r\n", "A", "#k", "v"},
    {"line_without_equals_is_no_key", "[A]\r\nk\r\nk=v\r\n", "A", "k", "v"},
    {"first_duplicate_key_wins", "[A]\r\nk=1\r\nK=2\r\n", "A", "k", "1"},
    {"first_duplicate_section_wins", "[A]\r\nj=1\r\n[a]\r\nk=2\r\n", "A", "k", std::nullopt},
    {"header_name_runs_to_last_bracket", "[A]B]\r\nk=v\r\n", "A]B", "k", "v"},
    {"lf_line_ends", "[A]\nk=v\nj=w\n", "A", "j", "w"},
    {"cr_line_ends", "[A]\rk=v\rj=w\r", "A", "j", "w"},
    {"mixed_line_ends", "[A]\r\nk=v\nj=w\rx=y", "A", "x", "y"},
    {"no_final_line_end", "[A]\r\nk=v", "A", "k", "v"},
    {"bom_skipped", "\xEF\xBB\xBF[A]\r\nk=v\r\n", "A", "k", "v"},
    {"utf8_after_bom",
     "\xEF\xBB\xBF[A]\r\nk=\xC2\xB0"
     "C \xE2\x82\xAC\r\n",
     "A", "k", QString::fromUtf8("\u00B0C \u20AC")},
    {"utf8_names_ignore_ascii_case", "\xEF\xBB\xBF[Srv_Par]\r\nLabel_X=v\r\n", "SRV_PAR", "label_x", "v"},
    {"keys_before_any_section_belong_to_none", "k=v\r\n[A]\r\n", "A", "k", std::nullopt},
    {"latin1_bytes",
     "[A]\r\nk=\xB0"
     "C\r\n",
     "A", "k",
     QString::fromLatin1("\xB0"
                         "C")},
};

TEST(IniText, ReadingRules)
{
    for (const ReadCase& c : kReadCases) {
        const IniText ini{QByteArray(c.file)};
        EXPECT_EQ(ini.value(QString::fromLatin1(c.section), QString::fromLatin1(c.key)), c.expected) << c.name;
    }
}

TEST(IniText, ValuesAreCutAt119CharactersAfterTheQuotesAreRemoved)
{
    const QByteArray long200(200, 'x');
    const IniText plain(QByteArray("[A]\r\nk=") + long200 + "\r\n");
    EXPECT_EQ(plain.value("A", "k"), QString(119, 'x'));
    const IniText quoted(QByteArray("[A]\r\nk=\"") + QByteArray(119, 'y') + "\"\r\n");
    EXPECT_EQ(quoted.value("A", "k"), QString(119, 'y'));
}

struct IniWriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// One row per writing rule; `after` is the whole file, byte for byte.
const IniWriteCase kWriteCases[] = {
    {"new_file", "", "A", "k", "v", "[A]\r\nk=v\r\n"},
    {"update_in_place_keeps_everything_else",
     "; head\n[X]\nforeign = 1 ; not a comment\n\n[A]\r\n  K  = old\r\n# other\r\nz=9\r\n", "a", "k", "new",
     "; head\n[X]\nforeign = 1 ; not a comment\n\n[A]\r\nK=new\r\n# other\r\nz=9\r\n"},
    {"update_keeps_line_end_of_its_line", "[A]\nk=1\rj=2", "A", "k", "3", "[A]\nk=3\rj=2"},
    {"update_first_duplicate", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", "3", "[A]\r\nk=3\r\nk=2\r\n"},
    {"update_in_first_duplicate_section", "[A]\r\nj=1\r\n[A]\r\nk=2\r\n", "A", "k", "3",
     "[A]\r\nj=1\r\nk=3\r\n[A]\r\nk=2\r\n"},
    {"append_at_end_of_section_before_blanks", "[A]\r\nj=1\r\n\r\n[B]\r\nx=1\r\n", "A", "k", "2",
     "[A]\r\nj=1\r\nk=2\r\n\r\n[B]\r\nx=1\r\n"},
    {"append_to_last_section_without_final_end", "[A]\nj=1", "A", "k", "2", "[A]\nj=1\r\nk=2\r\n"},
    {"append_section_without_blank_line", "[A]\r\nj=1\r\n", "B", "k", "2", "[A]\r\nj=1\r\n[B]\r\nk=2\r\n"},
    {"append_section_after_missing_final_end", "; only a comment", "B", "k", "2", "; only a comment\r\n[B]\r\nk=2\r\n"},
    {"bom_kept", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "A", "k", "2", "\xEF\xBB\xBF[A]\r\nk=2\r\n"},
    {"commented_key_is_not_updated", "[A]\r\n;k=1\r\n", "A", "k", "2", "[A]\r\n;k=1\r\nk=2\r\n"},
    {"value_may_hold_equals_and_semicolons", "", "A", "k", "a=b;c", "[A]\r\nk=a=b;c\r\n"},
    {"empty_value", "[A]\r\nk=1\r\n", "A", "k", "", "[A]\r\nk=\r\n"},
    // Values that the reading rules would change go inside a pair of quotes.
    {"blanks_at_the_ends_quoted", "", "A", "k", " padded\t", "[A]\r\nk=\" padded\t\"\r\n"},
    {"quoted_value_quoted_again", "[A]\r\nk=1\r\n", "A", "k", "\"q\"", "[A]\r\nk=\"\"q\"\"\r\n"},
    {"single_quoted_value_quoted", "", "A", "k", "'q'", "[A]\r\nk=\"'q'\"\r\n"},
    {"two_quotes_quoted", "", "A", "k", "\"\"", "[A]\r\nk=\"\"\"\"\r\n"},
    {"lone_quote_needs_none", "", "A", "k", "\"", "[A]\r\nk=\"\r\n"},
    {"unmatched_quotes_need_none", "", "A", "k", "\"a'", "[A]\r\nk=\"a'\r\n"},
    {"inner_blanks_need_none", "", "A", "k", "a  b", "[A]\r\nk=a  b\r\n"},
    // A file with a byte-order mark is UTF-8; any other is single-byte.
    {"utf8_file_written_in_utf8", "\xEF\xBB\xBF[A]\r\n", "A", "k", "\u00B0C \u20AC",
     "\xEF\xBB\xBF[A]\r\nk=\xC2\xB0"
     "C \xE2\x82\xAC\r\n"},
    {"latin1_file_written_in_latin1", "[A]\r\n", "A", "k", "\u00B0C",
     "[A]\r\nk=\xB0"
     "C\r\n"},
};

TEST(IniText, WritingRules)
{
    for (const IniWriteCase& c : kWriteCases) {
        IniText ini{QByteArray(c.before)};
        const QString value = QString::fromUtf8(c.value);
        EXPECT_EQ(ini.setValue(QString::fromLatin1(c.section), QString::fromLatin1(c.key), value), QString()) << c.name;
        EXPECT_EQ(ini.bytes(), QByteArray(c.after)) << c.name;
        // What was written reads back unchanged, also from the file read again.
        EXPECT_EQ(ini.value(QString::fromLatin1(c.section), QString::fromLatin1(c.key)), value) << c.name;
        EXPECT_EQ(IniText(ini.bytes()).value(QString::fromLatin1(c.section), QString::fromLatin1(c.key)), value)
            << c.name;
    }
}

TEST(IniText, ManyWritesKeepTheirOrderAndAreFoundAgain)
{
    IniText ini(QByteArray("[A]\r\nj=1\r\n\r\n[B]\r\nx=1"));
    const struct {
        const char *section, *key, *value;
    } writes[] = {
        {"A", "k", "2"}, {"C", "m", "3"}, {"a", "l", "4"},
        {"c", "n", "5"}, {"A", "K", "6"},  // updates the key appended first
        {"B", "y", "7"}, {"D", "p", "8"}, {"C", "M", "9"},
    };
    for (const auto& w : writes)
        ASSERT_EQ(ini.setValue(w.section, w.key, w.value), QString()) << w.key;
    EXPECT_EQ(ini.bytes(), QByteArray("[A]\r\nj=1\r\nk=6\r\nl=4\r\n\r\n[B]\r\nx=1\r\ny=7\r\n"
                                      "[C]\r\nm=9\r\nn=5\r\n[D]\r\np=8\r\n"));
    const struct {
        const char *section, *key, *value;
    } reads[] = {{"a", "K", "6"}, {"C", "m", "9"}, {"b", "X", "1"}, {"D", "P", "8"}};
    for (const auto& r : reads)
        EXPECT_EQ(ini.value(r.section, r.key), QString(r.value)) << r.key;
}

// The listing holds exactly what value() finds: no duplicate, no key of a repeated section, no
// key before the first section, comments and header lines not taken for keys; keys written
// later are listed where they stand in the file.
TEST(IniText, KeysListsWhatReadingFindsInFileOrder)
{
    IniText ini(
        QByteArray("orphan=1\r\n[A]\r\n; c=3\r\nk = 1\r\nK=2\r\n[ B ]\r\nx=1\r\n[a]\r\nhidden=1\r\n"
                   "[b]\r\nnokey\r\ny=\"q\"\r\n"));
    ASSERT_EQ(ini.setValue("C", "z", "1"), QString());
    ASSERT_EQ(ini.setValue("A", "new", "1"), QString());
    std::vector<std::pair<QString, QString>> listed;
    for (const IniText::Key& k : ini.keys()) {
        listed.emplace_back(k.section, k.key);
        EXPECT_TRUE(ini.value(k.section, k.key).has_value()) << k.key.toStdString();
    }
    const std::vector<std::pair<QString, QString>> expected{{"A", "k"}, {"A", "new"}, {"B", "x"}, {"C", "z"}};
    EXPECT_EQ(listed, expected);
}

TEST(IniText, NamesAndValuesBeyondTheFormatAreRefusedAndLeaveTheTextAlone)
{
    const QByteArray before("[A]\r\nk=1\r\n");
    struct Case {
        const char* name;
        QString section, key, value;
    } cases[] = {
        {"section_50", QString(50, 's'), "k", "v"},
        {"key_50", "A", QString(50, 'k'), "v"},
        {"value_120", "A", "k", QString(120, 'v')},
        {"empty_key", "A", "  ", "v"},
        {"empty_section", "", "k", "v"},
        {"key_with_equals", "A", "a=b", "v"},
        {"key_comment", "A", ";k", "v"},
        {"section_bracket", "A]", "k", "v"},
        {"value_line_break", "A", "k", "a\r\nb"},
        {"value_nul", "A", "k", QString("a") + QChar(0)},
        {"value_not_single_byte", "A", "k", QString::fromUtf8("\u20AC")},
        {"key_not_single_byte", "A", QString::fromUtf8("k\u20AC"), "v"},
    };
    for (const Case& c : cases) {
        IniText ini(before);
        EXPECT_FALSE(ini.setValue(c.section, c.key, c.value).isEmpty()) << c.name;
        EXPECT_EQ(ini.bytes(), before) << c.name;
    }
    // The limits themselves are allowed.
    IniText ini(before);
    EXPECT_EQ(ini.setValue(QString(49, 's'), QString(49, 'k'), QString(119, 'v')), QString());
}

class IniFileStoreTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void put(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray contents(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    QTemporaryDir dir;
};

TEST_F(IniFileStoreTest, ExportCreatesAMissingFileAndUpdatesAnExistingOneInPlace)
{
    IniFileStore store;
    ASSERT_TRUE(store.open(path("new.ini"), IniFileStore::Purpose::Export)) << store.error().toStdString();
    store.write("SRV_PAR", "label_A", "1.5");
    ASSERT_TRUE(store.save()) << store.error().toStdString();
    EXPECT_EQ(contents(path("new.ini")), QByteArray("[SRV_PAR]\r\nlabel_A=1.5\r\n"));

    put(path("old.ini"), "; mine\n[srv_par]\nLABEL_A = 7\nmine=yes\n");
    ASSERT_TRUE(store.open(path("old.ini"), IniFileStore::Purpose::Export));
    store.write("SRV_PAR", "label_A", "2");
    ASSERT_TRUE(store.save());
    EXPECT_EQ(contents(path("old.ini")), QByteArray("; mine\n[srv_par]\nLABEL_A=2\nmine=yes\n"));
}

TEST_F(IniFileStoreTest, UnusableFilesAreRefusedWithAMessageAndLeftAlone)
{
    QByteArray big = "[A]\r\n";
    while (big.size() <= 10 * 1024 * 1024)
        big += "k=" + QByteArray(60, 'v') + "\r\n";
    QByteArray nul("[A]\r\nk=v\r\n");
    nul.insert(6, '\0');
    const QByteArray longLine = "[A]\r\nk=" + QByteArray(5000, 'v') + "\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* phrase;
    } cases[] = {
        {"ten_megabytes", big, "too large"},
        {"nul_bytes", nul, "NUL"},
        {"line_of_5000", longLine, "longer than"},
    };
    for (const Case& c : cases) {
        const QString file = path(c.name);
        put(file, c.bytes);
        for (const auto purpose : {IniFileStore::Purpose::Import, IniFileStore::Purpose::Export}) {
            IniFileStore store;
            EXPECT_FALSE(store.open(file, purpose)) << c.name;
            EXPECT_TRUE(store.error().contains(QLatin1String(c.phrase)))
                << c.name << ": " << store.error().toStdString();
        }
        EXPECT_EQ(contents(file), c.bytes) << c.name;
    }

    IniFileStore store;
    EXPECT_FALSE(store.open(path("missing.ini"), IniFileStore::Purpose::Import));
    EXPECT_TRUE(store.error().contains("does not exist"));
    EXPECT_FALSE(store.open(QString(1024, 'p'), IniFileStore::Purpose::Export));
    EXPECT_TRUE(store.error().contains("1023"));
    EXPECT_FALSE(store.open(dir.path(), IniFileStore::Purpose::Import));
}

TEST_F(IniFileStoreTest, AFailedSaveLeavesTheOldFileWholeAndNoOtherFileBehind)
{
    const QByteArray good("[A]\r\nk=good\r\n");
    const QString readOnly = path("readonly.ini");
    put(readOnly, good);
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup));

    IniFileStore store;
    ASSERT_TRUE(store.open(readOnly, IniFileStore::Purpose::Export));
    store.write("A", "k", "new");
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(store.error().contains("read-only")) << store.error().toStdString();
    EXPECT_EQ(contents(readOnly), good);

    // A target in a folder that does not exist.
    ASSERT_TRUE(store.open(path("nofolder/x.ini"), IniFileStore::Purpose::Export));
    store.write("A", "k", "v");
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(store.error().contains("cannot be written"));

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"readonly.ini"});
}

TEST_F(IniFileStoreTest, AnExportThatWouldOutgrowWhatImportReadsIsRefusedAndLeavesTheFile)
{
    // A file just under the size limit, which the export would push over it.
    QByteArray large = "[SRV_PAR]\r\n";
    while (large.size() < kIniMaxFileSize - 100)
        large += "k" + QByteArray::number(large.size()) + "=1\r\n";
    const QString file = path("large.ini");
    put(file, large);
    IniFileStore store;
    ASSERT_TRUE(store.open(file, IniFileStore::Purpose::Import)) << store.error().toStdString();
    ASSERT_TRUE(store.open(file, IniFileStore::Purpose::Export)) << store.error().toStdString();
    for (int k = 0; k < 10; ++k)
        store.write("SRV_PAR", QStringLiteral("label_%1").arg(k), "1.5");
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(store.error().contains("more than")) << store.error().toStdString();
    EXPECT_EQ(contents(file), large);

    // What fits is saved and reads back.
    ASSERT_TRUE(store.open(file, IniFileStore::Purpose::Export));
    store.write("SRV_PAR", "label_0", "1.5");
    ASSERT_TRUE(store.save()) << store.error().toStdString();
    EXPECT_TRUE(store.open(file, IniFileStore::Purpose::Import)) << store.error().toStdString();
    EXPECT_EQ(store.read("SRV_PAR", "label_0"), QString("1.5"));
}

TEST_F(IniFileStoreTest, AUtf8FileKeepsItsMarkAndStoresAnyCharacter)
{
    const QString file = path("utf8.ini");
    put(file,
        "\xEF\xBB\xBF[BIG_PAR]\r\nlabel_T=\xC2\xB0"
        "C\r\n");
    IniFileStore store;
    ASSERT_TRUE(store.open(file, IniFileStore::Purpose::Export));
    EXPECT_EQ(store.read("BIG_PAR", "label_T"), QString::fromUtf8("\u00B0C"));
    store.write("BIG_PAR", "label_U", QString::fromUtf8(" \u6E29\u5EA6 "));
    EXPECT_TRUE(store.refused().isEmpty());
    ASSERT_TRUE(store.save()) << store.error().toStdString();
    EXPECT_EQ(contents(file), QByteArray("\xEF\xBB\xBF[BIG_PAR]\r\nlabel_T=\xC2\xB0"
                                         "C\r\nlabel_U=\" \xE6\xB8\xA9\xE5\xBA\xA6 \"\r\n"));
    ASSERT_TRUE(store.open(file, IniFileStore::Purpose::Import));
    EXPECT_EQ(store.read("BIG_PAR", "label_U"), QString::fromUtf8(" \u6E29\u5EA6 "));
}

TEST_F(IniFileStoreTest, RefusedKeysAreListedAndTheOthersStillWritten)
{
    IniFileStore store;
    ASSERT_TRUE(store.open(path("r.ini"), IniFileStore::Purpose::Export));
    store.write("BIG_PAR", "label_Text", QString(150, 't'));
    store.write("BIG_PAR", "label_Other", "ok");
    ASSERT_EQ(store.refused().size(), 1);
    EXPECT_TRUE(store.refused().front().contains("label_Text"));
    ASSERT_TRUE(store.save());
    EXPECT_EQ(contents(path("r.ini")), QByteArray("[BIG_PAR]\r\nlabel_Other=ok\r\n"));
}

TEST(ReadIniFile, GivesTheValueTheDefaultOrError)
{
    InMemoryIniStore store;
    store.write("A", "k", "v");
    store.write("A", "empty", "");
    EXPECT_EQ(ReadIniFile(store, "A", "k", "d"), "v");
    EXPECT_EQ(ReadIniFile(store, "A", "missing", "---"), "---");
    EXPECT_EQ(ReadIniFile(store, "A", "missing", ""), "ERROR");
    EXPECT_EQ(ReadIniFile(store, "A", "empty", "d"), "ERROR");
}

}  // namespace
}  // namespace kelvix::params
