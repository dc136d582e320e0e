/*
 * Paints a group box from a cached pixmap, and redraws that picture through the style only when
 * the style, the device pixel ratio or the compared style-option fields differ from the cached
 * ones. Paint and layout-request events bypass QGroupBox's own handling and go straight to
 * QWidget. Each paint copies just the requested rectangles out of the cache.
 */
#include "ui/view/GroupFrame.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace kelvix::ui {

bool GroupFrame::showsLook(const QStyleOptionGroupBox& o, qreal ratio) const
{
    const QStyleOptionGroupBox& s = look_;
    // The palette is compared by cache key rather than colour by colour, and a null picture forces
    // the first draw.
    return !picture_.isNull() && lookStyle_ == style() && picture_.devicePixelRatio() == ratio && o.rect == s.rect &&
           o.state == s.state && o.direction == s.direction && o.palette.cacheKey() == s.palette.cacheKey() &&
           o.fontMetrics == s.fontMetrics && o.styleObject == s.styleObject && o.text == s.text &&
           o.textAlignment == s.textAlignment && o.textColor == s.textColor && o.features == s.features &&
           o.lineWidth == s.lineWidth && o.midLineWidth == s.midLineWidth && o.subControls == s.subControls &&
           o.activeSubControls == s.activeSubControls;
}

bool GroupFrame::event(QEvent* event)
{
    if (event->type() == QEvent::Paint || event->type() == QEvent::LayoutRequest)
        return QWidget::event(event);
    return QGroupBox::event(event);
}

void GroupFrame::paintEvent(QPaintEvent* event)
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const qreal ratio = devicePixelRatioF();
    if (!showsLook(option, ratio)) {
        // The pixmap is sized in device pixels, rounded up; for example, a 100×40 widget at ratio
        // 1.5 gives a 150×60 pixmap.
        QPixmap picture(QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))));
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            // Set up as a painter on the widget itself is.
            QPainter p(&picture);
            p.setFont(font());
            p.setPen(QPen(palette().brush(foregroundRole()), 1));
            p.setBackground(palette().brush(backgroundRole()));
            style()->drawComplexControl(QStyle::CC_GroupBox, &option, &p, this);
        }
        picture_ = picture;
        look_ = option;
        lookStyle_ = style();
        ++picturesDrawn_;
    }
    // Only the parts asked for: a label's new text asks for its own small rectangle.
    QPainter p(this);
    // The source rectangles are scaled by ratio because the region is in widget coordinates while
    // the pixmap is in device pixels.
    for (const QRect& r : event->region())
        p.drawPixmap(r, picture_, QRectF(r.topLeft() * ratio, r.size() * ratio));
}

}  // namespace kelvix::ui
