// The quick look at whether a new value fits its label (taken for every value of every
// cycle, before the exact measure): it may send a text on to be measured, but it never lets a
// text pass that the exact measure finds too long, whatever its characters. And the check
// the window makes of each value, which remembers its last measure, answers as the exact
// measure does.

#include "ui/view/WindowLooks.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace kelvix::ui {
namespace {

TEST(ValueFit, AFirstSightFitIsNeverWrong)
{
    const QStringList texts = {
        "0",
        "25.013",
        "-273.150",
        "1111111111111111",
        "8888888888888888888888",
        "0.0000000000000000000001",
        "1,234,567.890",
        "OUT OD WeakUp",
        "Static ON",
        "AVAVAVAVAVAV To Ty Yo",  // kerning pairs
        "WWWWWWWWWW",
        "iiiiiiiiiiiiiiiiiiiiii",
        "25.0 °C",
        "µA ±0.5",
        "Ω 12.5",          // beyond Latin-1
        "e\u0301e\u0301",  // combining marks
        "\t12\t",
        "",
    };
    QFont narrow = QApplication::font();
    narrow.setStretch(QFont::Condensed);
    for (const QFont& font : {QApplication::font(), narrow}) {
        QLabel label;
        label.setFont(font);
        for (const QString& text : texts)
            for (int width = 1; width <= 260; ++width) {
                label.resize(width, 20);
                if (fitsAtFirstSight(&label, text)) {
                    ASSERT_LE(textRoom(&label, text), width) << text.toStdString() << " at width " << width;
                }
            }
    }
}

// It spares the measure where there is room to spare (else it would only add work).
TEST(ValueFit, ANumberWithRoomToSpareFitsAtFirstSight)
{
    QLabel label;
    for (const char* text : {"25.013", "-273.150", "4095"}) {
        label.resize(textRoom(&label, QString::fromLatin1(text)) + 12, 20);
        EXPECT_TRUE(fitsAtFirstSight(&label, QString::fromLatin1(text))) << text;
    }
}

// The answer for a label's stream of values, first sight and remembered measures included,
// is the exact measure's: digits that change keep the laid-out width only where they should.
TEST(ValueFit, AgreesWithTheExactMeasureOverAStreamOfValues)
{
    const QStringList stream = {
        "4822619", "4822573", "4822620", "1111111", "8888888", "4822619 ",  // a value that fills its label
        "-1.5",    "11.5",    "-1.5",    "-9.9",    "AVAV 1",  "AVAV 7",   "WW 10",
        "ii 10",   "25.0 °C", "Ω 12.5",  "Ω 13.5",  "",        "0",
    };
    QFont narrow = QApplication::font();
    narrow.setStretch(QFont::Condensed);
    QLabel label;
    for (int width = 1; width <= 120; ++width) {
        label.resize(width, 20);
        ValueFit fit;
        for (const QString& text : stream)
            for (const QFont& font : {QApplication::font(), narrow}) {  // a label set narrower
                label.setFont(font);
                ASSERT_EQ(fit.fits(&label, text), textRoom(&label, text) <= width)
                    << text.toStdString() << " at width " << width;
            }
    }
}

}  // namespace
}  // namespace kelvix::ui
