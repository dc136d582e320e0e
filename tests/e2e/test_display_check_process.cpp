// `kelvixctl display-check` as a process agrees with the window's check on every example, with
// the text handed over in the terminal's encoding (a UTF-8 locale).

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "ProgramDir.h"
#include "support/DisplayStringExamples.h"

#include <gtest/gtest.h>

namespace {

constexpr int kDisplayCheckGiveUpMs = 10000;  // safety net only

struct Result {
    int exitCode = -1;
    QByteArray out;
};

// Runs kelvixctl with the argument bytes as given, under the locale.
Result displayCheck(const QByteArray& text, const QString& locale)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LANG");
    env.remove("LANGUAGE");
    env.insert("LC_ALL", locale);
    p.setProcessEnvironment(env);
    // QProcess takes QString arguments; the bytes pass through the local 8-bit encoding (UTF-8).
    p.start(kBinDir + "/kelvixctl", {"display-check", QString::fromUtf8(text)});
    if (!p.waitForFinished(kDisplayCheckGiveUpMs))
        return {};
    return {p.exitCode(), p.readAllStandardOutput()};
}

TEST(DisplayCheckProcess, AgreesWithTheCheckOnEveryExample)
{
    if (!QFileInfo::exists(kBinDir + "/kelvixctl"))
        GTEST_SKIP() << "kelvixctl is not built";
    for (const auto& c : kelvix::test::displayStringExamples()) {
        // The examples are single-byte text; a UTF-8 terminal sends them as UTF-8.
        const QByteArray utf8 = QString::fromLatin1(c.text.data(), static_cast<qsizetype>(c.text.size())).toUtf8();
        const Result r = displayCheck(utf8, "C.UTF-8");
        EXPECT_EQ(r.exitCode, c.rejected ? 1 : 0) << c.text;
        EXPECT_EQ(r.out, c.rejected ? "error\n" : "ok\n") << c.text;
    }
}

TEST(DisplayCheckProcess, CharactersBeyondOneByteAreErrors)
{
    if (!QFileInfo::exists(kBinDir + "/kelvixctl"))
        GTEST_SKIP() << "kelvixctl is not built";
    struct Case {
        const char* utf8;
        bool rejected;
    } cases[] = {
        {"{1000;1;3;6}\xC2\xB0"
         "C",
         false},                             // "°": one byte on the device
        {"{1000;1;3;6}\xE2\x84\x83", true},  // "℃": no single-byte form
        {"\xE2\x82\xAC", true},              // "€"
    };
    for (const Case& c : cases) {
        const Result r = displayCheck(c.utf8, "C.UTF-8");
        EXPECT_EQ(r.exitCode, c.rejected ? 1 : 0) << c.utf8;
        EXPECT_EQ(r.out, c.rejected ? "error\n" : "ok\n") << c.utf8;
    }

    QProcess usage;
    usage.start(kBinDir + "/kelvixctl", {"display-check"});
    ASSERT_TRUE(usage.waitForFinished(kDisplayCheckGiveUpMs));
    EXPECT_EQ(usage.exitCode(), 2);
    EXPECT_TRUE(usage.readAllStandardError().contains("usage:"));
}

}  // namespace
