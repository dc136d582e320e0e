#pragma once
// A group box that draws its frame and caption from a picture it keeps, and draws that
// picture again only when what it shows changes (size, caption, state, colours, font, style,
// pixel ratio). The value labels of a group are transparent, so every new value repaints the
// part of the group below the label; the style draws the frame by scaling an image and lays
// the caption out anew each time, which costs many times the copy of a kept picture. A
// connected window repaints its groups several times a second.
// Its paint events and the layout requests of its labels (one with every new text) skip the
// group box's own event handling, which builds a style description for every event though it
// acts only on the hover, key and shortcut events of a checkable group.

#include <QGroupBox>
#include <QPixmap>
#include <QStyleOptionGroupBox>

namespace kelvix::ui {

class GroupFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

    // How many times the picture was drawn (for tests).
    int picturesDrawn() const { return picturesDrawn_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool showsLook(const QStyleOptionGroupBox& option, qreal ratio) const;

    QPixmap picture_;
    QStyleOptionGroupBox look_;  // what the picture shows
    const QStyle* lookStyle_ = nullptr;
    int picturesDrawn_ = 0;
};

}  // namespace kelvix::ui
