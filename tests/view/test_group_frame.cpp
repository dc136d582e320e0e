// The group box of the window draws from a kept picture: it looks exactly as the style draws
// a group box, after any change of what it shows, and a new value in one of its labels does
// not draw the picture again.

#include "ui/view/GroupFrame.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "support/EventPump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace kelvix::ui {
namespace {

using test::pumpUntil;

QImage picture(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The largest difference of a colour channel between two pictures of one size (-1: the sizes
// differ). Drawn through a kept picture, a half-transparent pixel of the frame may come out
// one step apart from the style's own drawing (rounding), never more.
int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

// Pictures the same to the eye: same size, no channel more than one step apart.
void expectSameLook(QWidget& kept, QWidget& plain)
{
    const QImage a = picture(kept), b = picture(plain);
    const int most = largestDifference(a, b);
    EXPECT_GE(most, 0) << "sizes differ";
    EXPECT_LE(most, 1);
}

// The same change made to a kept-picture group and to a plain one.
struct LookChange {
    const char* what;
    std::function<void(QGroupBox&)> change;
};

TEST(GroupFrame, LooksAsTheStyleDrawsAGroupAfterEveryChange)
{
    GroupFrame kept(QStringLiteral("Object Temperature"));
    QGroupBox plain(QStringLiteral("Object Temperature"));
    for (QGroupBox* g : {static_cast<QGroupBox*>(&kept), &plain})
        g->resize(270, 120);
    expectSameLook(kept, plain);

    const LookChange changes[] = {
        {"right to left", [](QGroupBox& g) { g.setLayoutDirection(Qt::RightToLeft); }},
        {"caption", [](QGroupBox& g) { g.setTitle(QStringLiteral("Sink Temperature CH2")); }},
        {"size", [](QGroupBox& g) { g.resize(180, 200); }},
        {"disabled", [](QGroupBox& g) { g.setEnabled(false); }},
        {"enabled again", [](QGroupBox& g) { g.setEnabled(true); }},
        {"font",
         [](QGroupBox& g) {
             QFont f = g.font();
             f.setPointSizeF(f.pointSizeF() + 3);
             g.setFont(f);
         }},
        {"caption colour",
         [](QGroupBox& g) {
             QPalette p = g.palette();
             p.setColor(QPalette::WindowText, Qt::red);
             g.setPalette(p);
         }},
        {"caption centred", [](QGroupBox& g) { g.setAlignment(Qt::AlignHCenter); }},
        {"no caption", [](QGroupBox& g) { g.setTitle(QString()); }},
    };
    for (const LookChange& c : changes) {
        SCOPED_TRACE(c.what);
        const int drawn = kept.picturesDrawn();
        c.change(kept);
        c.change(plain);
        expectSameLook(kept, plain);
        EXPECT_EQ(kept.picturesDrawn(), drawn + 1);
    }
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(GroupFrame, ANewValueInALabelRepaintsTheGroupFromItsPicture)
{
    QWidget window;
    window.resize(300, 160);
    auto* group = new GroupFrame(QStringLiteral("Monitor"), &window);
    group->setGeometry(10, 10, 270, 120);
    auto* value = new QLabel(QStringLiteral("25.000 °C"), group);  // transparent, as the window's values are
    value->setGeometry(120, 40, 100, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(pumpUntil([&] { return group->picturesDrawn() == 1; }));

    PaintCounter counter;
    group->installEventFilter(&counter);
    for (const char* text : {"25.013 °C", "24.987 °C", "25.101 °C"}) {
        const int paints = counter.paints;
        value->setText(QString::fromUtf8(text));
        ASSERT_TRUE(pumpUntil([&] { return counter.paints > paints; })) << text;  // the group below was repainted
    }
    EXPECT_EQ(group->picturesDrawn(), 1);

    group->setTitle(QStringLiteral("Monitor CH1"));
    EXPECT_TRUE(pumpUntil([&] { return group->picturesDrawn() == 2; }));
}

}  // namespace
}  // namespace kelvix::ui
